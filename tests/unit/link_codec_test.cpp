/*
 * Checks the CRC-16 routine and the frame encoder. The frame is two start bytes, the ID, the
 * command, a length byte, the payload, a two-byte CRC and two end bytes. Every 0xBB in the length
 * or payload is doubled, while the ID, command and CRC bytes are written once. The cases fix exact
 * wire bytes, the CRC over the stuffed bytes, and the largest inputs the output buffer accepts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/link/Crc16.h"
#include "core/link/FrameCodec.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies only the n bytes written, so a refused frame (n of 0) becomes an empty vector.
Bytes Encode(const Bytes& payload, std::uint8_t id, std::uint8_t command) {
  std::uint8_t out[kFrameBufferSize];
  const std::size_t n = EncodeFrame(out, payload.size(), payload.data(), id, command);
  return Bytes(out, out + n);
}

TEST(Crc16, CheckValueAndEmptyInput) {
  const std::string check = "123456789";
  // 0x4B37 is the check value of CRC-16/MODBUS: reflected polynomial 0xA001 and initial value
  // 0xFFFF.
  EXPECT_EQ(Crc16(check.size(), reinterpret_cast<const std::uint8_t*>(check.data())), 0x4B37);
  // For zero length the routine reads no data and returns the initial value.
  EXPECT_EQ(Crc16(0, nullptr), 0xFFFF);
}

TEST(Crc16, TableEntries) {
  const auto& table = Crc16Table();
  EXPECT_EQ(table[0], 0x0000);
  EXPECT_EQ(table[1], 0xC0C1);
  EXPECT_EQ(table[2], 0xC181);
  EXPECT_EQ(table[3], 0x0140);
  // Entry 0x80 equals the reflected polynomial itself, as the bitwise table construction gives.
  EXPECT_EQ(table[0x80], 0xA001);
  EXPECT_EQ(table[0xFF], 0x4040);
}

struct FrameCase {
  const char* name;
  Bytes payload;
  std::uint8_t id;
  std::uint8_t command;
  Bytes wire;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class EncodeFrameCases : public ::testing::TestWithParam<FrameCase> {};

TEST_P(EncodeFrameCases, ProducesWireBytes) {
  const FrameCase& c = GetParam();
  EXPECT_EQ(Encode(c.payload, c.id, c.command), c.wire);
}

// The CRC of each frame covers the stuffed bytes from the ID to the last payload byte.
Bytes WithCrc(Bytes head) {
  // Skips the two start bytes, then appends the CRC low byte first and the end markers.
  const std::uint16_t crc = Crc16(head.size() - 2, head.data() + 2);
  head.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  head.push_back(static_cast<std::uint8_t>(crc >> 8));
  head.push_back(0xBB);
  head.push_back(0xEE);
  return head;
}

Bytes LengthBBFrame() {
  Bytes head = {0xBB, 0xCC, 0x05, 0x13, 0xBB, 0xBB};
  // This insert form adds 0xBB (187) copies of 0x01 after the doubled length byte.
  head.insert(head.end(), 0xBB, 0x01);
  return WithCrc(head);
}

INSTANTIATE_TEST_SUITE_P(
    Link, EncodeFrameCases,
    ::testing::Values(
        FrameCase{"EmptyPayload", {}, 1, 18, {0xBB, 0xCC, 0x01, 0x12, 0x00, 0x2C, 0xA0, 0xBB, 0xEE}},
        FrameCase{"OneStuffedByte", {0xBB}, 1, 16,
                  {0xBB, 0xCC, 0x01, 0x10, 0x01, 0xBB, 0xBB, 0x7E, 0x43, 0xBB, 0xEE}},
        FrameCase{"SetParameterExample", {0x05, 0xBB, 0x01, 0x00, 0x00}, 2, 32,
                  {0xBB, 0xCC, 0x02, 0x20, 0x05, 0x05, 0xBB, 0xBB, 0x01, 0x00, 0x00, 0xD5, 0xE2,
                   0xBB, 0xEE}},
        FrameCase{"TwoBBBytesBecomeFour", {0xBB, 0xBB}, 1, 16,
                  WithCrc({0xBB, 0xCC, 0x01, 0x10, 0x02, 0xBB, 0xBB, 0xBB, 0xBB})},
        FrameCase{"IdAndCommandNeverStuffed", {0x00}, 0xBB, 0xBB,
                  WithCrc({0xBB, 0xCC, 0xBB, 0xBB, 0x01, 0x00})},
        FrameCase{"LengthBBSentTwice", Bytes(0xBB, 0x01), 5, 19, LengthBBFrame()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeFrame, CrcByteEqualToBBIsSentOnce) {
  // Search a payload whose CRC has 0xBB in its low byte: it must appear once, unstuffed.
  for (unsigned v = 0; v < 65536; ++v) {
    // Two-byte payloads without 0xBB give an 11-byte frame whose CRC low byte sits at index 7.
    const Bytes payload = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    if (payload[0] == 0xBB || payload[1] == 0xBB) continue;
    const Bytes frame = Encode(payload, 1, 16);
    if (frame[7] != 0xBB) continue;
    ASSERT_EQ(frame.size(), 11u);
    // The CRC covers the five bytes from the ID through the payload, and its high byte follows at
    // index 8.
    EXPECT_EQ(frame[8], Crc16(5, frame.data() + 2) >> 8);
    EXPECT_EQ(frame[9], 0xBB);
    EXPECT_EQ(frame[10], 0xEE);
    return;
  }
  FAIL() << "no payload with a 0xBB CRC byte found";
}

TEST(EncodeFrame, RefusesWhatDoesNotFitTheBuffer) {
  // 123 doubled bytes still fit (5 header + 246 + 4 trailer = 255); one more does not.
  std::uint8_t out[kFrameBufferSize];
  const Bytes fits(123, 0xBB);
  EXPECT_EQ(EncodeFrame(out, fits.size(), fits.data(), 1, 34), 255u);
  const Bytes tooMany(124, 0xBB);
  EXPECT_EQ(EncodeFrame(out, tooMany.size(), tooMany.data(), 1, 34), 0u);
  // 255 plain bytes need 4 + 1 + 255 + 4 = 264 bytes, which is too many.
  const Bytes plain(255, 0x01);
  EXPECT_EQ(EncodeFrame(out, plain.size(), plain.data(), 1, 34), 0u);
  const Bytes largest(247, 0x01);  // 4 + 1 + 247 + 4 = 256
  EXPECT_EQ(EncodeFrame(out, largest.size(), largest.data(), 1, 34), 256u);
  // A length of 256 is refused even though only the first 247 bytes could be read.
  EXPECT_EQ(EncodeFrame(out, 256, largest.data(), 1, 34), 0u);
}

}  // namespace
}  // namespace velmora
