#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/link/SerialPort.h"

namespace velmora {

// Win32 backend: a COM port opened for overlapped I/O, exclusively, raw 8N1 without flow
// control, 4096-byte driver queues, both purged on open. Reads return at once with what is
// queued (interval time-out MAXDWORD); the receive side waits for a received-character event
// and for a stop event, so Interrupt() ends a wait at once and the pending wait is cancelled
// before WaitRead returns.
class Win32SerialPort final : public SerialPort {
 public:
  // Opens `name` (a device name such as "COM5" or "//./COM12"; "COMn" is turned into the
  // device name for n) at `baud`, one of the rates 9600 ... 921600. Null on failure, with
  // the reason in `error` when given; nothing stays open after a failure.
  static std::unique_ptr<Win32SerialPort> Open(const std::string& name, int baud,
                                               std::string* error = nullptr);
  ~Win32SerialPort() override;

  bool Write(const std::uint8_t* data, std::size_t length) override;
  long WaitRead(std::uint8_t* buffer, std::size_t capacity) override;
  void Interrupt() override;

  // A driver that ends a character wait as aborted while the port stays open (a line error,
  // or a driver that cannot wait for characters) is asked again after this pause.
  static constexpr unsigned kAbortedWaitPauseMilliseconds = 2;

 private:
  struct Handles;
  explicit Win32SerialPort(std::unique_ptr<Handles> handles);

  // Reads what is queued without waiting: bytes read, 0 when none, -1 when the line is gone.
  long ReadQueued(std::uint8_t* buffer, unsigned long capacity);
  // Waits for the pending operation of `overlapped` or for Interrupt(); 0 on completion or
  // the operation's error code; a stop cancels the operation and waits until it has ended.
  unsigned long Complete(void* overlapped, unsigned long* bytes);
  // Sleeps the pause, waking at once on Interrupt(). False when interrupted.
  bool Pause();

  std::unique_ptr<Handles> m_handles;
  std::atomic<bool> m_stopping{false};
};

}  // namespace velmora
