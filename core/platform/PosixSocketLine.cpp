/*
 * Opens a TCP connection under one deadline that covers both name lookup and connecting, then
 * sends and receives on it. Connect resolves the name on a detached thread through Lookup, tries
 * each address in turn with ConnectOne until one connects or time runs out, and then sets
 * TCP_NODELAY and keep-alive. The socket and both ends of a wake-up pipe go into an Impl, which
 * closes them. WaitReceive polls the socket and the pipe's read end; Interrupt writes one byte to
 * the pipe, which then stays readable, so WaitReceive returns -1.
 */
#include "core/platform/SocketLine.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace velmora {

struct SocketLine::Impl {
  int fd = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  // Only descriptors that were set are closed, so an Impl left half built by a failed pipe2 still
  // releases its socket.
  ~Impl() {
    for (int f : {fd, wakeRead, wakeWrite})
      if (f >= 0) ::close(f);
  }
};

namespace {

using Clock = std::chrono::steady_clock;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// The result is truncated and never negative, so once the deadline has passed poll gets 0 (return
// at once) rather than a negative wait.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The name lookup runs on its own thread, so that a slow resolver cannot hold the open past its
// time; a lookup that outlives the wait finishes alone and frees its own result.
struct Lookup {
  // finished, abandoned and result are touched only under this mutex. Whichever side takes it
  // second decides who frees the result.
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  // A getaddrinfo that itself returns EAI_AGAIN is reported the same way as a lookup that ran out
  // of time.
  int status = EAI_AGAIN;
  addrinfo* result = nullptr;
  bool abandoned = false;
};

int Resolve(const std::string& host, int port, Clock::time_point deadline, addrinfo** result) {
  // Shared ownership keeps Lookup alive for the thread after Resolve has returned.
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host, service = std::to_string(port)] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is always the port's digits, hence AI_NUMERICSERV; AI_ADDRCONFIG limits answers
    // to the address families configured here.
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    std::lock_guard<std::mutex> lock(lookup->mutex);
    if (lookup->abandoned) {
      if (found) ::freeaddrinfo(found);
      return;
    }
    lookup->status = status;
    lookup->result = found;
    lookup->finished = true;
    lookup->done.notify_one();
  }).detach();
  std::unique_lock<std::mutex> lock(lookup->mutex);
  // The wait returns false only when the deadline passes before the thread has finished.
  if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
    lookup->abandoned = true;
    return EAI_AGAIN;
  }
  *result = lookup->result;
  return lookup->status;
}

// One connect attempt to `address`, non-blocking, until `deadline`: the socket or -1 with errno.
int ConnectOne(const addrinfo& address, Clock::time_point deadline) {
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          address.ai_protocol);
  if (fd < 0) return -1;
  // A non-blocking connect normally reports EINPROGRESS. Any other error closes the socket, and
  // errno is saved first because close may change it.
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
    const int code = errno;
    ::close(fd);
    errno = code;
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  int r;
  do r = ::poll(&p, 1, MsLeft(deadline));
  while (r < 0 && errno == EINTR);
  // A poll that times out or fails keeps ETIMEDOUT. Once the socket is writable, SO_ERROR gives
  // the connect's outcome, 0 on success.
  int code = ETIMEDOUT;
  if (r > 0) {
    socklen_t size = sizeof code;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size) != 0) code = errno;
  }
  if (code != 0) {
    ::close(fd);
    errno = code;
    return -1;
  }
  return fd;
}

}  // namespace

SocketLine::SocketLine(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
SocketLine::~SocketLine() = default;

std::unique_ptr<SocketLine> SocketLine::Connect(const std::string& host, int port, int timeoutMs,
                                                std::string* error) {
  // Lookup and connect attempts share one budget: with timeoutMs 3000 and a lookup that takes 1000
  // ms, the attempts have 2000 ms left.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::string where = host + ":" + std::to_string(port);
  addrinfo* addresses = nullptr;
  const int status = Resolve(host, port, deadline, &addresses);
  if (status != 0) {
    SetError(error, status == EAI_AGAIN ? where + ": the host name did not resolve in time"
                                        : where + ": unknown host (" + ::gai_strerror(status) + ")");
    return nullptr;
  }
  int fd = -1;
  // Preset for the case where the lookup used up all the time and no attempt was made.
  int code = ETIMEDOUT;
  // The loop stops at the first socket, at the end of the list, or at the deadline; code keeps the
  // last attempt's error.
  for (addrinfo* a = addresses; a != nullptr && fd < 0 && MsLeft(deadline) > 0; a = a->ai_next) {
    fd = ConnectOne(*a, deadline);
    if (fd < 0) code = errno;
  }
  ::freeaddrinfo(addresses);
  if (fd < 0) {
    if (code == ECONNREFUSED)
      SetError(error, where + ": connection refused (nothing listens there)");
    else if (code == ETIMEDOUT)
    {
      char seconds[32];
      // %g prints 2500 ms as "2.5" and 3000 ms as "3".
      std::snprintf(seconds, sizeof seconds, "%g", timeoutMs / 1000.0);
      SetError(error, where + ": no answer within " + seconds + " s");
    }
    else
      SetError(error, where + ": " + std::strerror(code));
    return nullptr;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  auto impl = std::make_unique<Impl>();
  impl->fd = fd;
  int wake[2];
  // Returning here lets impl's destructor close the connected socket.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    SetError(error, std::string("cannot create wake-up pipe: ") + std::strerror(errno));
    return nullptr;
  }
  impl->wakeRead = wake[0];
  impl->wakeWrite = wake[1];
  return std::unique_ptr<SocketLine>(new SocketLine(std::move(impl)));
}

bool SocketLine::Send(const std::uint8_t* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    // MSG_NOSIGNAL makes a closed peer show as an EPIPE error instead of a SIGPIPE signal.
    const ssize_t n = ::send(m_impl->fd, data + done, length - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The socket is non-blocking: up to one second is given for the send buffer to drain, then
    // false.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{m_impl->fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
      continue;
    }
    return false;
  }
  return true;
}

long SocketLine::WaitReceive(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p[2] = {{m_impl->fd, POLLIN, 0}, {m_impl->wakeRead, POLLIN, 0}};
    // A negative timeout waits without limit; otherwise the time left is worked out again on each
    // pass, so retries do not stretch the deadline.
    const int r = ::poll(p, 2, timeoutMs < 0 ? -1 : MsLeft(deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) return 0;
    // The wake pipe is checked before data, so an interrupt wins even when bytes are waiting.
    if (p[1].revents) return -1;
    // Hang-up and error are handed to recv, which then reports the close as 0 or the failure as an
    // error.
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(m_impl->fd, buffer, capacity, 0);
      if (n > 0) return n;
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      return -1;  // the peer closed, or the connection broke: the line is gone
    }
    if (p[0].revents & POLLNVAL) return -1;
  }
}

void SocketLine::Interrupt() {
  const std::uint8_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(m_impl->wakeWrite, &one, 1);
}

}  // namespace velmora
