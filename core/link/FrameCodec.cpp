/*
 * Serialises one frame into a fixed caller buffer. The size of the stuffed frame is counted before
 * any byte is written, so a frame that would not fit leaves the buffer untouched and returns 0.
 */
#include "core/link/FrameCodec.h"

#include "core/link/Crc16.h"

namespace velmora {

std::size_t EncodeFrame(std::uint8_t (&out)[kFrameBufferSize], std::size_t payloadLength,
                        const std::uint8_t* payload, std::uint8_t driveId, std::uint8_t command) {
  // The length travels in one byte, so longer payloads are refused.
  if (payloadLength > 255) return 0;
  // Worst case before the payload: 2 start + ID + command + 2 length; after: 2 CRC + 2 end.
  std::size_t stuffed = (payloadLength == 0xBB) ? 2 : 1;
  for (std::size_t i = 0; i < payloadLength; ++i) stuffed += (payload[i] == 0xBB) ? 2 : 1;
  // Example: payload {0xBB, 0x01} counts 1 + 2 + 1 = 4, so the frame is 4 + 4 + 4 = 12 bytes; 255
  // bytes of 0xBB count 511 and are refused.
  if (4 + stuffed + 4 > kFrameBufferSize) return 0;

  std::size_t n = 0;
  out[n++] = kFrameStart1;
  out[n++] = kFrameStart2;
  out[n++] = driveId;
  out[n++] = command;
  // The length byte is stuffed like a payload byte, which the count above already allowed for.
  if (payloadLength == 0xBB) out[n++] = 0xBB;
  out[n++] = static_cast<std::uint8_t>(payloadLength);
  for (std::size_t i = 0; i < payloadLength; ++i) {
    if (payload[i] == 0xBB) out[n++] = 0xBB;
    out[n++] = payload[i];
  }
  const std::uint16_t crc = Crc16(n - 2, out + 2);
  // The CRC goes out low byte first.
  out[n++] = static_cast<std::uint8_t>(crc & 0xFF);
  out[n++] = static_cast<std::uint8_t>(crc >> 8);
  out[n++] = kFrameStart1;
  out[n++] = kFrameEnd2;
  return n;
}

}  // namespace velmora
