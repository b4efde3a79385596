/*
 * Presents a TCP connection as a serial line. Open connects and, for RFC 2217, sends the COM-port
 * opening. It returns the port only after the server confirms the requested baud. Afterwards raw
 * reads and writes pass bytes straight through the socket. Telnet reads go through ReceiveTelnet,
 * which feeds the parser, sends the parser's answers and copies out the unescaped line bytes, and
 * Telnet writes are escaped. m_sendMutex keeps the writer's sends and the reader's answers from
 * interleaving.
 */
#include "core/platform/NetworkSerialPort.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace velmora {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string Scheme(const NetworkAddress& address) {
  return address.kind == NetworkAddress::Kind::Rfc2217 ? "rfc2217://" : "tcp://";
}

}  // namespace

NetworkSerialPort::NetworkSerialPort(std::unique_ptr<SocketLine> socket,
                                     const NetworkAddress& address)
    : m_socket(std::move(socket)), m_address(address) {}

std::unique_ptr<NetworkSerialPort> NetworkSerialPort::Open(const NetworkAddress& address, int baud,
                                                           std::string* error) {
  std::string reason;
  auto socket = SocketLine::Connect(address.host, address.port, kOpenTimeoutMs, &reason);
  if (!socket) {
    SetError(error, Scheme(address) + reason);
    return nullptr;
  }
  // The constructor is private, so the port is built with new rather than make_unique.
  std::unique_ptr<NetworkSerialPort> port(new NetworkSerialPort(std::move(socket), address));
  // Raw TCP skips negotiation. On a failed negotiation, returning destroys the port and with it
  // the socket.
  if (address.kind == NetworkAddress::Kind::Rfc2217 && !port->NegotiateComPort(baud, &reason)) {
    SetError(error, Scheme(address) + address.host + ":" + std::to_string(address.port) + ": " +
                        reason);
    return nullptr;
  }
  return port;
}

bool NetworkSerialPort::NegotiateComPort(int baud, std::string* error) {
  const std::vector<std::uint8_t> opening = ComPortOpening(static_cast<std::uint32_t>(baud));
  if (!m_socket->Send(opening.data(), opening.size())) {
    SetError(error, "the server closed the connection");
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kOpenTimeoutMs);
  std::uint8_t buffer[512];
  // ConfirmedBaud 0 means no confirmation yet. Each pass waits at most the time left before the
  // 2000 ms deadline.
  while (m_parser.ConfirmedBaud() == 0) {
    if (m_parser.ComPortRefused()) {
      SetError(error, "the server does not offer COM-port control (try tcp://)");
      return false;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      SetError(error, "the server did not confirm the line settings within 2 s");
      return false;
    }
    // Line bytes before the purge took effect are stale: no request of ours went out yet.
    if (ReceiveTelnet(buffer, sizeof buffer, static_cast<int>(left)) < 0) {
      SetError(error, "the server closed the connection");
      return false;
    }
  }
  // A server may confirm a rate other than the one asked, and only an exact match is accepted:
  // asking 115200 and getting 57600 fails.
  if (m_parser.ConfirmedBaud() != static_cast<std::uint32_t>(baud)) {
    SetError(error, "the server set " + std::to_string(m_parser.ConfirmedBaud()) +
                        " baud instead of " + std::to_string(baud));
    return false;
  }
  // The confirmed rate is kept for LineNotes.
  m_confirmedBaud = m_parser.ConfirmedBaud();
  return true;
}

long NetworkSerialPort::ReceiveTelnet(std::uint8_t* out, std::size_t capacity, int timeoutMs) {
  std::uint8_t raw[512];
  // Reading at most min(capacity, 512) bytes guarantees the unescaped data fits in out.
  const long n = m_socket->WaitReceive(raw, std::min(capacity, sizeof raw), timeoutMs);
  // Timeouts and closed connections pass through unchanged, as SocketLine reports them.
  if (n <= 0) return n;
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> answers;
  m_parser.Feed(raw, static_cast<std::size_t>(n), data, answers);
  if (!answers.empty()) {
    // The lock is needed because Write may send from another thread at the same moment.
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (!m_socket->Send(answers.data(), answers.size())) return -1;
  }
  // Unescaping never makes more bytes than came in. Telnet commands alone leave no data (and
  // an empty vector may hold no buffer at all).
  if (!data.empty()) std::memcpy(out, data.data(), data.size());
  return static_cast<long>(data.size());
}

bool NetworkSerialPort::Write(const std::uint8_t* data, std::size_t length) {
  std::lock_guard<std::mutex> lock(m_sendMutex);
  if (m_address.kind == NetworkAddress::Kind::RawTcp) return m_socket->Send(data, length);
  std::vector<std::uint8_t> escaped;
  // An extra eighth is reserved for escape bytes; AppendEscaped can still grow the vector past it.
  escaped.reserve(length + length / 8);
  AppendEscaped(data, length, escaped);
  return m_socket->Send(escaped.data(), escaped.size());
}

long NetworkSerialPort::WaitRead(std::uint8_t* buffer, std::size_t capacity) {
  if (capacity == 0) return 0;
  if (m_address.kind == NetworkAddress::Kind::RawTcp)
    return m_socket->WaitReceive(buffer, capacity, -1);
  return ReceiveTelnet(buffer, capacity, -1);
}

long NetworkSerialPort::ReadWithin(std::uint8_t* buffer, std::size_t capacity,
                                   std::chrono::nanoseconds timeout) {
  if (capacity == 0) return 0;
  // Rounded up: a wait that ends early would only be asked again.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(timeout, {})).count();
  // The cap of 2^30 ms keeps the conversion to int in range for very long timeouts.
  const int timeoutMs = static_cast<int>(std::min<std::int64_t>(ms, 1 << 30));
  if (m_address.kind == NetworkAddress::Kind::RawTcp)
    return m_socket->WaitReceive(buffer, capacity, timeoutMs);
  return ReceiveTelnet(buffer, capacity, timeoutMs);
}

void NetworkSerialPort::Interrupt() { m_socket->Interrupt(); }

// Telnet lines report the baud stored at open, which is the rate the server confirmed.
std::string NetworkSerialPort::LineNotes() const {
  if (m_address.kind == NetworkAddress::Kind::RawTcp)
    return "raw TCP, the line's settings are the server's";
  return "Telnet COM-port control, the server confirmed " +
         std::to_string(m_confirmedBaud) + " baud";
}

}  // namespace velmora
