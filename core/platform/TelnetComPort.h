#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

// Telnet with the COM-port control option (option 44), as a serial device server speaks it:
// the line's bytes travel with 0xFF doubled, and the client sets the rate and framing with
// subnegotiations that the server confirms. Pure: bytes in, bytes out; the socket is elsewhere.
namespace telnet {
inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                              kSb = 250, kSe = 240;
inline constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;
// COM-port commands, client to server; the server answers with the command + 100.
inline constexpr std::uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3,
                              kSetStopSize = 4, kSetControl = 5, kPurgeData = 12;
inline constexpr std::uint8_t kServerOffset = 100;
}  // namespace telnet

// The client's opening: the options it wants (binary both ways, no go-ahead, COM-port
// control) and the line settings `baud`, 8 data bits, no parity, 1 stop bit, no flow control,
// then a purge of both of the server's queues.
std::vector<std::uint8_t> ComPortOpening(std::uint32_t baud);

// Appends line bytes to `out` with every 0xFF doubled.
void AppendEscaped(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out);

// Reads what the server sends: line bytes go to `data`, answers the protocol asks for go to
// `answers`. Bounded: a subnegotiation longer than kMaxSubnegotiation is dropped whole, and an
// option is answered only when its state changes, so a peer cannot make it loop or grow.
class TelnetParser {
 public:
  static constexpr std::size_t kMaxSubnegotiation = 64;

  // Starts as after ComPortOpening: the options it asked for count as said.
  TelnetParser();

  void Feed(const std::uint8_t* in, std::size_t length, std::vector<std::uint8_t>& data,
            std::vector<std::uint8_t>& answers);

  // The server agreed to COM-port control (DO 44) or refused it (DONT 44).
  bool ComPortAccepted() const { return m_comPort == Answer::Yes; }
  bool ComPortRefused() const { return m_comPort == Answer::No; }
  // The settings the server confirmed; 0 until it has (a data size of 0 means none yet).
  std::uint32_t ConfirmedBaud() const { return m_baud; }
  std::uint8_t ConfirmedDataSize() const { return m_dataSize; }
  std::uint8_t ConfirmedParity() const { return m_parity; }
  std::uint8_t ConfirmedStopSize() const { return m_stopSize; }
  // Subnegotiations dropped as too long or not understood; notifications (line and modem
  // state, flow control) the server sent.
  std::uint64_t Dropped() const { return m_dropped; }
  std::uint64_t Notifications() const { return m_notifications; }

 private:
  enum class State { Data, Iac, Option, Sub, SubIac };
  enum class Answer { Unknown, Yes, No };

  void Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& answers);
  void EndSubnegotiation();

  State m_state = State::Data;
  std::uint8_t m_verb = 0;
  std::vector<std::uint8_t> m_sub;
  bool m_subTooLong = false;
  // What we last said of each option, ours (WILL/WONT) and the peer's (DO/DONT).
  std::array<Answer, 256> m_us{};
  std::array<Answer, 256> m_him{};
  Answer m_comPort = Answer::Unknown;
  std::uint32_t m_baud = 0;
  std::uint8_t m_dataSize = 0;
  std::uint8_t m_parity = 0;
  std::uint8_t m_stopSize = 0;
  std::uint64_t m_dropped = 0;
  std::uint64_t m_notifications = 0;
};

}  // namespace velmora
