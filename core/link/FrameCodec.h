#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

inline constexpr std::uint8_t kFrameStart1 = 0xBB;
inline constexpr std::uint8_t kFrameStart2 = 0xCC;
inline constexpr std::uint8_t kFrameEnd2 = 0xEE;
inline constexpr std::size_t kFrameBufferSize = 256;

// Assembles one frame (start bytes, ID, command, length, payload with every 0xBB doubled,
// CRC low/high over the stuffed bytes from the ID on, end marker) into `out`.
// Returns the frame length, or 0 when the stuffed frame would not fit the buffer; nothing is
// ever written past kFrameBufferSize bytes. Used for requests and, by the simulator, for replies.
std::size_t EncodeFrame(std::uint8_t (&out)[kFrameBufferSize], std::size_t payloadLength,
                        const std::uint8_t* payload, std::uint8_t driveId, std::uint8_t command);

}  // namespace velmora
