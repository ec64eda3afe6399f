/*
 * Serves canned HTTP answers to tests from a loopback socket and builds the metrics text and
 * compressed bodies they carry. The listener binds and listens on construction, so its port is
 * known before the server's thread starts. That thread handles one connection at a time, while the
 * test thread changes the reply under a mutex and steers the loop through atomic flags.
 */
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace volsum::testing {

// The port in address stays 0, so bind() lets the kernel pick a free one and getsockname() reads
// it back.
LoopbackListener::LoopbackListener(int backlog) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, backlog) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "no loopback socket";
    close();
    return;
  }
  port_ = ntohs(address.sin_port);
}

void LoopbackListener::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second call do nothing, as when the destructor follows an explicit close.
  fd_ = -1;
}

std::string nodeFileSystem(const std::string& device, const std::string& fstype,
                           const std::string& mountPoint, const std::string& size,
                           const std::string& avail, const std::string& error) {
  const std::string labels =
      "{device=\"" + device + "\",fstype=\"" + fstype + "\",mountpoint=\"" + mountPoint + "\"}";
  std::string text;
  if (!avail.empty()) text += "node_filesystem_avail_bytes" + labels + " " + avail + "\n";
  text += "node_filesystem_device_error" + labels + " " + error + "\n";
  if (!size.empty()) text += "node_filesystem_size_bytes" + labels + " " + size + "\n";
  return text;
}

std::string compressedText(const std::string& text, Compression how, std::size_t cutAt) {
  z_stream z{};
  // zlib reads the wrapper from this number: with MAX_WBITS 15, 31 gives gzip, 15 zlib and -15 a
  // bare stream.
  const int windowBits = how == Compression::Gzip   ? 16 + MAX_WBITS
                         : how == Compression::Zlib ? MAX_WBITS
                                                    : -MAX_WBITS;
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    ADD_FAILURE() << "zlib cannot compress";
    return std::string();
  }
  // For 10 bytes of text, cutAt 4 compresses 4 and leaves the stream open; cutAt 10 or the default
  // npos takes all and finishes it.
  const bool cut = cutAt < text.size();
  const std::size_t taken = std::min(cutAt, text.size());
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(taken);
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  int status = Z_OK;
  do {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    status = deflate(&z, cut ? Z_FULL_FLUSH : Z_FINISH);
    // A flush is complete once deflate leaves room in the buffer; a finish is complete only at
    // Z_STREAM_END.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
  } while (cut ? z.avail_out == 0 : status != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

void LoopbackServer::start() {
  thread_ = std::thread([this] { serve(); });
}

void LoopbackServer::stop() {
  stopping_ = true;
  // Joined before the listener closes, so serve() never polls a closed descriptor. An idle loop
  // sees the flag within about 50 ms.
  if (thread_.joinable()) thread_.join();
  listener_.close();
}

void LoopbackServer::reply(std::string raw) {
  const std::lock_guard<std::mutex> lock(mutex_);
  reply_ = std::move(raw);
}

void LoopbackServer::metrics(const std::string& body, const std::string& type) {
  reply("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

void LoopbackServer::serve() {
  using std::chrono::milliseconds;
  while (!stopping_) {
    if (silent_) {
      std::this_thread::sleep_for(milliseconds(20));
      continue;
    }
    pollfd p{listener_.fd(), POLLIN, 0};
    // Asked again after the wait: a connection that came after silence() stays unanswered.
    if (::poll(&p, 1, 50) <= 0 || silent_) continue;
    const int client = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ++requests_;
    std::string request;
    char buffer[4096];
    // Stops at the blank line, at end of input or after 2 seconds without data; the reply is sent
    // in each case.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd c{client, POLLIN, 0};
      if (::poll(&c, 1, 2000) <= 0) break;
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    std::string raw;
    {
      // Copied under the lock, so a slow client doesn't hold up reply().
      const std::lock_guard<std::mutex> lock(mutex_);
      raw = reply_;
    }
    std::size_t sent = 0;
    while (sent < raw.size()) {
      // Without MSG_NOSIGNAL, a client that has hung up could end the test process by SIGPIPE.
      const ssize_t n = ::send(client, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(client);
  }
}

}  // namespace volsum::testing
