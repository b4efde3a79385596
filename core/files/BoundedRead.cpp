#include "core/files/BoundedRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora {

BoundedReadStatus ReadFileBounded(const std::string& path, std::size_t maxBytes,
                                  std::string& text, std::string* error) {
  text.clear();
  const auto fail = [error](const std::string& reason) {
    if (error) *error = reason;
    return BoundedReadStatus::CannotOpen;
  };
  // Non-blocking open so that a FIFO or device name cannot hang the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  // Room for what the file says it holds, not the whole bound; reading goes on to one byte past
  // the bound (the file may grow meanwhile), which tells an oversized file from one of exactly
  // the bound.
  text.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)),
                                     maxBytes) + 1);
  char chunk[16384];
  while (text.size() <= maxBytes) {
    const std::size_t want = std::min(sizeof chunk, maxBytes + 1 - text.size());
    const ssize_t n = ::read(fd, chunk, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      text.clear();
      return fail(std::strerror(err));
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text.size() > maxBytes ? BoundedReadStatus::TooLarge : BoundedReadStatus::Ok;
}

}  // namespace velmora
