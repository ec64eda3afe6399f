#pragma once
// Support of the fault suite: checking that text is safe on a terminal; its inner halves
// mount in scratch space of their own (tests/support/scratch_mounts.h).

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/inner_half.h"
#include "tests/support/scratch_mounts.h"

namespace volsum::testing {

/// The first byte sequence of text a terminal could obey or misread: a C0 control other than
/// the line break, DEL, a C1 control in UTF-8, or a byte that is not valid UTF-8. "" if none.
std::string terminalHazard(const std::string& text);

/// The text as the machine model must show it: every control character and every byte that is
/// not valid UTF-8 replaced by '?' (an independent rendering of that rule).
std::string shownAs(const std::string& raw);

/// The fixture of the fault suite's inner halves, run in a private mount namespace.
class InnerFault : public InnerHalf {};

/// What a process holds, from /proc: its resident memory, its open descriptors and its
/// children (rssKiB -1 when it is gone).
struct Footprint {
  long rssKiB = -1;
  long descriptors = 0;
  long children = 0;
};
Footprint footprintOf(pid_t pid);

/// The lines of a text.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace volsum::testing
