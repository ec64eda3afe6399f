#pragma once
// What the tests of a machine read over HTTP share: a listening socket on the loopback address
// at a port of the kernel's choosing, the file-system series a node exporter serves, and an
// answer's body compressed as a server sends it.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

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

/// An HTTP server on 127.0.0.1 for the remote machine's tests: every request is read to its
/// blank line and answered with the reply set last, on a thread of its own once start() is
/// called (until then the socket listens and nobody answers: the kernel accepts connections
/// into its backlog).
class LoopbackServer {
 public:
  LoopbackServer() = default;
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return listener_.port(); }
  std::string hostPort() const { return listener_.hostPort(); }
  /// "http://127.0.0.1:PORT/metrics".
  std::string url() const { return listener_.url(); }
  void start();
  /// Stops answering and closes the socket: the port is dead from now on.
  void stop();
  /// From now on connections are left in the backlog, never answered (true), or answered again.
  void silence(bool silent) { silent_ = silent; }
  /// The whole reply, status line and all.
  void reply(std::string raw);
  /// Connections answered so far.
  int requests() const { return requests_; }
  /// A 200 reply with a metrics page.
  void metrics(const std::string& body, const std::string& type = "text/plain; version=0.0.4");

 private:
  void serve();

  LoopbackListener listener_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> silent_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::string reply_;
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
