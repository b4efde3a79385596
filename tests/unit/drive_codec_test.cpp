// The request and reply bytes of every drive command, without a line.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/drive/DriveCodec.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What a decoder made of a reply, as text: "refused 131", "too short" or the value's fields.
using DecodeText = std::function<std::string(const Bytes& reply)>;

// Fmt writes each value followed by one space, so Fmt(1, 2) gives "1 2 " with a trailing blank.
// The unary plus promotes char-sized fields to int, so a byte prints as a number and not as a
// character.
template <typename... T>
std::string Fmt(const T&... values) {
  std::ostringstream os;
  ((os << +values << ' '), ...);
  return os.str();
}

// Text wraps a decode function so that each of its three outcomes becomes one comparable string. A
// refusal shows its code and a value goes through `show`, so every case can be checked with a
// single string comparison.
template <class T, class Show>
DecodeText Text(Decoded<T> (*decode)(const std::uint8_t*, std::size_t), Show show) {
  return [decode, show](const Bytes& reply) -> std::string {
    const Decoded<T> d = decode(reply.data(), reply.size());
    switch (d.outcome) {
      case Decoded<T>::Outcome::Refused: return "refused " + std::to_string(d.refusal);
      case Decoded<T>::Outcome::TooShort: return "too short";
      case Decoded<T>::Outcome::Value: return show(d.value);
    }
    // Reached only if `outcome` holds none of the three enumerators handled above.
    return "?";
  };
}

// NoData carries no fields, so every Value outcome prints the same "ok".
const DecodeText kNoData = Text(&codec::DecodeNoData, [](NoData) { return std::string("ok"); });

Bytes Payload(const RequestPayload& p) {
  // Only the first `length` bytes of the payload were written by the encoder. Bytes past it are
  // left out so that the comparison covers exactly what would be sent.
  return Bytes(p.bytes.begin(), p.bytes.begin() + static_cast<long>(p.length));
}

PosTableItemBytes Item() {
  PosTableItemBytes item;
  // Each byte is 0xA0 + i, so all bytes differ and any shift, drop or reordering of the item shows
  // up in a comparison.
  for (std::size_t i = 0; i < item.size(); ++i) item[i] = static_cast<std::uint8_t>(0xA0 + i);
  return item;  // holds 0xBB at 27
}

Bytes ItemBytes() {
  const PosTableItemBytes item = Item();
  return Bytes(item.begin(), item.end());
}

