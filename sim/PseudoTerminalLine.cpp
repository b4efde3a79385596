/*
 * Serves a simulated serial line over a pseudo-terminal. Open creates the master end, makes it raw
 * and non-blocking, holds the slave end open itself, and makes a self-pipe for waking. A client
 * opens the path from ClientPath; the serving thread takes requests with Read, paces replies with
 * WaitUntil and sends them with Write. Wake, from any thread, writes one byte to the pipe so that
 * a pending or later Read or WaitUntil returns early. That byte is never read back here, so every
 * wait after a wake ends at once.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/SimLine.h"

namespace velmora::sim {
namespace {

// Reads return as soon as one byte is there (VMIN 1, VTIME 0). Returns false if either termios
// call fails.
bool MakeRaw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

class PseudoTerminalLine final : public SimLine {
 public:
  ~PseudoTerminalLine() override {
    for (int* fd : {&m_master, &m_slaveHold, &m_wakeRead, &m_wakeWrite}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

  // Fills *error only when error is not null. Descriptors opened before a failure stay in their
  // fields, and the destructor closes them.
  bool Open(std::string* error) {
    const auto fail = [&](const std::string& text) {
      if (error) *error = text;
      return false;
    };
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) return fail(std::string("posix_openpt: ") + std::strerror(errno));
    char name[128];
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0)
      return fail(std::string("pseudo-terminal: ") + std::strerror(errno));
    m_slavePath = name;
    // Settings on the master apply to the line: raw, so no byte is echoed or translated.
    if (!MakeRaw(m_master)) return fail(std::string("raw mode: ") + std::strerror(errno));
    m_slaveHold = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_slaveHold < 0) return fail(m_slavePath + ": " + std::strerror(errno));
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
      return fail(std::string("pipe: ") + std::strerror(errno));
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    return true;
  }

  const std::string& ClientPath() const override { return m_slavePath; }

  void OnServeThread() override {
    ::prctl(PR_SET_TIMERSLACK, 1UL);  // paced replies need sub-millisecond wake-ups
  }

  // Blocks until data arrives or a wake comes. Returns the byte count, or -1 on a wake, on a poll
  // failure or on an error flag on the master.
  long Read(std::uint8_t* buffer, std::size_t capacity) override {
    for (;;) {
      pollfd p[2] = {{m_master, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
      const int r = ::poll(p, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      // The wake is checked before the master, so a wake wins even when data is waiting.
      if (p[1].revents) return -1;
      if (p[0].revents & (POLLERR | POLLNVAL)) return -1;
      if (!(p[0].revents & POLLIN)) {
        // Hang-up without data: wait a little rather than spin.
        if (!WaitUntil(Clock::now() + std::chrono::milliseconds(10))) return -1;
        continue;
      }
      const ssize_t n = ::read(m_master, buffer, capacity);
      // Zero or an error other than EINTR/EAGAIN, such as when no client holds the line: sleep 10
      // ms through WaitUntil, which still ends early on a wake.
      if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (!WaitUntil(Clock::now() + std::chrono::milliseconds(10))) return -1;
        continue;
      }
      return static_cast<long>(n);
    }
  }

  // Returns true once the deadline passes and false on a wake or a ppoll failure. The remaining
  // time is recomputed each pass, so an EINTR does not lengthen the wait; e.g. 2.5 ms left gives
  // ts {0, 2500000}.
  bool WaitUntil(Clock::time_point deadline) override {
    for (;;) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return true;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      pollfd p{m_wakeRead, POLLIN, 0};
      const int r = ::ppoll(&p, 1, &ts, nullptr);
      if (r > 0) return false;
      if (r < 0 && errno != EINTR) return false;
    }
  }

  void Write(const std::uint8_t* data, std::size_t length) override {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::write(m_master, data + done, length - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        // Nobody reads the line: give the reply up rather than stall the bus.
        pollfd p{m_master, POLLOUT, 0};
        // If no room appears within 100 ms, the remaining bytes are dropped.
        if (::poll(&p, 1, 100) > 0 && (p.revents & POLLOUT)) continue;
      }
      return;
    }
  }

  void Wake() override {
    const std::uint8_t one = 1;
    // Result ignored: the pipe is non-blocking, so a full pipe cannot block the caller and already
    // holds a pending wake.
    [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &one, 1);
  }

 private:
  std::string m_slavePath;
  int m_master = -1;
  int m_slaveHold = -1;  // keeps the line up while no client has it open
  int m_wakeRead = -1;
  int m_wakeWrite = -1;
};

}  // namespace

// Returns nullptr, with *error filled, when Open fails.
std::unique_ptr<SimLine> OpenPseudoTerminalLine(std::string* error) {
  auto line = std::make_unique<PseudoTerminalLine>();
  if (!line->Open(error)) return nullptr;
  return line;
}

}  // namespace velmora::sim
