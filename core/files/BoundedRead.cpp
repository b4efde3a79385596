#include "core/files/BoundedRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // One byte past the bound tells an oversized file from one of exactly the bound.
  text.resize(maxBytes + 1);
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      text.clear();
      return fail(std::strerror(err));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return got > maxBytes ? BoundedReadStatus::TooLarge : BoundedReadStatus::Ok;
}

}  // namespace velmora
