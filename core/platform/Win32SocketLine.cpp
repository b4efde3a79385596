/*
 * Connects a TCP client line on Winsock and moves bytes over it. Connect resolves the host on a
 * helper thread and tries each address with a non-blocking connect, all under one deadline. It
 * then sets no-delay and keep-alive and binds read and close notices to an event through
 * WSAEventSelect, which leaves the socket non-blocking. Send writes in chunks and waits for room
 * on would-block. WaitReceive reads what is queued, and otherwise waits on the stop and read
 * events until its timeout. Interrupt sets the manual-reset stop event, so every WaitReceive after
 * it returns -1 at once.
 */
#include "core/platform/SocketLine.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/platform/Win32Error.h"

namespace velmora {

struct SocketLine::Impl {
  SOCKET socket = INVALID_SOCKET;
  HANDLE readEvent = nullptr;  // signalled by the socket on FD_READ and FD_CLOSE
  HANDLE stopEvent = nullptr;  // manual reset: set once by Interrupt()
  // Only what was created gets closed, so the partly built Impl dropped by a failed Connect
  // releases its socket here.
  ~Impl() {
    if (socket != INVALID_SOCKET) closesocket(socket);
    for (HANDLE event : {readEvent, stopEvent})
      if (event) CloseHandle(event);
  }
};

namespace {

using Clock = std::chrono::steady_clock;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// The milliseconds until the deadline, clamped at 0 once it has passed.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Winsock is started once per process and left running until it ends.
bool StartWinsock() {
  // The static is set up once, even across threads, and a failed start is kept, so every later
  // Connect fails without trying again.
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// The name lookup runs on its own thread, so that a slow resolver cannot hold the open past its
// time; a lookup that outlives the wait finishes alone and frees its own result.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int status = WSATRY_AGAIN;
  addrinfo* result = nullptr;
  // Set by the waiter under the mutex when it stops waiting, so the thread knows to free its own
  // result.
  bool abandoned = false;
};

int Resolve(const std::string& host, int port, Clock::time_point deadline, addrinfo** result) {
  // The shared pointer keeps the Lookup alive for whichever side finishes last.
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host, service = std::to_string(port)] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The service is the port as a decimal string, so no service-name lookup takes place.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    // Under the lock, either the waiter has already given up and the result is freed here, or the
    // waiter will see finished.
    std::lock_guard<std::mutex> lock(lookup->mutex);
    if (lookup->abandoned) {
      if (found) freeaddrinfo(found);
      return;
    }
    lookup->status = status;
    lookup->result = found;
    lookup->finished = true;
    lookup->done.notify_one();
  }).detach();
  std::unique_lock<std::mutex> lock(lookup->mutex);
  // On time-out the wait returns WSATRY_AGAIN; on success the caller owns *result and must free
  // it.
  if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
    lookup->abandoned = true;
    return WSATRY_AGAIN;
  }
  *result = lookup->result;
  return lookup->status;
}

