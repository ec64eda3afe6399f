#pragma once
// What the tests of a machine read over HTTP share: a listening socket on the loopback address
// at a port of the kernel's choosing, the file-system series a node exporter serves, and an
// answer's body compressed as a server sends it.

#include <cstddef>
#include <string>

namespace volsum::testing {

/// A listening socket on 127.0.0.1 with an ephemeral port; closed when it goes. A socket that
/// cannot be made is a test failure (fd() is then -1 and port() 0).
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 16);
  ~LoopbackListener() { close(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  /// Closes the socket: nobody listens on the port from now on.
  void close();
  int fd() const { return fd_; }
  int port() const { return port_; }
  /// "127.0.0.1:PORT".
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  /// "http://127.0.0.1:PORT" followed by path.
  std::string url(const std::string& path = "/metrics") const {
    return "http://" + hostPort() + path;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

/// The series of one file system as a node exporter writes them (by name: available bytes,
/// the device error flag, size); an empty size or avail leaves that series out.
std::string nodeFileSystem(const std::string& device, const std::string& fstype,
                           const std::string& mountPoint, const std::string& size,
                           const std::string& avail, const std::string& error = "0");

/// How a body is compressed: gzip, deflate in its zlib wrapper (what "deflate" means in HTTP),
/// or the bare deflate stream some servers send for it.
enum class Compression { Gzip, Zlib, RawDeflate };

/// text compressed so. With cutAt below text.size() the stream is flushed after that many bytes
/// of text and ends there, as a stream cut short in transit: all of it decodes (to exactly that
/// prefix), but it never reaches its end.
std::string compressedText(const std::string& text, Compression how,
                           std::size_t cutAt = std::string::npos);

}  // namespace volsum::testing
