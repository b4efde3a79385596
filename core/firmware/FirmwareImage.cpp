#include "core/firmware/FirmwareImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

FirmwareImageLoad Refused(const std::string& path, const std::string& reason) {
  FirmwareImageLoad load;
  load.message = path + ": " + reason;
  return load;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FirmwareImage FirmwareImageFromBytes(const std::uint8_t* data, std::size_t size) {
  FirmwareImage image;
  const std::size_t count = data == nullptr ? 0 : size / 4;
  image.words.resize(count);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = data + 4 * i;
    const std::uint32_t word = static_cast<std::uint32_t>(p[0]) |
                               static_cast<std::uint32_t>(p[1]) << 8 |
                               static_cast<std::uint32_t>(p[2]) << 16 |
                               static_cast<std::uint32_t>(p[3]) << 24;
    image.words[i] = word;
    sum += word;
  }
  image.checksum = sum;
  return image;
}

FirmwareImageLoad LoadFirmwareImage(const std::string& path) {
  // Non-blocking open so that a FIFO or device name cannot hang the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Refused(path, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Refused(path, "not a regular file");
  }
  if (info.st_size > static_cast<off_t>(kMaxFirmwareImageBytes)) {
    ::close(fd);
    return Refused(path, "image is larger than 16 MiB");
  }
  // Read in chunks up to one byte past the bound, so that a file that grew since fstat is
  // still recognised as oversized.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t got = 0;
  constexpr std::size_t kChunk = 64 * 1024;
  while (got <= kMaxFirmwareImageBytes) {
    bytes.resize(std::min(got + kChunk, kMaxFirmwareImageBytes + 1));
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return Refused(path, std::strerror(err));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  ::close(fd);
  if (got > kMaxFirmwareImageBytes) return Refused(path, "image is larger than 16 MiB");
  if (got < 4) return Refused(path, "image holds no whole 32-bit word");
  FirmwareImageLoad load;
  load.ok = true;
  load.image = FirmwareImageFromBytes(bytes.data(), got);
  load.image.path = path;
  load.image.name = BaseName(path);
  return load;
}

}  // namespace velmora
