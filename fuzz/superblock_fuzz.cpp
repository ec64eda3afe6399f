// The direct superblock reader against libblkid over arbitrary superblock bytes: the first
// byte picks the type, the rest is placed where that type's superblock lies. Wherever both
// find the file system, they must give the same label and UUID.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/machine/superblock_reader.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace volsum::machine;
  if (size < 1) return 0;
  static constexpr const char* kTypes[] = {"ext2", "ext3", "ext4", "btrfs"};
  const char* type = kTypes[data[0] % 4];
  const std::span<const unsigned char> bytes(data + 1, size - 1);
  const std::optional<Superblock> own = parseOwnSuperblock(type, bytes);
  if (own) check(own->label.size() <= 256 && (own->uuid.empty() || own->uuid.size() == 36));
  const std::optional<SuperblockPlace> place = ownSuperblockPlace(type);
  check(place.has_value());
  const int fd = memfd_create("superblock", 0);
  if (fd < 0) return 0;
  const off_t length = static_cast<off_t>(place->offset + 128 * 1024);
  if (ftruncate(fd, length) == 0 &&
      pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(place->offset)) >= 0) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const std::optional<Superblock> read = readOwnSuperblock(path, type);
    check(read.has_value() == own.has_value() || bytes.size() < place->size);
    const Superblock reference = probeWithLibblkid(path, type);
    if (read && !reference.type.empty()) {
      check(read->label == reference.label);
      check(read->uuid == reference.uuid);
    }
  }
  close(fd);
  return 0;
}
