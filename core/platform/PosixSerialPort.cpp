#include "core/platform/PosixSerialPort.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/serial.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "core/platform/PortDiagnosis.h"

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

// At most `max` bytes of a small system file; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path, std::size_t max) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return {};
  std::string text(max, '\0');
  std::size_t have = 0;
  while (have < max) {
    const ssize_t n = ::read(fd, text.data() + have, max - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(have);
  return text;
}

bool Alive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// " (NAME, pid N)" for the process the lock table or a serial-line lock file names as holding
// `path`; empty when neither tells.
std::string HolderOf(const std::string& path) {
  long pid = 0;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0)
    pid = LockHolderFromLockTable(ReadSmallFile("/proc/locks", 1 << 20), major(st.st_dev),
                                  minor(st.st_dev), static_cast<unsigned long long>(st.st_ino));
  if (pid == 0) {
    const std::string base = path.substr(path.rfind('/') + 1);
    for (const char* folder : {"/run/lock/LCK..", "/var/lock/LCK.."}) {
      const long candidate = PidFromLockFile(ReadSmallFile(folder + base, 64));
      if (candidate > 0 && Alive(candidate)) {
        pid = candidate;
        break;
      }
    }
  }
  if (pid == 0) return {};
  const std::string name =
      CleanProcessName(ReadSmallFile("/proc/" + std::to_string(pid) + "/comm", 64));
  return " (" + (name.empty() ? std::string() : name + ", ") + "pid " + std::to_string(pid) + ")";
}

// The fix for a device this user may not open: membership of the group that owns it, when the
// group has read and write access; otherwise only its administrator can help.
std::string PermissionFix(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && st.st_gid != 0 && (st.st_mode & S_IRGRP) &&
      (st.st_mode & S_IWGRP)) {
    std::string name = std::to_string(st.st_gid);
    std::string buffer(4096, '\0');
    struct group g{};
    struct group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &g, buffer.data(), buffer.size(), &found) == 0 && found)
      name = CleanProcessName(found->gr_name);
    std::string user = "$USER";
    passwd p{};
    passwd* me = nullptr;
    if (::getpwuid_r(::geteuid(), &p, buffer.data(), buffer.size(), &me) == 0 && me)
      user = CleanProcessName(me->pw_name);
    return "; it belongs to group " + name + ": add this user to that group (sudo usermod -aG " +
           name + " " + user + ") and log in again";
  }
  return "; ask the administrator of this machine for access to it";
}

// The reason an open(2) of a port failed, in the words a user acts on.
std::string OpenFailure(const std::string& path, int code) {
  switch (code) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return path + ": no such device";
    case EACCES:
    case EPERM:
      return path + ": permission denied" + PermissionFix(path);
    case EBUSY:  // held exclusively (TIOCEXCL) by a program that did not lock it
      return path + ": in use by another program" + HolderOf(path);
    case EISDIR:
      return path + ": not a serial device";
    default:
      return path + ": " + std::strerror(code);
  }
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
    SetError(error, OpenFailure(path, errno));
    return nullptr;
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    SetError(error, path + ": not a serial device");
    ::close(fd);
    return nullptr;
  }
  // One owner per port: two programs on one line would take each other's replies.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    SetError(error, path + ": in use by another program" + HolderOf(path));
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
  const LowLatency lowLatency = AskLowLatency(fd);

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    SetError(error, std::string("cannot create wake-up pipe: ") + std::strerror(errno));
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<PosixSerialPort>(
      new PosixSerialPort(fd, wake[0], wake[1], lowLatency));
}

PosixSerialPort::PosixSerialPort(int fd, int wakeRead, int wakeWrite, LowLatency lowLatency)
    : m_fd(fd), m_wakeRead(wakeRead), m_wakeWrite(wakeWrite), m_lowLatency(lowLatency) {}

std::string PosixSerialPort::LineNotes() const {
  switch (m_lowLatency) {
    case LowLatency::AlreadyOn:
    case LowLatency::TurnedOn:
      return "low latency on";
    case LowLatency::Refused:
      return "low latency off (the driver refused it)";
    case LowLatency::NotOffered:
      break;
  }
  return "low latency off (the driver does not offer it)";
}

// USB-serial chips hold received bytes for a latency timer (16 ms on common ones) unless the
// driver is asked for low latency; with one request at a time every exchange would pay it.
PosixSerialPort::LowLatency PosixSerialPort::AskLowLatency(int fd) {
#ifdef __linux__
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return LowLatency::NotOffered;  // a pty, say
  if (serial.flags & ASYNC_LOW_LATENCY) return LowLatency::AlreadyOn;
  serial.flags |= ASYNC_LOW_LATENCY;
  if (::ioctl(fd, TIOCSSERIAL, &serial) != 0) return LowLatency::Refused;
  // Some drivers take the call and ignore the flag: only a flag read back counts.
  serial_struct check{};
  if (::ioctl(fd, TIOCGSERIAL, &check) != 0 || !(check.flags & ASYNC_LOW_LATENCY))
    return LowLatency::Refused;
  return LowLatency::TurnedOn;
#else
  (void)fd;
  return LowLatency::NotOffered;
#endif
}

// Gives the flag back as it was found, so the next program meets the driver's own setting.
void PosixSerialPort::RestoreLatency() {
#ifdef __linux__
  if (m_lowLatency != LowLatency::TurnedOn) return;
  serial_struct serial{};
  if (::ioctl(m_fd, TIOCGSERIAL, &serial) != 0) return;
  serial.flags &= ~ASYNC_LOW_LATENCY;
  ::ioctl(m_fd, TIOCSSERIAL, &serial);
#endif
}

PosixSerialPort::~PosixSerialPort() {
  RestoreLatency();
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

int PosixSerialPort::WaitReadable(std::chrono::nanoseconds timeout) {
  using std::chrono::steady_clock;
  const auto end = steady_clock::now() + timeout;
  for (;;) {
    int ms = -1;
    if (timeout.count() >= 0) {
      // Rounded up: a wait that ends early would only be asked again.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - steady_clock::now());
      ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30));
    }
    pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    const int r = ::poll(p, 2, ms);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) return 0;
    if (p[1].revents) return -1;
    // Before POLLIN: a read that finds nothing is not an end of file here (see ReadQueued).
    if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
    if (p[0].revents & POLLIN) return 1;
  }
}

long PosixSerialPort::ReadQueued(std::uint8_t* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(m_fd, buffer, capacity);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    // Raw mode without a minimum count reads 0 when nothing is queued; a hang-up shows in
    // WaitReadable instead.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;  // read error: the line is gone
  }
}

long PosixSerialPort::ReadWithin(std::uint8_t* buffer, std::size_t capacity,
                                 std::chrono::nanoseconds timeout) {
  const int ready = WaitReadable(timeout);
  return ready > 0 ? ReadQueued(buffer, capacity) : ready;
}

void PosixSerialPort::Interrupt() {
  const std::uint8_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &one, 1);
}

}  // namespace velmora
