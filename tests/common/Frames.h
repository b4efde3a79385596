#pragma once

#include <cstdint>
#include <vector>

#include "core/link/FrameCodec.h"

// Reply frames for tests that play the drive side with the tool's own encoder. (The wire tests
// of the CLI keep an independent encoder on purpose.)
namespace velmora::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReplyFrame(const Bytes& payload, std::uint8_t id = 1, std::uint8_t command = 0) {
  std::uint8_t out[kFrameBufferSize];
  const std::size_t n = EncodeFrame(out, payload.size(), payload.data(), id, command);
  return Bytes(out, out + n);
}

inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The same frame with a CRC that does not match: the CRC's high byte, just before the end
// marker, is changed. A stuffed 0xBB pair becomes one plain byte, and a changed byte never
// becomes 0xBB, so the framing stays intact.
inline Bytes WithBadCrc(Bytes frame) {
  const std::size_t high = frame.size() - 3;
  if (frame[high] == 0xBB && frame[high - 1] == 0xBB) {
    frame.erase(frame.begin() + static_cast<long>(high));
    frame[high - 1] = 0x00;
  } else {
    frame[high] ^= frame[high] == 0xBA ? 0x02 : 0x01;
  }
  return frame;
}

}  // namespace velmora::test
