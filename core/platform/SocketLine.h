#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmora {

// One TCP connection, for the network lines. One thread at a time calls WaitReceive; any thread
// may call Send (callers keep sends whole with their own lock) and Interrupt.
class SocketLine {
 public:
  // Connects to `host`:`port` with Nagle's delay off, giving up after `timeoutMs` (the name
  // lookup included). Null with the reason in `error` on failure.
  static std::unique_ptr<SocketLine> Connect(const std::string& host, int port, int timeoutMs,
                                             std::string* error);
  ~SocketLine();
  SocketLine(const SocketLine&) = delete;
  SocketLine& operator=(const SocketLine&) = delete;

  // Sends the whole buffer. False when the connection is gone or stays full for a second.
  bool Send(const std::uint8_t* data, std::size_t length);
  // Waits for bytes up to `timeoutMs` (-1: no limit): the count read (at most `capacity`),
  // 0 when the time ran out, -1 when the peer closed, the connection failed or Interrupt()
  // was called.
  long WaitReceive(std::uint8_t* buffer, std::size_t capacity, int timeoutMs);
  // Wakes a WaitReceive in progress and makes later calls return -1. Thread-safe.
  void Interrupt();

 private:
  struct Impl;
  explicit SocketLine(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace velmora
