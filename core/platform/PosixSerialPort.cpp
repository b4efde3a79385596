#include "core/platform/PosixSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {
namespace {

speed_t SpeedFor(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
  }
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

std::unique_ptr<PosixSerialPort> PosixSerialPort::Open(const std::string& path, int baud,
                                                       std::string* error) {
  const speed_t speed = SpeedFor(baud);
  if (speed == B0) {
    SetError(error, "unsupported baud rate " + std::to_string(baud));
    return nullptr;
  }
  if (path.empty()) {
    SetError(error, "no port given");
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, path + ": " + std::strerror(errno));
    return nullptr;
  }
  // One owner per port: two programs on one line would take each other's replies.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    SetError(error, path + ": in use by another program");
    ::close(fd);
    return nullptr;
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    SetError(error, path + ": not a serial line (" + std::strerror(errno) + ")");
    ::close(fd);
    return nullptr;
  }
  // Refuses later opens by tools that do not take the lock (root passes it; the lock holds).
  ::ioctl(fd, TIOCEXCL);
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    SetError(error, path + ": cannot set line settings (" + std::strerror(errno) + ")");
    ::close(fd);
    return nullptr;
  }
  ::tcflush(fd, TCIOFLUSH);

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    SetError(error, std::string("cannot create wake-up pipe: ") + std::strerror(errno));
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<PosixSerialPort>(new PosixSerialPort(fd, wake[0], wake[1]));
}

PosixSerialPort::PosixSerialPort(int fd, int wakeRead, int wakeWrite)
    : m_fd(fd), m_wakeRead(wakeRead), m_wakeWrite(wakeWrite) {}

PosixSerialPort::~PosixSerialPort() {
  ::tcflush(m_fd, TCIOFLUSH);
  // A pseudo-terminal keeps the exclusive flag past our close while its master stays open.
  ::ioctl(m_fd, TIOCNXCL);
  ::close(m_fd);
  ::close(m_wakeRead);
  ::close(m_wakeWrite);
}

bool PosixSerialPort::Write(const std::uint8_t* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(m_fd, data + done, length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{m_fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
      continue;
    }
    return false;
  }
  return true;
}

long PosixSerialPort::WaitRead(std::uint8_t* buffer, std::size_t capacity) {
  for (;;) {
    pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    const int r = ::poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (p[1].revents) return -1;
    if (p[0].revents & POLLIN) {
      const ssize_t n = ::read(m_fd, buffer, capacity);
      if (n > 0) return n;
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return -1;  // end of file or read error: the line is gone
    }
    if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
  }
}

void PosixSerialPort::Interrupt() {
  const std::uint8_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &one, 1);
}

}  // namespace velmora
