#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/link/SerialPort.h"
#include "core/platform/NetworkAddress.h"
#include "core/platform/SocketLine.h"
#include "core/platform/TelnetComPort.h"

namespace velmora {

// A serial line reached over TCP: raw (the connection carries the line's bytes) or Telnet
// with COM-port control (the rate and 8N1 are set on the server at open, and the line's bytes
// travel escaped). A peer that closes is a line that is gone, as an unplugged adapter is.
class NetworkSerialPort final : public SerialPort {
 public:
  // Connecting and, for Telnet, the server's confirmation of the settings end within this.
  static constexpr int kOpenTimeoutMs = 2000;

  // Connects to `address` and sets the line to `baud` (Telnet). Null with the reason in
  // `error` on failure; nothing stays open after a failure.
  static std::unique_ptr<NetworkSerialPort> Open(const NetworkAddress& address, int baud,
                                                 std::string* error = nullptr);

  bool Write(const std::uint8_t* data, std::size_t length) override;
  long WaitRead(std::uint8_t* buffer, std::size_t capacity) override;
  void Interrupt() override;
  bool ReadsWithin() const override { return true; }
  long ReadWithin(std::uint8_t* buffer, std::size_t capacity,
                  std::chrono::nanoseconds timeout) override;
  std::string LineNotes() const override;

 private:
  NetworkSerialPort(std::unique_ptr<SocketLine> socket, const NetworkAddress& address);
  // Sends the opening and waits until the server confirmed the rate. False with the reason.
  bool NegotiateComPort(int baud, std::string* error);
  // Reads, strips the Telnet layer and answers it: line bytes in `out` (at most `capacity`),
  // 0 when only protocol came, -1 when gone. `timeoutMs` as SocketLine::WaitReceive.
  long ReceiveTelnet(std::uint8_t* out, std::size_t capacity, int timeoutMs);

  std::unique_ptr<SocketLine> m_socket;
  NetworkAddress m_address;
  std::mutex m_sendMutex;  // the link's writes and the reading side's Telnet answers
  TelnetParser m_parser;   // the reading side's alone after open
  std::uint32_t m_confirmedBaud = 0;
};

}  // namespace velmora
