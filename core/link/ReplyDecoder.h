#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Byte-at-a-time decoder of link frames. Pure: no I/O, no allocation, no threads.
//
// It accepts any complete frame: it does not check the second start byte, the drive ID,
// the command code or the end marker; the CRC is only computed and reported, the caller
// judges it. A frame that outgrows the 256-byte raw buffer is abandoned and the decoder
// waits for the next start byte.
class ReplyDecoder {
 public:
  static constexpr std::size_t kRawSize = 256;

  enum class Event { None, FrameEnd };

  Event Feed(std::uint8_t b);
  void Reset();

  // Of the last completed frame (valid after Event::FrameEnd).
  bool CrcGood() const { return m_receivedCrc == m_computedCrc; }
  std::uint16_t ReceivedCrc() const { return m_receivedCrc; }
  std::uint16_t ComputedCrc() const { return m_computedCrc; }
  std::uint8_t DriveId() const { return m_frameId; }
  std::uint8_t Command() const { return m_frameCommand; }
  // Unstuffed payload of the last frame, byte 0 included; PayloadLength() bytes are valid.
  const std::uint8_t* Payload() const { return m_payload; }
  std::size_t PayloadLength() const { return m_lastLength; }
  // First bytes of the last frame as received (start bytes, ID, command, length, ...).
  const std::uint8_t* Raw() const { return m_lastRaw; }
  static constexpr std::size_t kRawKept = 6;

  // True while a frame is being received.
  bool InFrame() const { return m_inFrame; }

 private:
  void StartFrame();

  bool m_inFrame = false;
  std::size_t m_index = 0;
  bool m_lengthKnown = false;
  std::size_t m_length = 0;
  std::size_t m_count = 0;
  bool m_pairOpen = false;
  int m_trailer = 0;
  std::uint8_t m_crcLow = 0;
  std::uint8_t m_raw[kRawSize] = {};
  std::uint8_t m_work[256] = {};

  std::uint16_t m_receivedCrc = 0;
  std::uint16_t m_computedCrc = 0;
  std::uint8_t m_frameId = 0;
  std::uint8_t m_frameCommand = 0;
  std::uint8_t m_payload[256] = {};
  std::size_t m_lastLength = 0;
  std::uint8_t m_lastRaw[kRawKept] = {};
};

}  // namespace velmora
