#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

namespace volsum::testing {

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
  const int windowBits = how == Compression::Gzip   ? 16 + MAX_WBITS
                         : how == Compression::Zlib ? MAX_WBITS
                                                    : -MAX_WBITS;
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    ADD_FAILURE() << "zlib cannot compress";
    return std::string();
  }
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
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
  } while (cut ? z.avail_out == 0 : status != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

}  // namespace volsum::testing
