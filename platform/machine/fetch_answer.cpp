#include "platform/machine/fetch_answer.h"

#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/codepage/clean_text.h"

namespace volsum::fetch {

std::string oneLine(std::string_view text) { return volsum::codepage::cleanSystemText(text); }

int answerError(const char* kind, std::string_view detail, const char* fixed) {
  std::printf("error %s\n", kind);
  if (!detail.empty()) std::printf("detail %s\n", oneLine(detail).c_str());
  if (fixed != nullptr && *fixed != '\0') std::printf("fixed %s\n", oneLine(fixed).c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

namespace {

std::string lowerTrimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::string lower;
  for (const char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

/// True when data begins with a zlib header (RFC 1950): "deflate" is that wrapper by the
/// standard, while some servers send the bare stream.
bool zlibWrapped(std::string_view data) {
  if (data.size() < 2) return false;
  const auto first = static_cast<unsigned char>(data[0]);
  const auto second = static_cast<unsigned char>(data[1]);
  return (first & 0x0f) == Z_DEFLATED && (first * 256u + second) % 31u == 0;
}

}  // namespace

/// Undoes one gzip (one member or several in a row) or deflate coding as its bytes arrive,
/// handing what it undoes on as it comes. Whole only when every stream reached its end, the
/// gzip trailer's check included, and nothing follows the last one.
class Inflater {
 public:
  Inflater(bool gzip, std::size_t limit) : gzip_(gzip), limit_(limit) {}
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (started_) inflateEnd(&z_);
  }

  /// The next bytes of the stream; pass(data, size) takes each piece undone and says how the
  /// rest went (Whole: well so far). Whole while the stream may still come whole.
  template <typename Pass>
  Undone feed(const char* data, std::size_t size, Pass&& pass) {
    if (!started_) {
      // A deflate stream's wrapper is told by its first two bytes.
      while (size > 0 && head_.size() < 2) {
        head_ += *data++;
        --size;
      }
      if (head_.size() < 2) return Undone::Whole;
      if (!start()) return Undone::Damaged;
      const Undone first = run(head_.data(), head_.size(), pass);
      if (first != Undone::Whole) return first;
    }
    return run(data, size, pass);
  }

  /// The stream has no more bytes: Whole when it ended (or had none at all).
  template <typename Pass>
  Undone finish(Pass&& pass) {
    if (!started_) {
      if (head_.empty()) return Undone::Whole;  // no body at all (an empty 404, say)
      if (!start()) return Undone::Damaged;
      const Undone last = run(head_.data(), head_.size(), pass);
      if (last != Undone::Whole) return last;
    }
    return ended_ ? Undone::Whole : Undone::Cut;
  }

 private:
  bool start() {
    started_ = true;
    const int windowBits = gzip_ ? 16 + MAX_WBITS : zlibWrapped(head_) ? MAX_WBITS : -MAX_WBITS;
    return inflateInit2(&z_, windowBits) == Z_OK;
  }

  template <typename Pass>
  Undone run(const char* data, std::size_t size, Pass&& pass) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = static_cast<uInt>(size);
    for (;;) {
      if (ended_) {
        if (z_.avail_in == 0) return Undone::Whole;
        // Bytes after the end: the next gzip member, or (deflate) damage.
        if (!gzip_ || inflateReset(&z_) != Z_OK) return Undone::Damaged;
        ended_ = false;
      }
      z_.next_out = buffer_;
      z_.avail_out = sizeof buffer_;
      const int status = inflate(&z_, Z_NO_FLUSH);
      const std::size_t produced = sizeof buffer_ - z_.avail_out;
      if (produced > limit_ - undone_) return Undone::TooLarge;
      undone_ += produced;
      if (produced > 0) {
        const Undone passed = pass(reinterpret_cast<const char*>(buffer_), produced);
        if (passed != Undone::Whole) return passed;
      }
      if (status == Z_STREAM_END) {
        ended_ = true;
        continue;
      }
      // It wants more input: what has come is undone.
      if (status == Z_BUF_ERROR) return z_.avail_in == 0 ? Undone::Whole : Undone::Cut;
      if (status != Z_OK) return Undone::Damaged;
      if (z_.avail_in == 0 && z_.avail_out != 0) return Undone::Whole;
    }
  }

  bool gzip_;
  std::size_t limit_;
  std::size_t undone_ = 0;  ///< bytes undone so far
  z_stream z_{};
  bool started_ = false;
  bool ended_ = false;
  std::string head_;  ///< the first bytes, until the stream can be started
  unsigned char buffer_[1 << 16];
};

namespace {

/// Writes all of data to standard output; false when it cannot (the program that started the
/// helper is gone).
bool writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

/// A part's header: "data " (or "fail ") and ten digits of its length, and a line feed.
bool writeRecord(const char* word, std::size_t size) {
  char header[24];
  const int n = std::snprintf(header, sizeof header, "%s %010zu\n", word, size);
  return n == 16 && writeAll(header, 16);
}

/// A part of data: its header and its bytes in one write where the pipe takes them.
bool writeDataRecord(const char* data, std::size_t size) {
  char header[24];
  if (std::snprintf(header, sizeof header, "data %010zu\n", size) != 16) return false;
  iovec pieces[2] = {{header, 16}, {const_cast<char*>(data), size}};
  std::size_t left = 16 + size;
  iovec* at = pieces;
  int count = 2;
  while (left > 0) {
    const ssize_t n = ::writev(STDOUT_FILENO, at, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    auto done = static_cast<std::size_t>(n);
    left -= done;
    while (count > 0 && done >= at->iov_len) {
      done -= at->iov_len;
      ++at;
      --count;
    }
    if (count > 0) {
      at->iov_base = static_cast<char*>(at->iov_base) + done;
      at->iov_len -= done;
    }
  }
  return true;
}

/// The largest part written at once.
constexpr std::size_t kPartBytes = std::size_t{128} << 10;

}  // namespace

void addCodings(std::string_view value, std::vector<std::string>& codings) {
  for (;;) {
    const std::size_t comma = value.find(',');
    const std::string coding = lowerTrimmed(value.substr(0, comma));
    if (!coding.empty() && coding != "identity") codings.push_back(coding);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

Transfer::Transfer(std::size_t limit) : limit_(limit) {}
Transfer::~Transfer() = default;

void Transfer::describeAs(long status, std::string type, std::vector<std::string> codings) {
  described_ = true;
  status_ = status;
  type_ = std::move(type);
  codings_ = std::move(codings);
}

void Transfer::learn() {
  if (!described_ && describe != nullptr) describe(*this, source);
  described_ = true;
}

bool Transfer::take(const char* data, std::size_t size) {
  if (size > limit_ - received_) {
    refusal_ = "too-large";
    return false;
  }
  received_ += size;
  if (!prepared_ && !prepare()) return false;
  return pass(0, data, size) == Undone::Whole;
}

int Transfer::end(const char* failureKind, std::string_view detail, const char* fixed) {
  if (unwritten_) return 1;  // nobody reads the answer
  if (refusal_ != nullptr) return refuse(refusal_, refusalDetail_);
  if (failureKind != nullptr) return refuse(failureKind, detail, fixed);
  if (!prepared_ && !prepare()) return refuse(refusal_, refusalDetail_);
  if (finish() != Undone::Whole) return unwritten_ ? 1 : refuse(refusal_, refusalDetail_);
  return flush() && writeRecord("data", 0) ? 0 : 1;
}

/// Reads the answer's codings and makes a stage for each; false (and a refusal) for one this
/// helper does not undo.
bool Transfer::prepare() {
  prepared_ = true;
  learn();
  for (auto it = codings_.rbegin(); it != codings_.rend(); ++it) {
    const bool gzip = *it == "gzip" || *it == "x-gzip";
    if (!gzip && *it != "deflate") {
      refusal_ = "coding";
      refusalDetail_ = it->substr(0, 40);
      return false;
    }
    stages_.push_back(std::make_unique<Inflater>(gzip, limit_));
  }
  return true;
}

bool Transfer::writeHead() {
  headWritten_ = true;
  learn();
  const std::string head = "ok " + std::to_string(status_) + " " + oneLine(type_) + "\n";
  return writeAll(head.data(), head.size());
}

/// A part of the body as the program takes it: gathered up to a size (the body arrives in
/// small pieces), fewer rounds of writing and waking the program.
Undone Transfer::writePart(const char* data, std::size_t size) {
  if (gathered_.capacity() == 0) gathered_.reserve(kPartBytes);
  while (size > 0) {
    if (gathered_.empty() && size >= kPartBytes) {
      // A whole part at hand goes out from where it is, as gathering would have sent it.
      if ((!headWritten_ && !writeHead()) || !writeDataRecord(data, kPartBytes)) {
        unwritten_ = true;
        return Undone::Unwritten;
      }
      data += kPartBytes;
      size -= kPartBytes;
      continue;
    }
    const std::size_t n = std::min(size, kPartBytes - gathered_.size());
    gathered_.append(data, n);
    data += n;
    size -= n;
    if (gathered_.size() == kPartBytes && !flush()) return Undone::Unwritten;
  }
  return Undone::Whole;
}

/// Writes out what was gathered (the head first, once); false when it cannot.
bool Transfer::flush() {
  if ((!headWritten_ && !writeHead()) ||
      (!gathered_.empty() && !writeDataRecord(gathered_.data(), gathered_.size()))) {
    unwritten_ = true;
    return false;
  }
  gathered_.clear();
  return true;
}

/// Hands bytes to stage i (past the last: out as a part).
Undone Transfer::pass(std::size_t i, const char* data, std::size_t size) {
  if (i == stages_.size()) return writePart(data, size);
  const Undone result = stages_[i]->feed(
      data, size, [this, i](const char* d, std::size_t n) { return pass(i + 1, d, n); });
  noteRefusal(i, result);
  return result;
}

/// The end of the body: every stage must have reached its end.
Undone Transfer::finish() {
  for (std::size_t i = 0; i < stages_.size(); ++i) {
    const Undone result =
        stages_[i]->finish([this, i](const char* d, std::size_t n) { return pass(i + 1, d, n); });
    noteRefusal(i, result);
    if (result != Undone::Whole) return result;
  }
  return Undone::Whole;
}

/// The first refusal met stands (a later stage's comes first, as it was met first).
void Transfer::noteRefusal(std::size_t i, Undone result) {
  if (result == Undone::Whole || refusal_ != nullptr || unwritten_) return;
  const std::string& coding = codings_[codings_.size() - 1 - i];
  switch (result) {
    case Undone::Cut:
      refusal_ = "cut-compressed";
      refusalDetail_ = coding;
      break;
    case Undone::Damaged:
      refusal_ = "damaged-compressed";
      refusalDetail_ = coding;
      break;
    case Undone::TooLarge:
      refusal_ = "too-large";
      break;
    case Undone::Whole:
    case Undone::Unwritten:
      break;
  }
}

/// A refusal as the program reads it: once a part of the body went out, after a fail record,
/// so that what went before is not taken.
int Transfer::refuse(const char* kind, std::string_view detail, const char* fixed) {
  if (headWritten_ && !writeRecord("fail", 0)) return 1;
  return answerError(kind, detail, fixed);
}

}  // namespace volsum::fetch
