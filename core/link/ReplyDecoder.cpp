/*
 * Reassembles reply frames one byte at a time. Feed ignores bytes until a 0xBB start byte, stores
 * every later byte in the raw buffer and reads the payload length at raw index 4. It then collects
 * that many payload bytes, dropping the byte that follows each 0xBB inside the payload, and takes
 * two CRC bytes and two more trailing bytes. On the last byte it copies ID, command, payload and
 * the first raw bytes into the last-frame fields and resets. Those fields stay valid until the
 * next FrameEnd.
 */
#include "core/link/ReplyDecoder.h"

#include <cstring>

#include "core/link/Crc16.h"

namespace velmora {

void ReplyDecoder::Reset() {
  m_inFrame = false;
  m_index = 0;
}

void ReplyDecoder::StartFrame() {
  m_inFrame = true;
  m_raw[0] = 0xBB;
  m_index = 1;
  m_trailer = 0;
  m_lengthKnown = false;
  m_length = 0;
  m_count = 0;
  m_pairOpen = false;
}

ReplyDecoder::Event ReplyDecoder::Feed(std::uint8_t b) {
  if (!m_inFrame) {
    if (b == 0xBB) StartFrame();
    return Event::None;
  }
  if (m_index >= kRawSize) {
    // No reply of this protocol comes near the raw buffer; drop the frame and resynchronise.
    Reset();
    if (b == 0xBB) StartFrame();
    return Event::None;
  }
  m_raw[m_index] = b;

  switch (m_index) {
    case 1:
      m_lengthKnown = false;
      m_trailer = 0;
      ++m_index;
      return Event::None;
    case 2:
    case 3:
      ++m_index;
      return Event::None;
    case 4:
      if (b != 0xBB) {
        m_length = b;
        m_lengthKnown = true;
        m_count = 0;
      }
      ++m_index;
      return Event::None;
    default:
      break;
  }
  // A length byte of 0xBB at index 4 is left unset there. The byte at index 5 is its stuffing
  // partner, so the length becomes 0xBB (187) and the payload starts at index 6.
  if (m_index == 5 && !m_lengthKnown) {
    m_length = 0xBB;
    m_lengthKnown = true;
    m_count = 0;
    ++m_index;
    return Event::None;
  }

  if (m_count < m_length || m_pairOpen) {
    if (m_pairOpen) {
      m_pairOpen = false;  // second byte of a stuffing pair: dropped
    } else {
      m_work[m_count] = b;
      ++m_count;
      if (b == 0xBB) m_pairOpen = true;
    }
    ++m_index;
    return Event::None;
  }

  switch (m_trailer) {
    case 0:
      m_crcLow = b;
      m_trailer = 1;
      ++m_index;
      return Event::None;
    case 1:
      // The CRC arrives low byte first.
      m_receivedCrc = static_cast<std::uint16_t>((b << 8) | m_crcLow);
      // The CRC covers raw index 2 up to the last payload byte, stuffing bytes included, and not
      // the CRC itself. With a 1-byte payload the CRC high byte is at index 7, so the CRC covers 4
      // bytes: indices 2 to 5.
      m_computedCrc = Crc16(m_index - 3, m_raw + 2);
      m_trailer = 2;
      ++m_index;
      return Event::None;
    case 2:
      m_trailer = 3;
      ++m_index;
      return Event::None;
    default:
      break;
  }

  // Second end-marker byte: the frame is complete.
  m_frameId = m_raw[2];
  m_frameCommand = m_raw[3];
  m_lastLength = m_length;
  std::memcpy(m_payload, m_work, m_length);
  std::memcpy(m_lastRaw, m_raw, kRawKept);
  Reset();
  return Event::FrameEnd;
}

}  // namespace velmora
