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
  bool ReadsWithin() const override { return true; }
  long ReadWithin(std::uint8_t* buffer, std::size_t capacity,
                  std::chrono::nanoseconds timeout) override;
  // Whether the driver's low-latency mode is on ("low latency on" / "... off (why)").
  std::string LineNotes() const override;

 private:
  // The driver's low-latency flag at open (Linux TIOCGSERIAL/TIOCSSERIAL).
  enum class LowLatency { NotOffered, Refused, AlreadyOn, TurnedOn };
  static LowLatency AskLowLatency(int fd);
  void RestoreLatency();
  // Until bytes are queued (1), the line fails or Interrupt() was called (-1), or `timeout`
  // passes (0). Reads nothing.
  int WaitReadable(std::chrono::nanoseconds timeout);
  // What is queued, without blocking: the bytes read, 0 when none, -1 when the line is gone.
  long ReadQueued(std::uint8_t* buffer, std::size_t capacity);

  PosixSerialPort(int fd, int wakeRead, int wakeWrite, LowLatency lowLatency);

  int m_fd;
  int m_wakeRead;
  int m_wakeWrite;
  LowLatency m_lowLatency;
};

}  // namespace velmora
