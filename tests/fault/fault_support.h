#pragma once
// Support of the fault suite: checking that text is safe on a terminal, and scratch space in a
// private mount namespace with FUSE daemons, loop volumes and mounts that are all undone at
// the end.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/inner_half.h"

namespace volsum::testing {

/// The first byte sequence of text a terminal could obey or misread: a C0 control other than
/// the line break, DEL, a C1 control in UTF-8, or a byte that is not valid UTF-8. "" if none.
std::string terminalHazard(const std::string& text);

/// The text as the machine model must show it: every control character and every byte that is
/// not valid UTF-8 replaced by '?' (an independent rendering of that rule).
std::string shownAs(const std::string& raw);

/// Quotes a text for a message: printable ASCII kept, everything else as \xNN.
std::string visible(const std::string& text);

/// The fixture of the fault suite's inner halves, run in a private mount namespace.
class InnerFault : public InnerHalf {};

/// Scratch directory with mounts and FUSE daemons of one test; all undone in the destructor.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& dir() const { return dir_; }
  /// Makes dir()/name (any bytes but '/' and NUL) and returns its path.
  std::string makeDir(const std::string& name);
  /// A 16 MiB ext4 image with this label, loop-mounted at target. False on failure (why).
  bool mountExt4(const std::string& label, const std::string& target, std::string& why);
  /// mount(8) with these arguments and target; remembered for unmounting.
  bool mount(const std::vector<std::string>& args, const std::string& target, std::string& why);
  /// Unmounts target now (it is no longer undone at the end).
  bool unmount(const std::string& target);
  /// Starts fuse_answers at target with these options; waits until the mount is listed.
  bool startAnswers(const std::string& target, const std::vector<std::string>& options,
                    std::string& why);

 private:
  std::string dir_;
  std::vector<std::string> mounted_;
  std::vector<std::pair<pid_t, std::string>> daemons_;  ///< pid, "major:minor" of its mount
};

/// The lines of a text.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace volsum::testing
