/*
 * Gives tests a local TCP port that really listens, and metric text to serve from it. The
 * constructor goes from socket to bind, listen and a query for the chosen port, and any failure
 * closes what was opened. Nothing here accepts a connection; that is left to the user of the
 * descriptor.
 */
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace volsum::testing {

LoopbackListener::LoopbackListener(int backlog) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  // The port stays 0 from the initialisation above, which makes bind pick a free one; getsockname
  // then writes it into address.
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
  // Reset to -1 so that the destructor does not close the number again after an explicit close().
  // port_ stays, so url() still names the port where nobody listens now.
  fd_ = -1;
}

std::string nodeFileSystem(const std::string& device, const std::string& fstype,
                           const std::string& mountPoint, const std::string& size,
                           const std::string& avail, const std::string& error) {
  const std::string labels =
      "{device=\"" + device + "\",fstype=\"" + fstype + "\",mountpoint=\"" + mountPoint + "\"}";
  std::string text;
  if (!avail.empty()) text += "node_filesystem_avail_bytes" + labels + " " + avail + "\n";
  // Written even when size and avail are both empty, so the result is never an empty text.
  text += "node_filesystem_device_error" + labels + " " + error + "\n";
  if (!size.empty()) text += "node_filesystem_size_bytes" + labels + " " + size + "\n";
  return text;
}

}  // namespace volsum::testing
