#pragma once
// The HTTP helper's answer on standard output (the protocol is described in
// fetch_helper_main.cpp): the head, the body undone of its content codings and written out in
// parts as it arrives, and the error lines. Both of the helper's transports (its own plain
// HTTP/1.1 client and the HTTP library) hand the answer they receive to a Transfer.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace volsum::fetch {

/// Outside text (a header, a message of the library or the server) as one line, never a
/// control sequence.
std::string oneLine(std::string_view text);

/// Writes the error answer: its kind, what was said of it, and the fixed text for the failure.
/// 0, or 1 when standard output cannot be written.
int answerError(const char* kind, std::string_view detail = {}, const char* fixed = nullptr);

/// Adds the content codings a Content-Encoding value lists (lower case, "identity" left out),
/// in the order the server applied them.
void addCodings(std::string_view value, std::vector<std::string>& codings);

/// How the content codings of the answer are being undone: Whole (so far), or why not;
/// Unwritten: what was undone could not be written out.
enum class Undone { Whole, Cut, Damaged, TooLarge, Unwritten };

class Inflater;

/// One answer: its body undone and written out in parts as it arrives.
class Transfer {
 public:
  /// limit: the largest body taken, as sent and once undone.
  explicit Transfer(std::size_t limit);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  /// What the answer's head said; until set, describe (when given) is asked for it the first
  /// time it is needed (the library knows it only once the body begins).
  void describeAs(long status, std::string type, std::vector<std::string> codings);
  void (*describe)(Transfer&, void* source) = nullptr;
  void* source = nullptr;

  /// The next bytes of the body as sent; false when the transfer is to end (a refusal, or
  /// standard output is gone).
  bool take(const char* data, std::size_t size);
  /// Bytes of the body as sent, so far.
  std::size_t received() const { return received_; }

  /// The end of the transfer: the body is whole (failureKind null) or the transport failed
  /// so. Writes what is left of the answer; the helper's exit status.
  int end(const char* failureKind = nullptr, std::string_view detail = {},
          const char* fixed = nullptr);

  /// A refusal met while taking the body ("too-large", "coding", ...), null when none.
  const char* refusal() const { return refusal_; }

 private:
  void learn();
  bool prepare();
  bool writeHead();
  Undone writePart(const char* data, std::size_t size);
  bool flush();
  Undone pass(std::size_t i, const char* data, std::size_t size);
  Undone finish();
  void noteRefusal(std::size_t i, Undone result);
  int refuse(const char* kind, std::string_view detail = {}, const char* fixed = nullptr);

  std::size_t limit_;
  std::size_t received_ = 0;  ///< bytes of the body as sent
  bool described_ = false;
  long status_ = 0;
  std::string type_;
  std::vector<std::string> codings_;
  bool prepared_ = false;                          ///< the codings were read (stages made)
  std::vector<std::unique_ptr<Inflater>> stages_;  ///< the last coding applied first
  bool headWritten_ = false;
  std::string gathered_;    ///< the next part, not yet written
  bool unwritten_ = false;  ///< standard output could not be written
  // A refusal met while receiving: the kind, and what it names.
  const char* refusal_ = nullptr;
  std::string refusalDetail_;
};

}  // namespace volsum::fetch
