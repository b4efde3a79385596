/*
 * Checks the reply decoder, which is fed one byte at a time and returns an event for each byte. On
 * FrameEnd, the CRC verdict, drive ID, command, payload, both CRC values and the first raw bytes
 * can be read. The cases cover noise before a start byte, un-stuffing of doubled 0xBB bytes in the
 * length and payload, a bad CRC that still ends its frame, frames back to back, start and end
 * bytes that are not checked, and frames that are unfinished, too large or the largest that fits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/link/Crc16.h"
#include "core/link/FrameCodec.h"
#include "core/link/ReplyDecoder.h"
#include "tests/common/Frames.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds frames with the shared test helper, using ID 1 and command 18 unless told otherwise.
Bytes Frame(const Bytes& payload, std::uint8_t id = 1, std::uint8_t command = 18) {
  return test::ReplyFrame(payload, id, command);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Repeat(std::size_t n, std::uint8_t b) { return Bytes(n, b); }

struct DecodedFrame {
  bool crcGood;
  std::uint8_t id;
  Bytes payload;
};

struct DecoderCase {
  const char* name;
  Bytes input;
  std::vector<DecodedFrame> expected;
};

void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.name; }

class ReplyDecoderCases : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(ReplyDecoderCases, DecodesFrames) {
  const DecoderCase& c = GetParam();
  ReplyDecoder decoder;
  std::vector<DecodedFrame> got;
  for (std::uint8_t b : c.input) {
    // Only FrameEnd events are kept, and the payload is copied at that event, before the next byte
    // is fed.
    if (decoder.Feed(b) != ReplyDecoder::Event::FrameEnd) continue;
    got.push_back({decoder.CrcGood(), decoder.DriveId(),
                   Bytes(decoder.Payload(), decoder.Payload() + decoder.PayloadLength())});
  }
  ASSERT_EQ(got.size(), c.expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].crcGood, c.expected[i].crcGood);
    EXPECT_EQ(got[i].id, c.expected[i].id);
    EXPECT_EQ(got[i].payload, c.expected[i].payload);
  }
  // After a complete frame the decoder waits for the next start byte.
  if (!c.expected.empty()) {
    EXPECT_FALSE(decoder.InFrame());
  }
}

// A length of 0xBB (sent twice) with a payload that begins with three 0xBB (sent as six).
Bytes LongStuffed() {
  Bytes p = Repeat(3, 0xBB);
  // resize keeps the three leading 0xBB bytes and fills the rest up to 187 bytes with 0x42.
  p.resize(0xBB, 0x42);
  return p;
}

// The same frame as EncodeFrame would build, but with odd start and end markers.
Bytes OddMarkers() {
  Bytes f = Frame({0x00, 0x07}, 4, 16);
  // Index 1 is the second start byte. The CRC is taken from the ID onward, so changing it leaves
  // the CRC good.
  f[1] = 0x00;
  f[f.size() - 2] = 0x12;
  f[f.size() - 1] = 0x34;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Link, ReplyDecoderCases,
    ::testing::Values(
        DecoderCase{"EmptyPayload", Frame({}), {{true, 1, {}}}},
        DecoderCase{"NoiseBeforeStart", Cat({{0x00, 0x12, 0xEE, 0xCC}, Frame({0x00, 0x01}, 3)}),
                    {{true, 3, {0x00, 0x01}}}},
        DecoderCase{"LengthBBAndLeadingPairs", Frame(LongStuffed(), 2), {{true, 2, LongStuffed()}}},
        DecoderCase{"FourBBBytesAreTwoDataBytes", Frame({0x00, 0xBB, 0xBB, 0x05}),
                    {{true, 1, {0x00, 0xBB, 0xBB, 0x05}}}},
        DecoderCase{"LastPayloadByteBB", Frame({0x00, 0x01, 0xBB}), {{true, 1, {0x00, 0x01, 0xBB}}}},
        DecoderCase{"BadCrcStillEndsTheFrame", test::WithBadCrc(Frame({0x00, 0x09}, 7)),
                    {{false, 7, {0x00, 0x09}}}},
        DecoderCase{"TwoFramesBackToBack", Cat({Frame({0x00, 0x01}, 1), Frame({0x00, 0x02}, 2)}),
                    {{true, 1, {0x00, 0x01}}, {true, 2, {0x00, 0x02}}}},
        DecoderCase{"MarkersAndCommandNotChecked", OddMarkers(), {{true, 4, {0x00, 0x07}}}},
        DecoderCase{"IncompleteFrameReportsNothing", Bytes{0xBB, 0xCC, 0x01, 0x12, 0x02, 0x00},
                    {}},
        // A frame that outgrows the raw buffer is dropped; the next start byte begins afresh.
        DecoderCase{"OversizedFrameAbandoned",
                    Cat({{0xBB, 0xCC, 0x01, 0x10, 0xFF}, Repeat(400, 0x11), Frame({0x00, 0x05}, 9)}),
                    {{true, 9, {0x00, 0x05}}}},
        // The largest frame that fits: 247 payload bytes, 256 bytes in all.
        DecoderCase{"LargestFittingFrame", Frame(Repeat(247, 0x01)), {{true, 1, Repeat(247, 0x01)}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyDecoder, ComputesCrcOverStuffedBytesAndKeepsRawHead) {
  const Bytes frame = Frame({0xBB, 0x01}, 6, 17);
  ReplyDecoder decoder;
  ReplyDecoder::Event last = ReplyDecoder::Event::None;
  for (std::uint8_t b : frame) last = decoder.Feed(b);
  ASSERT_EQ(last, ReplyDecoder::Event::FrameEnd);
  // Size minus 6 leaves out the two start bytes, the two CRC bytes and the two end bytes, so the
  // CRC is taken over the stuffed bytes as they came off the wire.
  const std::uint16_t wireCrc = Crc16(frame.size() - 6, frame.data() + 2);
  EXPECT_EQ(decoder.ComputedCrc(), wireCrc);
  EXPECT_EQ(decoder.ReceivedCrc(), wireCrc);
  EXPECT_EQ(decoder.PayloadLength(), 2u);
  EXPECT_EQ(decoder.Command(), 17);
  const Bytes head(decoder.Raw(), decoder.Raw() + ReplyDecoder::kRawKept);
  // The raw head is kept as received, before un-stuffing, so it ends in the first 0xBB of the
  // doubled payload byte.
  EXPECT_EQ(head, (Bytes{0xBB, 0xCC, 0x06, 0x11, 0x02, 0xBB}));
}

TEST(ReplyDecoder, ReceivedCrcIsHighByteThenLow) {
  Bytes frame = Frame({0x00});
  // On the wire the byte four from the end is taken as the low half and the next one as the high
  // half, giving 0x1234.
  frame[frame.size() - 4] = 0x34;
  frame[frame.size() - 3] = 0x12;
  ReplyDecoder decoder;
  for (std::uint8_t b : frame) decoder.Feed(b);
  EXPECT_EQ(decoder.ReceivedCrc(), 0x1234);
}

}  // namespace
}  // namespace velmora
