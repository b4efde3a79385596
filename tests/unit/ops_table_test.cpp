/*
 * Table tests for the drive operations in kOps, each run over a fake link that writes frames and
 * plays back scripted replies. Each OpCase names one call, the drive id, command and request
 * payload it must send, its wait in units, the error rule for a lost reply, a reply payload, and
 * the text its out-parameters must then print. The parameterized Operations fixture runs each case
 * through a good reply, silence, bad CRCs, a refusal and a short reply. It decodes the written
 * frame with ReplyDecoder and compares the frame's id, command and payload. OperationWire then
 * checks raw line bytes: the doubling of 0xBB, the one-to-ten word limit of flash blocks, and the
 * length byte of the largest block.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "core/drive/DriveOps.h"
#include "core/link/Link.h"
#include "core/link/ReplyDecoder.h"
#include "tests/common/OpsOut.h"
#include "tests/unit/link_fake_port.h"

namespace velmora {
namespace {

using fake::Bytes;
using fake::ReplyFrame;
using fake::WithBadCrc;

// Out-parameters start at these values so that "untouched" is visible.
constexpr std::int32_t kS32 = -7777;
constexpr std::uint32_t kU32 = 0xDEADu;
constexpr std::uint8_t kU8 = 0xAB;

// The unary + turns std::uint8_t into an int, so bytes print as numbers rather than characters.
// Each value is followed by a space, which is why every expected text ends with one.
template <typename... T>
std::string Fmt(const T&... values) {
  std::ostringstream os;
  ((os << +values << ' '), ...);
  return os.str();
}

// Two lowercase hex digits per byte, with no separators; b holds the two digits and the
// terminator.
std::string Hex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Byte i is 0xA0 + i, so each byte differs and a shifted or reordered copy shows. Byte 27 is the
// value the line doubles.
Bytes ItemBytes() {
  Bytes item(kPosTableItemSize);
  for (std::size_t i = 0; i < item.size(); ++i) item[i] = static_cast<std::uint8_t>(0xA0 + i);
  return item;  // holds 0xBB at 27
}

// a is taken by value, so temporaries can be joined without copying into a named buffer first.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The reply's byte 0 is the status byte: the success tests script 0xE0 there, and the refusal test
// scripts 131.
struct OpCase {
  const char* name;
  // Calls the operation when `send`, then formats its out-parameters.
  std::function<int(Link& link, bool send, std::string& out)> call;
  std::uint8_t id;
  std::uint8_t command;
  Bytes request;
  // The link's recorded wait limit for the request must be twice this.
  int waitUnits;
  // When true, a lost or corrupt reply leaves LastError at 160; otherwise it leaves it at 0.
  bool errorKeeping;
  Bytes reply;  // reply payload, byte 0 included
  std::string outputs;
};

// gtest calls this to print a case by its name instead of by the bytes of its std::function.
void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name; }

// For operations without out-parameters. When not sending it returns 1 without touching the link,
// and out is always left empty.
#define NO_OUT(expr) [](Link& link, bool send, std::string& out) { out.clear(); return send ? (expr) : 1; }

// Each lambda formats its out-parameters even when not sending; that gives the "untouched" text
// the failure tests compare against. Integer arguments appear in the requests least significant
// byte first, as 0x1234 becoming 0x34, 0x12 shows.
const OpCase kOps[] = {
    {"GetSlaveInfo",
     [](Link& link, bool send, std::string& out) {
       // Every output starts at a marker value, so a field the reply did not fill shows up in the
       // text.
       std::int32_t t = kS32, m = kS32, s1 = kS32, s2 = kS32, mo = kS32;
       const int r = send ? Darvix_GetSlaveInfo(link, 3, t, m, s1, s2, mo) : 1;
       out = Fmt(t, m, s1, s2, mo);
       return r;
     },
     3, 18, {}, 500, true, {0xE0, 1, 2, 0, 5, 7}, "1 2 0 5 7 "},
    {"GetParameterAllFF",
     [](Link& link, bool send, std::string& out) {
       std::int32_t v = kS32;
       // Four 0xFF bytes must print as -1, so the value is read as a signed 32-bit number.
       const int r = send ? Darvix_GetParameter(link, 1, 5, v) : 1;
       out = Fmt(v);
       return r;
     },
     1, 16, {0x05}, 300, true, {0xE0, 0xFF, 0xFF, 0xFF, 0xFF}, "-1 "},
    {"SetParameterStuffed", NO_OUT(Darvix_SetParameter(link, 1, 5, 443)), 1, 32,
     {0x05, 0xBB, 0x01, 0x00, 0x00}, 500, true, {0xE0}, ""},
    {"SetParameterNegative", NO_OUT(Darvix_SetParameter(link, 1, 0, -1)), 1, 32,
     {0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 500, true, {0xE0}, ""},
    {"SaveAllParameters", NO_OUT(Darvix_SaveAllParameters(link, 2)), 2, 4, {}, 2000, false, {0xE0}, ""},
    {"GetIOAssignMap",
     [](Link& link, bool send, std::string& out) {
       std::int32_t logic = kS32;
       std::uint8_t level = kU8;
       // level is a single byte, printed as a number through Fmt's unary +.
       const int r = send ? Darvix_GetIOAssignMap(link, 1, 3, logic, level) : 1;
       out = Fmt(logic, level);
       return r;
     },
     1, 17, {0x03}, 500, true, {0xE0, 0x34, 0x92, 0x01}, "37428 1 "},
    {"SetIOAssignMap", NO_OUT(Darvix_SetIOAssignMap(link, 1, 3, 0x1234, 1)), 1, 33,
     {0x03, 0x34, 0x12, 0x01}, 500, true, {0xE0}, ""},
    {"GetIO",
     [](Link& link, bool send, std::string& out) {
       std::uint32_t in = kU32, outs = kU32;
       std::int32_t status = kS32;
       const int r = send ? Darvix_GetIO(link, 1, in, outs, status) : 1;
       out = Fmt(in, outs, status);
       return r;
     },
     1, 26, {}, 500, false, {0xE0, 1, 2, 3, 4, 5, 6, 7, 0x88, 0xF2}, "67305985 2282161669 242 "},
    {"SetIOOutput", NO_OUT(Darvix_SetIOOutput(link, 1, 15, 1)), 1, 27, {0x0F, 0x01}, 500, false, {0xE0}, ""},
    {"ServoEnable", NO_OUT(Darvix_ServoEnable(link, 1, 1)), 1, 65, {0x01}, 300, true, {0xE0}, ""},
    {"ServoAlarmReset", NO_OUT(Darvix_ServoAlarmReset(link, 4)), 4, 3, {}, 500, true, {0xE0}, ""},
    {"ClearPosition", NO_OUT(Darvix_ClearPosition(link, 4)), 4, 64, {}, 500, true, {0xE0}, ""},
    {"MoveOriginSingleAxis", NO_OUT(Darvix_MoveOriginSingleAxis(link, 4)), 4, 48, {}, 500, true, {0xE0}, ""},
    {"MoveSingleAxisAbsPos", NO_OUT(Darvix_MoveSingleAxisAbsPos(link, 1, -1000, 5000)), 1, 49,
     {0x18, 0xFC, 0xFF, 0xFF, 0x88, 0x13, 0x00, 0x00, 0x01}, 500, true, {0xE0}, ""},
    {"MoveSingleAxisIncPos", NO_OUT(Darvix_MoveSingleAxisIncPos(link, 1, 1000, -5000)), 1, 50,
     {0xE8, 0x03, 0x00, 0x00, 0x78, 0xEC, 0xFF, 0xFF}, 500, true, {0xE0}, ""},
    {"MoveVelocity", NO_OUT(Darvix_MoveVelocity(link, 2, 1, 30000)), 2, 51,
     {0x01, 0x30, 0x75, 0x00, 0x00}, 500, true, {0xE0}, ""},
    {"SlowStop", NO_OUT(Darvix_SlowStop(link, 4)), 4, 66, {}, 500, true, {0xE0}, ""},
    {"QuickStop", NO_OUT(Darvix_QuickStop(link, 4)), 4, 67, {}, 500, true, {0xE0}, ""},
    {"GetAllStatus",
     [](Link& link, bool send, std::string& out) {
       std::int32_t first = kS32, second = kS32, cmdPos = kS32, actPos = kS32, err = kS32,
                    vel = kS32, alarm = kS32;
       std::uint32_t axis = kU32, item = kU32;
       // All nine outputs come from one reply payload; axis and item are unsigned, so they print
       // without a sign.
       const int r = send ? Darvix_GetAllStatus(link, 1, first, second, axis, cmdPos, actPos, err, vel,
                                                item, alarm)
                          : 1;
       out = Fmt(first, second, axis, cmdPos, actPos, err, vel, item, alarm);
       return r;
     },
     1, 25, {0xFF}, 500, true,
     {0xE0, 0x01, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0x08, 0x80, 0xE8, 0x03, 0, 0,
      0x18, 0xFC, 0xFF, 0xFF, 0x05, 0, 0, 0, 0x30, 0x75, 0, 0, 0xFF, 0xFF, 0x90},
     "1 -2 2148007936 1000 -1000 5 30000 65535 144 "},
    {"SetLinearMoveTimesLow16", NO_OUT(Darvix_SetLinearMove(link, 1, -100, 2000, 300, 0x12345, 70000)), 1,
     147, {0x9C, 0xFF, 0xFF, 0xFF, 0xD0, 0x07, 0, 0, 0x2C, 0x01, 0, 0, 0x45, 0x23, 0x70, 0x11}, 500,
     true, {0xE0}, ""},
    {"StartLinearMove", NO_OUT(Darvix_StartLinearMove(link, 5)), 5, 151, {}, 500, true, {0xE0}, ""},
    {"StopLinearMove", NO_OUT(Darvix_StopLinearMove(link, 5)), 5, 152, {}, 500, true, {0xE0}, ""},
    {"GetPosTableMap",
     [](Link& link, bool send, std::string& out) {
       // Flags are filled with the marker first, so any flag left neither 0 nor 1 prints with a
       // "?". The expected "0 2 255 " comes from bits read least significant first: bits 0 and 2
       // of the first bitmap byte, and the top bit of its thirty-second byte.
       std::uint8_t flags[kPosTableItems];
       std::fill(std::begin(flags), std::end(flags), kU8);
       const int r = send ? Darvix_GetPosTableMap(link, 1, flags) : 1;
       out.clear();
       for (std::size_t i = 0; i < kPosTableItems; ++i)
         if (flags[i] != 0) out += Fmt(i) + (flags[i] == 1 ? "" : "? ");
       return r;
     },
     1, 28, {}, 3000, true, Concat({0xE0, 0x05}, Concat(Bytes(30, 0), {0x80})), "0 2 255 "},
    {"GetPosTableItem",
     [](Link& link, bool send, std::string& out) {
       // One byte larger than an item, so the trailing "ab" in the expected text shows the call
       // writes no further than kPosTableItemSize bytes.
       std::uint8_t item[kPosTableItemSize + 1];
       std::fill(std::begin(item), std::end(item), kU8);
       const int r = send ? Darvix_GetPosTableItem(link, 1, 187, item) : 1;
       out = Hex(item, sizeof item);
       return r;
     },
     1, 19, {0xBB, 0x00}, 3000, true, Concat({0xE0}, ItemBytes()),
     Hex(ItemBytes().data(), kPosTableItemSize) + "ab"},
    {"SetPosTableItem",
     [](Link& link, bool send, std::string& out) {
       out.clear();
       // Item number 0x102 goes out as 0x02, 0x01 ahead of the item's bytes.
       return send ? Darvix_SetPosTableItem(link, 1, 0x102, ItemBytes().data()) : 1;
     },
     1, 34, Concat({0x02, 0x01}, ItemBytes()), 2000, true, {0xE0}, ""},
    {"RunPosTableItem", NO_OUT(Darvix_RunPosTableItem(link, 3, 10, 1)), 3, 68, {0x0A, 0x00, 0x01}, 500,
     true, {0xE0}, ""},
    {"BootModeCheck",
     [](Link& link, bool send, std::string& out) {
       std::int32_t major = kS32, minor = kS32;
       // major prints 255, so the reply byte is read without sign extension.
       const int r = send ? Darvix_BootModeCheck(link, 9, major, minor) : 1;
       out = Fmt(major, minor);
       return r;
     },
     9, 100, {}, 3000, false, {0xE0, 0xFF, 0x07}, "255 7 "},
    {"EraseFlash", NO_OUT(Darvix_EraseFlash(link, 9)), 9, 97, {}, 2000, false, {0xE0}, ""},
    {"WriteFlashBlock",
     [](Link& link, bool send, std::string& out) {
       const std::uint32_t words[] = {0x11223344, 0xBB};
       out.clear();
       return send ? Darvix_WriteFlashBlock(link, 9, words, 2) : 1;
     },
     9, 98, {0x02, 0x44, 0x33, 0x22, 0x11, 0xBB, 0, 0, 0, 0, 0, 0, 0}, 1000, false, {0xE0}, ""},
    {"GetFlashChecksum",
     [](Link& link, bool send, std::string& out) {
       std::uint32_t sum = kU32;
       // Both arguments go into the request in argument order, each as four bytes with the least
       // significant first.
       const int r = send ? Darvix_GetFlashChecksum(link, 9, 25, 0xCAFEBABE, sum) : 1;
       out = Fmt(sum);
       return r;
     },
     9, 99, {0x19, 0, 0, 0, 0xBE, 0xBA, 0xFE, 0xCA}, 1000, false, {0xE0, 0xEF, 0xBE, 0xAD, 0xDE},
     "3735928559 "},
    {"QubixBootModeCheck",
     [](Link& link, bool send, std::string& out) {
       std::int32_t major = kS32, minor = kS32;
       // The Qubix calls take no drive id; their frames carry id 0.
       const int r = send ? Qubix_BootModeCheck(link, major, minor) : 1;
       out = Fmt(major, minor);
       return r;
     },
     0, 84, {}, 1000, false, {0xE0, 0x01, 0x02}, "1 2 "},
    {"QubixEraseFlash", NO_OUT(Qubix_EraseFlash(link)), 0, 81, {}, 6000, false, {0xE0}, ""},
    {"QubixWriteFlashBlock",
     [](Link& link, bool send, std::string& out) {
       const std::uint32_t words[] = {1, 2, 0xBB000003};
       out.clear();
       // The address goes out as four bytes, then the word count, then the words.
       return send ? Qubix_WriteFlashBlock(link, 0x28, words, 3) : 1;
     },
     0, 82, {0x28, 0, 0, 0, 0x03, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0xBB}, 1000, false, {0xE0}, ""},
    {"QubixGetFlashChecksum",
     [](Link& link, bool send, std::string& out) {
       std::uint32_t sum = kU32;
       const int r = send ? Qubix_GetFlashChecksum(link, 25, sum) : 1;
       out = Fmt(sum);
       return r;
     },
     0, 83, {0x19, 0, 0, 0}, 1000, false, {0xE0, 0x01, 0x00, 0x00, 0x80}, "2147483649 "},
};
#undef NO_OUT

// FakeLinkTest supplies link and line; line plays back scripted reply frames and records each
// frame written.
class Operations : public fake::FakeLinkTest, public ::testing::WithParamInterface<OpCase> {
 protected:
  // Decodes the one request the operation wrote.
  void ExpectRequest(const OpCase& c) {
    const auto written = line->Written();
    ASSERT_FALSE(written.empty());
    ReplyDecoder decoder;
    int frames = 0;
    for (std::uint8_t b : written.back())
      frames += decoder.Feed(b) == ReplyDecoder::Event::FrameEnd ? 1 : 0;
    ASSERT_EQ(frames, 1);
    EXPECT_TRUE(decoder.CrcGood());
    EXPECT_EQ(decoder.DriveId(), c.id);
    EXPECT_EQ(decoder.Command(), c.command);
    EXPECT_EQ(Bytes(decoder.Payload(), decoder.Payload() + decoder.PayloadLength()), c.request);
  }
};

TEST_P(Operations, SendsPayloadAndParsesReply) {
  const OpCase& c = GetParam();
  line->Script({ReplyFrame(c.reply, c.id, c.command)});
  std::string out;
  // 1 is the success result, and out must now hold the parsed reply.
  EXPECT_EQ(c.call(link, true, out), 1);
  EXPECT_EQ(out, c.outputs);
  ExpectRequest(c);
  // SaveAllParameters, for example, has 2000 units and so must record a limit of 4000.
  EXPECT_EQ(link.TxHistory()[0].waitLimit, static_cast<std::uint32_t>(2 * c.waitUnits));
  EXPECT_EQ(link.TxHistory()[0].result, 2u);
}

TEST_P(Operations, FailuresLeaveOutputsAndApplyTheErrorRule) {
  const OpCase& c = GetParam();
  std::string untouched;
  // The call without sending records the marker outputs as the untouched text.
  c.call(link, false, untouched);
  ShortWaits();

  std::string out;
  // With no script entry the drive stays silent: the call returns 0 after writing one frame and
  // sending it no second time.
  EXPECT_EQ(c.call(link, true, out), 0);  // silence
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(line->Written().size(), 1u);
  EXPECT_EQ(link.LastError(), c.errorKeeping ? 160 : 0);

  // Clears LastError to 0 while keeping the reply id, status and history, so the next check sees
  // only what the bad-CRC call sets.
  link.SetErrorState(0, link.ReplyId(), link.ReplyStatus(), link.TxHistory());
  const Bytes bad = WithBadCrc(ReplyFrame(c.reply, c.id, c.command));
  // Two corrupt frames answer one send and one resend. The written count goes from 1 to 3, the
  // call returns -1, and the outputs stay untouched.
  line->Script({bad, bad});
  EXPECT_EQ(c.call(link, true, out), -1);
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(line->Written().size(), 3u);
  ExpectRequest(c);
  EXPECT_EQ(link.LastError(), c.errorKeeping ? 160 : 0);
}

TEST_P(Operations, RefusedOrShortReplyYieldsNoData) {
  const OpCase& c = GetParam();
  std::string untouched;
  c.call(link, false, untouched);
  std::string out;
  // A payload that is only status 131 makes the call return kDriveRefused. The status is kept for
  // ReplyStatus, and LastError stays 0.
  line->Script({ReplyFrame({131}, c.id, c.command)});
  EXPECT_EQ(c.call(link, true, out), kDriveRefused);
  EXPECT_EQ(link.ReplyStatus(), 131);
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(link.LastError(), 0) << "a refusal is not a lost reply";

  // A reply without the bytes the operation reads is not read as zeros.
  if (c.reply.size() > 1) {
    // Dropping the reply's last byte must make the call return 0 and leave every output untouched.
    line->Script({ReplyFrame(Bytes(c.reply.begin(), c.reply.end() - 1), c.id, c.command)});
    EXPECT_EQ(c.call(link, true, out), 0);
    EXPECT_EQ(out, untouched);
  }
}

// Case names become the test names, so they contain no spaces.
INSTANTIATE_TEST_SUITE_P(Drive, Operations, ::testing::ValuesIn(kOps),
                         [](const auto& info) { return std::string(info.param.name); });

class OperationWire : public fake::FakeLinkTest {};

TEST_F(OperationWire, StuffedBytesAreDoubledOnTheLine) {
  // No script is set, so both calls go unanswered and only their written bytes are checked.
  ShortWaits();
  std::uint8_t item[kPosTableItemSize];
  Darvix_GetPosTableItem(link, 1, 187, item);
  Darvix_SetParameter(link, 1, 5, 443);
  const auto written = line->Written();
  ASSERT_EQ(written.size(), 2u);
  // Byte 4 holds the payload length counted before doubling, 2 here and 5 in the next frame. Item
  // 187 and value 443 each put one 0xBB into the payload, and that byte appears twice on the line.
  EXPECT_EQ(Bytes(written[0].begin() + 4, written[0].begin() + 8), (Bytes{0x02, 0xBB, 0xBB, 0x00}));
  EXPECT_EQ(Bytes(written[1].begin() + 4, written[1].begin() + 11),
            (Bytes{0x05, 0x05, 0xBB, 0xBB, 0x01, 0x00, 0x00}));
}

// Counts of 0 or 11 and a null word pointer are refused before anything is written, and the call
// returns 0.
TEST_F(OperationWire, FlashBlockOutsideOneToTenWordsIsNotSent) {
  const std::uint32_t words[11] = {};
  EXPECT_EQ(Darvix_WriteFlashBlock(link, 1, words, 0), 0);
  EXPECT_EQ(Darvix_WriteFlashBlock(link, 1, words, 11), 0);
  EXPECT_EQ(Qubix_WriteFlashBlock(link, 0, words, 11), 0);
  EXPECT_EQ(Qubix_WriteFlashBlock(link, 0, nullptr, 1), 0);
  EXPECT_TRUE(line->Written().empty());
}

TEST_F(OperationWire, LargestFlashBlockFits) {
  const std::uint32_t words[10] = {0xBBBBBBBB, 0xBBBBBBBB, 0xBBBBBBBB, 0xBBBBBBBB, 0xBBBBBBBB,
                                   0xBBBBBBBB, 0xBBBBBBBB, 0xBBBBBBBB, 0xBBBBBBBB, 0xBBBBBBBB};
  line->Script({ReplyFrame({0xE0}, 0, 82)});
  EXPECT_EQ(Qubix_WriteFlashBlock(link, 0xBBBBBBBB, words, 10), 1);
  // The address, four bytes, plus the count byte and ten words of four bytes make 45. The length
  // byte counts these bytes before the 0xBB doubling.
  EXPECT_EQ(line->Written()[0][4], 45);
}

}  // namespace
}  // namespace velmora
