#pragma once

#include <memory>
#include <string>

#include "core/link/SerialPort.h"

namespace velmora {

// termios backend: raw 8N1, no XON/XOFF, no hardware flow control, both queues purged on open.
// Reading waits in poll() on the port and on a wake-up pipe, so Interrupt() ends a wait at once.
class PosixSerialPort final : public SerialPort {
 public:
  // Opens `path` at `baud` (one of the rates 9600 ... 921600). Null on failure, with the
  // reason in `error` when given; nothing stays open after a failure.
  static std::unique_ptr<PosixSerialPort> Open(const std::string& path, int baud,
                                               std::string* error = nullptr);
  ~PosixSerialPort() override;

  bool Write(const std::uint8_t* data, std::size_t length) override;
  long WaitRead(std::uint8_t* buffer, std::size_t capacity) override;
  void Interrupt() override;

 private:
  PosixSerialPort(int fd, int wakeRead, int wakeWrite);

  int m_fd;
  int m_wakeRead;
  int m_wakeWrite;
};

}  // namespace velmora
