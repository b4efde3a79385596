/*
 * Runs Link's request/reply exchange over the scripted fake port and checks what each outcome
 * leaves behind: the return value, the reply buffer, the five-entry history, the CRC flag and the
 * kept error code. Each test scripts what the line answers to successive writes, fills the request
 * buffer, calls Exchange and reads the link's accessors and the frames written. Parameterized
 * suites go through the resend rule and the error-keeping rule row by row. The last tests pin the
 * error text built from the last frame and the history, the message table and the port-name
 * helpers.
 */
#include <gtest/gtest.h>

#include "core/link/DriveError.h"
#include "core/link/Link.h"
#include "tests/unit/link_fake_port.h"

namespace velmora {
namespace {

using fake::Bytes;
using fake::ReplyFrame;
using fake::WithBadCrc;
using fake::Cat;

class Transaction : public fake::FakeLinkTest {};

// Compares all three fields of one history entry. The recorded limit is twice the value passed to
// Exchange, so 500 is checked as 1000.
bool SameRecord(const TxRecord& r, std::uint32_t command, std::uint32_t limit,
                std::uint32_t result) {
  return r.command == command && r.waitLimit == limit && r.result == result;
}

TEST_F(Transaction, GoodReplyFillsReplyDataFromByteOne) {
  replyData[4] = 0x99;  // left over from an earlier, longer reply
  line->Script({ReplyFrame({0xAA, 0x11, 0x22, 0x33}, 7, 18)});
  request[0] = 0x05;
  // The third argument is the request length: with 1, only request[0] goes out, so the single
  // frame written carries just 0x05 under ID 7 and command 18.
  EXPECT_EQ(Exchange(7, 18, 1, 500, true), 1);
  // Payload byte 0 is the status. Bytes 1 to 3 land at replyData[1..3], and replyData[4], past
  // this reply, is cleared to 0 instead of keeping 0x99.
  EXPECT_EQ(replyData[1], 0x11);
  EXPECT_EQ(replyData[2], 0x22);
  EXPECT_EQ(replyData[3], 0x33);
  EXPECT_EQ(replyData[4], 0x00);
  EXPECT_EQ(link.ReplyId(), 7);
  EXPECT_FALSE(link.CrcError());
  EXPECT_EQ(link.LastError(), 0);
  EXPECT_EQ(link.LastFrame().payloadLength, 4u);
  ASSERT_EQ(line->Written().size(), 1u);
  EXPECT_EQ(line->Written()[0], ReplyFrame({0x05}, 7, 18));
  // A good reply is logged with marker 0, limit 1000 and result 2.
  EXPECT_TRUE(SameRecord(link.TxHistory()[0], 0, 1000, 2));
}

// One row of the resend table: the answers, the value Exchange returns, how many frames it writes
// and the history it must leave.
struct Scenario {
  const char* name;
  std::vector<Bytes> answers;  // one per request written; empty = silence
  int result;
  std::size_t requests;
  // Newest first: command and result. The history records the marker read right after the
  // write, which is 0 when the reply is already in, as it always is on the fake line.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> history;
};

// gtest prints a parameter through this overload, so a failing row shows its name instead of raw
// bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class TransactionScenarios : public fake::FakeLinkTest,
                             public ::testing::WithParamInterface<Scenario> {};

TEST_P(TransactionScenarios, ResendsOnlyAfterBadCrc) {
  const Scenario& s = GetParam();
  ShortWaits();
  // Each answer is scripted on its own and serves one write. Answers left over stay unread, as
  // kGood does in SilenceIsNotResent.
  for (const Bytes& a : s.answers) line->Script({a});
  request[0] = 0x10;
  request[1] = 0xBB;
  EXPECT_EQ(Exchange(2, 16, 2, 300, true), s.result);
  const auto written = line->Written();
  ASSERT_EQ(written.size(), s.requests);
  for (const Bytes& w : written) EXPECT_EQ(w, written[0]) << "a resend repeats the same bytes";
  // Slots past the row's own entries must stay all zero, so each write adds exactly one entry.
  for (std::size_t i = 0; i < 5; ++i) {
    if (i < s.history.size()) {
      EXPECT_TRUE(SameRecord(link.TxHistory()[i], s.history[i].first, 600, s.history[i].second))
          << "entry " << i << " (the limit is the nominal one, not the shortened)";
    } else {
      EXPECT_TRUE(SameRecord(link.TxHistory()[i], 0, 0, 0)) << "entry " << i;
    }
  }
  // Only two bad frames in a row, the -1 outcome, leave the CRC flag set.
  EXPECT_EQ(link.CrcError(), s.result == -1);
}

const Bytes kGood = ReplyFrame({0x00, 0x01}, 2, 16);
const Bytes kBad = WithBadCrc(kGood);

// TwoBad shows at most one resend: its third answer is never read. BadThenGood and BadThenSilence
// show that the answer to the resend decides the result.
INSTANTIATE_TEST_SUITE_P(
    Link, TransactionScenarios,
    ::testing::Values(Scenario{"Reply", {kGood}, 1, 1, {{0, 2}}},
                      Scenario{"SilenceIsNotResent", {{}, kGood}, 0, 1, {{16, 3}}},
                      Scenario{"BadThenGood", {kBad, kGood}, 1, 2, {{0, 2}, {0, 3}}},
                      Scenario{"TwoBad", {kBad, kBad, kGood}, -1, 2, {{0, 3}, {0, 3}}},
                      Scenario{"BadThenSilence", {kBad, {}}, 0, 2, {{16, 3}, {0, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the kept-error rule: whether the exchange keeps errors, the answers, the code preset
// in the link and the code expected after.
struct ErrorRule {
  const char* name;
  bool errorKeeping;
  std::vector<Bytes> answers;
  std::uint8_t before;
  std::uint8_t after;
};

void PrintTo(const ErrorRule& r, std::ostream* os) { *os << r.name; }

class LastErrorRule : public fake::FakeLinkTest,
                      public ::testing::WithParamInterface<ErrorRule> {};

TEST_P(LastErrorRule, SetOnlyByErrorKeepingFailuresWhenStillZero) {
  const ErrorRule& r = GetParam();
  ShortWaits();
  for (const Bytes& a : r.answers) line->Script({a});
  // Presets only the kept code, handing back the current reply ID, status and history unchanged.
  link.SetErrorState(r.before, link.ReplyId(), link.ReplyStatus(), link.TxHistory());
  // The return is ignored. Code 160 is set after a timeout or two bad CRCs only when errorKeeping
  // is true and the code was still 0, so a preset 131 survives.
  Exchange(2, 16, 0, 300, r.errorKeeping);
  EXPECT_EQ(link.LastError(), r.after);
}

INSTANTIATE_TEST_SUITE_P(
    Link, LastErrorRule,
    ::testing::Values(ErrorRule{"KeepingTimeout", true, {{}}, 0, 160},
                      ErrorRule{"KeepingTwoBadCrc", true, {kBad, kBad}, 0, 160},
                      ErrorRule{"KeepingTimeoutKeepsEarlierCode", true, {{}}, 131, 131},
                      ErrorRule{"KeepingReplyLeavesZero", true, {kGood}, 0, 0},
                      ErrorRule{"OtherTimeout", false, {{}}, 0, 0},
                      ErrorRule{"OtherTwoBadCrc", false, {kBad, kBad}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed exchange leaves replyData alone: after the 0x44 reply, two bad frames carrying 0x55 and
// 0x66 give -1, and replyData[1] still reads 0x44.
TEST_F(Transaction, BadFrameDoesNotChangeWhatOperationsRead) {
  line->Script({ReplyFrame({0x00, 0x44}, 2, 16)});
  ASSERT_EQ(Exchange(2, 16, 0, 300), 1);
  line->Script({WithBadCrc(ReplyFrame({0x00, 0x55}, 2, 16)),
                WithBadCrc(ReplyFrame({0x00, 0x66}, 2, 16))});
  ASSERT_EQ(Exchange(2, 16, 0, 300), -1);
  EXPECT_EQ(replyData[1], 0x44);
}

TEST_F(Transaction, HistoryKeepsTheFiveNewestFirst) {
  // Seven exchanges with limits command*100, of which only the newest five stay. Slot 0 is command
  // 7 with 1400 and slot 4 is command 3 with 600, each with marker 0 and result 2.
  for (std::uint8_t command = 1; command <= 7; ++command) {
    line->Script({ReplyFrame({0x00}, 1, command)});
    ASSERT_EQ(Exchange(1, command, 0, command * 100), 1);
  }
  for (std::size_t i = 0; i < 5; ++i) {
    const std::uint32_t command = 7 - static_cast<std::uint32_t>(i);
    EXPECT_TRUE(SameRecord(link.TxHistory()[i], 0, command * 200, 2)) << "entry " << i;
  }
}

// Command 0 still waits: the reply echoing 0 is read, and its data byte reaches replyData.
TEST_F(Transaction, CommandZeroStillWaitsForItsReply) {
  line->Script({ReplyFrame({0x00, 0x77}, 4, 0)});
  EXPECT_EQ(Exchange(4, 0, 0, 500), 1);
  EXPECT_EQ(replyData[1], 0x77);
  EXPECT_EQ(link.TxHistory()[0].command, 0u);
  EXPECT_EQ(link.TxHistory()[0].result, 2u);
}

TEST_F(Transaction, BytesAfterBadFrameInTheSameReadAreDropped) {
  ShortWaits();
  // One read delivers a bad frame with a good one glued behind it, and silence then answers the
  // resend.
  line->Script({Cat(WithBadCrc(ReplyFrame({0x00}, 5, 16)), ReplyFrame({0x01}, 5, 16)), {}});
  EXPECT_EQ(Exchange(5, 16, 0, 300), 0);  // bad, resent, then silence
  EXPECT_EQ(line->Written().size(), 2u);
  // raw[5] is the first payload byte. It would be 0x01 if the trailing good frame had been
  // decoded. The dropped frame is not counted as stale either.
  EXPECT_EQ(link.LastFrame().raw[5], 0) << "the good frame behind the bad one must be lost";
  EXPECT_EQ(link.StaleFrames(), 0u);
}

TEST_F(Transaction, TwoGoodFramesInOneReadAreBothDecoded) {
  // Both frames arrive in one read. The frame for ID 6 answers nothing pending, so it is counted
  // as stale but still decoded.
  line->Script({Cat(ReplyFrame({0x00, 0x01}, 5, 16), ReplyFrame({0x00, 0x02}, 6, 16))});
  EXPECT_EQ(Exchange(5, 16, 0, 300), 1);
  EXPECT_EQ(replyData[1], 0x01);
  EXPECT_EQ(link.LastFrame().raw[2], 6) << "the frame that answers nothing is still the last frame";
  EXPECT_EQ(link.StaleFrames(), 1u);
}

TEST_F(Transaction, OnlyAFrameEchoingIdAndCommandAnswers) {
  struct Case {
    const char* name;
    std::uint8_t command;
    Bytes answer;  // what arrives during the wait
    int result;
    std::uint8_t data;
    std::uint32_t stale;
  };
  const Case cases[] = {
      {"late reply of another drive, then the answer", 16,
       Cat(ReplyFrame({0x00, 0x11}, 4, 16), ReplyFrame({0x00, 0x33}, 5, 16)), 1, 0x33, 1},
      {"late reply of another command, then the answer", 16,
       Cat(ReplyFrame({0x00, 0x22}, 5, 18), ReplyFrame({0x00, 0x33}, 5, 16)), 1, 0x33, 1},
      {"only a late reply: time-out", 16, ReplyFrame({0x00, 0x11}, 4, 16), 0, 0x77, 1},
      {"bad CRC on a late reply is no reason to resend", 16,
       WithBadCrc(ReplyFrame({0x00, 0x11}, 4, 16)), 0, 0x77, 1},
      // Code 0 goes out with an internal marker; the reply echoes 0, not the marker.
      {"raw code 0: a frame with code 0xFF", 0, ReplyFrame({0x00, 0x11}, 5, 0xFF), 0, 0x77, 1},
      {"raw code 0: its answer", 0, ReplyFrame({0x00, 0x33}, 5, 0), 1, 0x33, 0},
  };
  // Each case starts on a reset link and a new line, so stale counts and written frames don't
  // carry over. replyData[1] is preset to 0x77 to show when no answer was taken.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link.Reset();
    line = std::make_shared<fake::FakePort::Line>();
    ASSERT_EQ(link.OpenWith(std::make_unique<fake::FakePort>(line)), 1);
    ShortWaits();
    replyData[1] = 0x77;
    // Silence follows each answer, so one frame written proves that no resend was made.
    line->Script({c.answer, {}});
    EXPECT_EQ(Exchange(5, c.command, 0, 300, true), c.result);
    EXPECT_EQ(replyData[1], c.data);
    EXPECT_EQ(link.StaleFrames(), c.stale);
    EXPECT_EQ(line->Written().size(), 1u);
    EXPECT_EQ(link.LastError(), c.result == 1 ? 0 : 160);
  }
  EXPECT_EQ(link.LastFrame().raw[2], 5);
}

// Status 128 through 137 returns kDriveRefused, and its neighbours 127, 138 and 0xE0 count as
// plain replies. Either way ReplyStatus reports the status, and the kept code stays 0 because a
// refusal is still a reply.
TEST_F(Transaction, RefusalCodeIsReportedApartFromTheErrorRule) {
  struct Case {
    std::uint8_t status;
    int result;
  };
  for (const Case& c : {Case{0, 1}, Case{127, 1}, Case{128, kDriveRefused},
                        Case{133, kDriveRefused}, Case{137, kDriveRefused}, Case{138, 1},
                        Case{0xE0, 1}}) {
    SCOPED_TRACE(int(c.status));
    line->Script({ReplyFrame({c.status}, 2, 65)});
    EXPECT_EQ(Exchange(2, 65, 1, 300, true), c.result);
    EXPECT_EQ(link.ReplyStatus(), c.status);
    EXPECT_EQ(link.LastError(), 0);
  }
}

TEST_F(Transaction, ClosedPortTimesOut) {
  // Nothing can arrive on a closed port, so the exchange times out. It logs command 18, limit 1000
  // and result 3, and it keeps code 160.
  link.Close();
  ShortWaits();
  EXPECT_EQ(link.PortOpen(), 0);
  EXPECT_EQ(Exchange(1, 18, 0, 500, true), 0);
  EXPECT_TRUE(SameRecord(link.TxHistory()[0], 18, 1000, 3));
  EXPECT_EQ(link.LastError(), 160);
}

// The text is the message followed by the ID, the code in hex (160 as a0, 999 as 3e7) and the raw
// bytes of the last decoded frame, which after the timeout is still the earlier reply. Then come
// the five history entries in hex, newest first: 12 is command 18 and 3e8 is 1000. Drive ID 0
// gives the bare message.
TEST_F(Transaction, DriveErrorTextCarriesLastFrameAndHistory) {
  line->Script({ReplyFrame({0x00, 0x01, 0x02, 0x00, 0x05, 0x07}, 3, 18)});
  ASSERT_EQ(Exchange(3, 18, 0, 500, true), 1);
  ShortWaits();
  ASSERT_EQ(Exchange(3, 18, 0, 500, true), 0);
  const std::string message = DriveErrorMessage(160);
  EXPECT_EQ(DriveErrorText(link, 160, 3), message +
                                        "\n드라이버 ID 번호: 3,a0 [bb cc 3 12 6 0]"
                                        "\n 0: 12 3e8 3\n 1: 0 3e8 2\n 2: 0 0 0\n 3: 0 0 0\n 4: 0 0 0");
  EXPECT_EQ(DriveErrorText(link, 160, 0), message);
  EXPECT_EQ(DriveErrorText(link, 999, 3).rfind("\n드라이버 ID 번호: 3,3e7 [bb cc 3 12 6 0]\n 0:", 0), 0u);
}

// Some codes get a fixed text, the other listed codes get some text, and codes outside the table
// such as 127, 138, 159 and 165 get an empty string.
TEST(DriveErrorMessages, TableTexts) {
  EXPECT_STREQ(DriveErrorMessage(136), "CRC에러");
  EXPECT_STREQ(DriveErrorMessage(160),
               "통신 에러입니다.\n해당 드라이버의 전원이 꺼졌거나 통신케이블이 빠졌습니다.");
  EXPECT_STREQ(DriveErrorMessage(131),
               "운전명령 실패\n -현재모터가 운전중\n -정지명령중\n -Servo Off상태\n -기타 잘못된 운전명령");
  for (int code : {128, 129, 130, 132, 133, 134, 135, 137, 161, 162, 163, 164})
    EXPECT_STRNE(DriveErrorMessage(code), "") << code;
  for (int code : {0, 127, 138, 159, 165}) EXPECT_STREQ(DriveErrorMessage(code), "") << code;
}

// The number is the trailing digit run of a POSIX path, 0 when there is none, and an over-long run
// yields 999999. From port 10 up, the Windows name gets the //./ prefix.
TEST(PortNames, PosixNumberAndWindowsName) {
  EXPECT_EQ(PortNumberFromPath("/dev/ttyUSB3"), 3);
  EXPECT_EQ(PortNumberFromPath("/dev/pts/15"), 15);
  EXPECT_EQ(PortNumberFromPath("/dev/ttyACM"), 0);
  EXPECT_EQ(PortNumberFromPath(""), 0);
  EXPECT_EQ(PortNumberFromPath("/dev/tty99999999999999"), 999999);
  EXPECT_EQ(WindowsPortName(9), "COM9");
  EXPECT_EQ(WindowsPortName(10), "//./COM10");
}

}  // namespace
}  // namespace velmora