// One non-blocking connect attempt until `deadline`: the socket, or INVALID_SOCKET with the
// error code in `code`.
SOCKET ConnectOne(const addrinfo& address, Clock::time_point deadline, int& code) {
  SOCKET s = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (s == INVALID_SOCKET) {
    code = WSAGetLastError();
    return s;
  }
  u_long nonBlocking = 1;
  // Non-blocking, so connect returns at once with WSAEWOULDBLOCK and select bounds the wait.
  ioctlsocket(s, FIONBIO, &nonBlocking);
  if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    code = WSAGetLastError();
    closesocket(s);
    return INVALID_SOCKET;
  }
  // For a pending connect, select marks the socket writable on success and puts it in the except
  // set on failure.
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  const int ms = MsLeft(deadline);
  // For example, 2500 ms gives {2, 500000}; 0 ms makes select poll without waiting.
  timeval wait{ms / 1000, (ms % 1000) * 1000};
  const int r = select(0, nullptr, &writable, &failed, &wait);
  if (r <= 0) {
    code = r == 0 ? WSAETIMEDOUT : WSAGetLastError();
    closesocket(s);
    return INVALID_SOCKET;
  }
  if (FD_ISSET(s, &failed)) {
    int error = 0;
    int size = sizeof error;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    // An except signal with no stored error is reported as refused.
    code = error != 0 ? error : WSAECONNREFUSED;
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace

SocketLine::SocketLine(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
SocketLine::~SocketLine() = default;

std::unique_ptr<SocketLine> SocketLine::Connect(const std::string& host, int port, int timeoutMs,
                                                std::string* error) {
  // One deadline covers both the name lookup and every connect attempt.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::string where = host + ":" + std::to_string(port);
  if (!StartWinsock()) {
    SetError(error, "cannot start Windows sockets: " + Win32ErrorText(WSAGetLastError()));
    return nullptr;
  }
  addrinfo* addresses = nullptr;
  const int status = Resolve(host, port, deadline, &addresses);
  if (status != 0) {
    SetError(error, status == WSATRY_AGAIN ? where + ": the host name did not resolve in time"
                                           : where + ": unknown host (" + Win32ErrorText(status) + ")");
    return nullptr;
  }
  SOCKET s = INVALID_SOCKET;
  // Starts as a time-out, so running out of time before any attempt reports "no answer".
  int code = WSAETIMEDOUT;
  // Stops at the first socket that connects, at the end of the list, or at the deadline.
  for (addrinfo* a = addresses; a != nullptr && s == INVALID_SOCKET && MsLeft(deadline) > 0;
       a = a->ai_next)
    s = ConnectOne(*a, deadline, code);
  freeaddrinfo(addresses);
  if (s == INVALID_SOCKET) {
    if (code == WSAECONNREFUSED) {
      SetError(error, where + ": connection refused (nothing listens there)");
    } else if (code == WSAETIMEDOUT) {
      char seconds[32];
      // %g drops trailing zeros: 5000 ms gives "5".
      std::snprintf(seconds, sizeof seconds, "%g", timeoutMs / 1000.0);
      SetError(error, where + ": no answer within " + seconds + " s");
    } else {
      SetError(error, where + ": " + Win32ErrorText(static_cast<unsigned long>(code)));
    }
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->socket = s;
  const BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
  impl->readEvent = WSACreateEvent();
  impl->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (impl->readEvent == WSA_INVALID_EVENT || !impl->stopEvent ||
      WSAEventSelect(s, impl->readEvent, FD_READ | FD_CLOSE) != 0) {
    // So the destructor closes only events that were actually created.
    if (impl->readEvent == WSA_INVALID_EVENT) impl->readEvent = nullptr;
    SetError(error, "cannot create socket events: " + Win32ErrorText(GetLastError()));
    // Dropping impl here closes the socket and any event already made.
    return nullptr;
  }
  return std::unique_ptr<SocketLine>(new SocketLine(std::move(impl)));
}

bool SocketLine::Send(const std::uint8_t* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    // The size is capped at 64 KiB per call: 150000 bytes go as 65536, 65536, 18928 when each call
    // sends all it is given.
    const int chunk = static_cast<int>(std::min<std::size_t>(length - done, 1 << 16));
    const int n = send(m_impl->socket, reinterpret_cast<const char*>(data + done), chunk, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // When the send buffer is full, this waits up to one second for room; no room by then fails
    // the send, with earlier chunks already gone.
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(m_impl->socket, &writable);
      timeval second{1, 0};
      if (select(0, nullptr, &writable, nullptr, &second) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Returns the count of bytes read, 0 on time-out, and -1 after Interrupt, a close or an error; a
// negative timeout waits without end.
long SocketLine::WaitReceive(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const int chunk = static_cast<int>(std::min<std::size_t>(capacity, 1 << 16));
  for (;;) {
    // Checked before every read, so a stop wins over data that is already queued.
    if (WaitForSingleObject(m_impl->stopEvent, 0) == WAIT_OBJECT_0) return -1;
    // Read first: the event fires once per new arrival, and bytes may already be queued.
    const int n = recv(m_impl->socket, reinterpret_cast<char*>(buffer), chunk, 0);
    if (n > 0) return n;
    if (n == 0) return -1;  // the peer closed: the line is gone
    if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
    const HANDLE events[2] = {m_impl->stopEvent, m_impl->readEvent};
    // Past the deadline MsLeft gives 0, so the wait only polls.
    const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(MsLeft(deadline));
    const DWORD r = WaitForMultipleObjects(2, events, FALSE, wait);
    if (r == WAIT_TIMEOUT) return 0;
    if (r != WAIT_OBJECT_0 + 1) return -1;
    // Reset before reading again; a read that still finds nothing goes back to waiting with the
    // time that is left.
    WSAResetEvent(m_impl->readEvent);
  }
}

void SocketLine::Interrupt() { SetEvent(m_impl->stopEvent); }

}  // namespace velmora