Bytes Cat(Bytes a, const Bytes& b) {
  // `a` arrives as a copy, so appending to it leaves the caller's vector untouched.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Lower-case hex with no separators. The 4-byte buffer holds two digits plus the terminator that
// snprintf always writes.
std::string Hex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

RequestPayload FlashBlock(const std::vector<std::uint32_t>& words) {
  RequestPayload p;
  // On refusal the failure is recorded but `p` is still returned, so the case's byte comparison
  // also reports. The payload is a count byte, the words little-endian, then four zero bytes:
  // {0x11223344, 0xBB} gives 02, 44 33 22 11, BB 00 00 00, 00 00 00 00, which is 13 bytes.
  EXPECT_TRUE(codec::EncodeWriteFlashBlock(words.data(), static_cast<int>(words.size()), p));
  return p;
}

RequestPayload QubixFlashBlock(std::uint32_t address, const std::vector<std::uint32_t>& words) {
  RequestPayload p;
  // The Qubix layout puts the 4-byte little-endian address first, then a count byte, then the
  // words with no filler. Address 0x28 with three words gives 4 + 1 + 12 = 17 bytes.
  EXPECT_TRUE(codec::EncodeQubixWriteFlashBlock(address, words.data(),
                                                static_cast<int>(words.size()), p));
  return p;
}

// One row per command: `encode` must produce `request`, and `decode` applied to `reply` must
// produce the text `value`.
struct CodecCase {
  const char* name;
  std::function<RequestPayload()> encode;
  Bytes request;
  DecodeText decode;
  Bytes reply;  // a full reply payload, byte 0 included
  std::string value;
};

// gtest calls this PrintTo to describe a failing parameter, so the case name is shown instead of a
// dump of its fields.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

const DecodeText kSlaveInfo = Text(&codec::DecodeSlaveInfo, [](const SlaveInfo& v) {
  return Fmt(v.drvInfo, v.mainVer, v.subVer1, v.subVer2, v.motor);
});
// The four reply bytes form a signed little-endian 32-bit value, so FF FF FF FF decodes to -1.
const DecodeText kParameter = Text(&codec::DecodeParameter, [](std::int32_t v) { return Fmt(v); });
const DecodeText kIoAssign =
    Text(&codec::DecodeIOAssignMap, [](const IoAssign& v) { return Fmt(v.ioLogic, v.level); });
const DecodeText kIo =
    Text(&codec::DecodeIO, [](const IoState& v) { return Fmt(v.inputs, v.outputs, v.status); });
// Worked reply from the GetAllStatus row, after status E0: 01 00 00 00 is 1, FE FF FF FF is -2, 00
// 00 08 80 is 2148007936, E8 03 00 00 is 1000, 18 FC FF FF is -1000, 05 00 00 00 is 5, and 30 75
// 00 00 is 30000. The 16-bit FF FF is 65535 and the single byte 0x90 is 144, which makes 31 data
// bytes in all.
const DecodeText kAllStatus = Text(&codec::DecodeAllStatus, [](const AllStatus& v) {
  return Fmt(v.first, v.second, v.axisStatus, v.commandPos, v.actualPos, v.posError, v.actualVel,
             v.tableItem, v.alarm);
});
// Lists the index of every nonzero flag, and a flag other than 1 gets "? " after its index so an
// unexpected value is visible. In the table map row, data byte 0x05 sets bits 0 and 2, and 0x80 in
// the 32nd data byte sets bit 31 × 8 + 7 = 255, which gives "0 2 255 ".
const DecodeText kTableMap = Text(&codec::DecodePosTableMap, [](const PosTableFlags& f) {
  std::string s;
  for (std::size_t i = 0; i < f.size(); ++i)
    if (f[i] != 0) s += Fmt(i) + (f[i] == 1 ? "" : "? ");
  return s;
});
const DecodeText kTableItem = Text(&codec::DecodePosTableItem, [](const PosTableItemBytes& b) {
  return Hex(b.data(), b.size());
});
const DecodeText kBoot =
    Text(&codec::DecodeBootVersion, [](const BootVersion& v) { return Fmt(v.major, v.minor); });
// Checksums decode as unsigned little-endian 32-bit values. The Qubix reply 01 00 00 80 therefore
// reads 2147483649, not a negative number.
const DecodeText kChecksum =
    Text(&codec::DecodeChecksum, [](std::uint32_t v) { return Fmt(v); });

// Worked requests: SetParameter(5, 443) sends index 05 then 443 = 0x1BB as BB 01 00 00.
// MoveSingleAxisAbsPos(-1000, 5000) sends 18 FC FF FF, 88 13 00 00, then 01. SetLinearMove keeps
// only the low 16 bits of its last two values, so 0x12345 becomes 45 23 and 70000 = 0x11170
// becomes 70 11. Table item numbers are 16-bit: 187 gives BB 00.
const CodecCase kCases[] = {
    {"GetSlaveInfo", codec::EncodeNone, {}, kSlaveInfo, {0xE0, 1, 2, 0, 5, 7}, "1 2 0 5 7 "},
    {"GetParameterAllFF", [] { return codec::EncodeGetParameter(5); }, {0x05}, kParameter,
     {0xE0, 0xFF, 0xFF, 0xFF, 0xFF}, "-1 "},
    {"SetParameterWithStartByte", [] { return codec::EncodeSetParameter(5, 443); },
     {0x05, 0xBB, 0x01, 0x00, 0x00}, kNoData, {0xE0}, "ok"},
    {"SetParameterNegative", [] { return codec::EncodeSetParameter(0, -1); },
     {0x00, 0xFF, 0xFF, 0xFF, 0xFF}, kNoData, {0xE0}, "ok"},
    {"SaveAllParameters", codec::EncodeNone, {}, kNoData, {0xE0}, "ok"},
    {"GetIOAssignMap", [] { return codec::EncodeGetIOAssignMap(3); }, {0x03}, kIoAssign,
     {0xE0, 0x34, 0x92, 0x01}, "37428 1 "},
    {"SetIOAssignMap", [] { return codec::EncodeSetIOAssignMap(3, 0x1234, 1); },
     {0x03, 0x34, 0x12, 0x01}, kNoData, {0xE0}, "ok"},
    {"GetIO", codec::EncodeNone, {}, kIo, {0xE0, 1, 2, 3, 4, 5, 6, 7, 0x88, 0xF2},
     "67305985 2282161669 242 "},
    {"SetIOOutput", [] { return codec::EncodeSetIOOutput(15, 1); }, {0x0F, 0x01}, kNoData, {0xE0},
     "ok"},
    {"ServoEnable", [] { return codec::EncodeServoEnable(1); }, {0x01}, kNoData, {0xE0}, "ok"},
    {"MoveSingleAxisAbsPos", [] { return codec::EncodeMoveSingleAxisAbsPos(-1000, 5000); },
     {0x18, 0xFC, 0xFF, 0xFF, 0x88, 0x13, 0x00, 0x00, 0x01}, kNoData, {0xE0}, "ok"},
    {"MoveSingleAxisIncPos", [] { return codec::EncodeMoveSingleAxisIncPos(1000, -5000); },
     {0xE8, 0x03, 0x00, 0x00, 0x78, 0xEC, 0xFF, 0xFF}, kNoData, {0xE0}, "ok"},
    {"MoveVelocity", [] { return codec::EncodeMoveVelocity(1, 30000); },
     {0x01, 0x30, 0x75, 0x00, 0x00}, kNoData, {0xE0}, "ok"},
    {"GetAllStatus", codec::EncodeGetAllStatus, {0xFF}, kAllStatus,
     {0xE0, 0x01, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0x08, 0x80, 0xE8, 0x03, 0, 0,
      0x18, 0xFC, 0xFF, 0xFF, 0x05, 0, 0, 0, 0x30, 0x75, 0, 0, 0xFF, 0xFF, 0x90},
     "1 -2 2148007936 1000 -1000 5 30000 65535 144 "},
    {"SetLinearMoveTimesLow16",
     [] { return codec::EncodeSetLinearMove(-100, 2000, 300, 0x12345, 70000); },
     {0x9C, 0xFF, 0xFF, 0xFF, 0xD0, 0x07, 0, 0, 0x2C, 0x01, 0, 0, 0x45, 0x23, 0x70, 0x11},
     kNoData, {0xE0}, "ok"},
    {"GetPosTableMapBitsFromItemZero", codec::EncodeNone, {}, kTableMap,
     Cat({0xE0, 0x05}, Cat(Bytes(30, 0), {0x80})), "0 2 255 "},
    {"GetPosTableItem", [] { return codec::EncodeGetPosTableItem(187); }, {0xBB, 0x00},
     kTableItem, Cat({0xE0}, ItemBytes()),
     Hex(ItemBytes().data(), kPosTableItemSize)},
    {"SetPosTableItem", [] { return codec::EncodeSetPosTableItem(0x102, Item()); },
     Cat({0x02, 0x01}, ItemBytes()), kNoData, {0xE0}, "ok"},
    {"RunPosTableItem", [] { return codec::EncodeRunPosTableItem(10, 1); }, {0x0A, 0x00, 0x01},
     kNoData, {0xE0}, "ok"},
    {"BootModeCheck", codec::EncodeNone, {}, kBoot, {0xE0, 0xFF, 0x07}, "255 7 "},
    {"WriteFlashBlockWithFiller", [] { return FlashBlock({0x11223344, 0xBB}); },
     {0x02, 0x44, 0x33, 0x22, 0x11, 0xBB, 0, 0, 0, 0, 0, 0, 0}, kNoData, {0xE0}, "ok"},
    {"GetFlashChecksum", [] { return codec::EncodeGetFlashChecksum(25, 0xCAFEBABE); },
     {0x19, 0, 0, 0, 0xBE, 0xBA, 0xFE, 0xCA}, kChecksum, {0xE0, 0xEF, 0xBE, 0xAD, 0xDE},
     "3735928559 "},
    {"EraseFlash", codec::EncodeNone, {}, kNoData, {0xE0}, "ok"},
    {"ServoAlarmReset", codec::EncodeNone, {}, kNoData, {0xE0}, "ok"},
    {"ClearPosition", codec::EncodeNone, {}, kNoData, {0xE0}, "ok"},
    {"MoveOriginSingleAxis", codec::EncodeNone, {}, kNoData, {0xE0}, "ok"},
    {"SlowStop", codec::EncodeNone, {}, kNoData, {0xE0}, "ok"},
    {"QuickStop", codec::EncodeNone, {}, kNoData, {0xE0}, "ok"},
    {"StartLinearMove", codec::EncodeNone, {}, kNoData, {0xE0}, "ok"},
    {"StopLinearMove", codec::EncodeNone, {}, kNoData, {0xE0}, "ok"},
    {"QubixBootModeCheck", codec::EncodeNone, {}, kBoot, {0xE0, 0x01, 0x02}, "1 2 "},
    {"QubixEraseFlash", codec::EncodeNone, {}, kNoData, {0xE0}, "ok"},
    {"QubixWriteFlashBlock", [] { return QubixFlashBlock(0x28, {1, 2, 0xBB000003}); },
     {0x28, 0, 0, 0, 0x03, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0xBB}, kNoData, {0xE0}, "ok"},
    {"QubixGetFlashChecksum", [] { return codec::EncodeQubixGetFlashChecksum(25); },
     {0x19, 0, 0, 0}, kChecksum, {0xE0, 0x01, 0x00, 0x00, 0x80}, "2147483649 "},
};

// Each TEST_P below runs once for every row of kCases.
class Codec : public ::testing::TestWithParam<CodecCase> {};

TEST_P(Codec, EncodesTheRequestAndDecodesTheReply) {
  const CodecCase& c = GetParam();
  EXPECT_EQ(Payload(c.encode()), c.request);
  // Every success reply in the table starts with status 0xE0, which `reply` includes as byte 0.
  EXPECT_EQ(c.decode(c.reply), c.value);
}

TEST_P(Codec, ARefusalCodeWinsOverEverythingElse) {
  const CodecCase& c = GetParam();
  // A single byte of 131 is refused even for commands whose value needs more bytes. This shows the
  // refusal is checked before the length.
  EXPECT_EQ(c.decode({131}), "refused 131");
  Bytes refused = c.reply;
  // Overwriting byte 0 of a full-length reply shows that codes 137 and 128 are refused whatever
  // follows. Every row's reply has at least one byte, so index 0 exists.
  refused[0] = 137;
  EXPECT_EQ(c.decode(refused), "refused 137");
  refused[0] = 128;
  EXPECT_EQ(c.decode(refused), "refused 128");
}

TEST_P(Codec, AReplyShortOfOneByteIsTooShort) {
  const CodecCase& c = GetParam();
  // A reply of at most one byte means the decoder reads no data, so even an empty reply gives the
  // row's value.
  if (c.reply.size() <= 1) {
    // Nothing is read: a reply of any length answers.
    EXPECT_EQ(c.decode({}), c.value);
    return;
  }
  // Dropping the last byte of a reply that carries data must give too short, so each decoder
  // checks the full length it needs.
  EXPECT_EQ(c.decode(Bytes(c.reply.begin(), c.reply.end() - 1)), "too short");
  EXPECT_EQ(c.decode({}), "too short");
  // A status byte that is no refusal code is no refusal: the length still decides.
  Bytes other = c.reply;
  // Code 138 is not among the codes refused above, so a full-length reply with it still decodes to
  // the value.
  other[0] = 138;
  EXPECT_EQ(c.decode(other), c.value);
}

// The generator names each instance after the row's `name`, so names must stay unique and made
// only of letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Drive, Codec, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodecFlashBlocks, OneToTenWordsOnly) {
  const std::uint32_t words[11] = {};
  RequestPayload p;
  // Word counts of 0 and 11 and a null word pointer are each refused by the encoder.
  EXPECT_FALSE(codec::EncodeWriteFlashBlock(words, 0, p));
  EXPECT_FALSE(codec::EncodeWriteFlashBlock(words, 11, p));
  EXPECT_FALSE(codec::EncodeWriteFlashBlock(nullptr, 1, p));
  EXPECT_FALSE(codec::EncodeQubixWriteFlashBlock(0, words, 11, p));
  EXPECT_FALSE(codec::EncodeQubixWriteFlashBlock(0, nullptr, 1, p));
  // After the five refused calls the payload's length is still 0.
  EXPECT_EQ(p.length, 0u);
  ASSERT_TRUE(codec::EncodeWriteFlashBlock(words, 10, p));
  // 1 count byte + 10 × 4 word bytes + 4 filler bytes = 45.
  EXPECT_EQ(p.length, 45u);
  ASSERT_TRUE(codec::EncodeQubixWriteFlashBlock(0, words, 10, p));
  // 4 address bytes + 1 count byte + 10 × 4 word bytes = 45, the same total as the plain block.
  EXPECT_EQ(p.length, 45u);
}

TEST(CodecReplies, EmptyOrMissingReplyOfAnOperationWithoutData) {
  EXPECT_EQ(kNoData({}), "ok");
  // A status of 0x00 is no refusal, and the extra byte after it is ignored.
  EXPECT_EQ(kNoData({0x00, 0x01}), "ok");
  // With a null pointer the decoder reports TooShort, even though the size passed is 5.
  EXPECT_EQ(codec::DecodeParameter(nullptr, 5).outcome, Decoded<std::int32_t>::Outcome::TooShort);
}

}  // namespace
}  // namespace velmora
