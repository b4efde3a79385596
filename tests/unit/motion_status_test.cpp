/*
 * Checks the motion status screen's lamp layout and labels, the status-word text, the alarm report
 * texts and which alarm codes the moving test passes over. Over the fake link, it checks that
 * confirming an alarm sends a reset frame, and that a status poll stores its alarm in the given
 * drive record table. StatusPollModel tests show which readings set change flags and when a
 * repaint is asked for. A last table shows how ClampMoveSpeeds replaces speeds that are too high.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "core/drive/DriveState.h"
#include "core/motion/AlarmReport.h"
#include "core/motion/StatusBits.h"
#include "core/motion/StatusPoll.h"
#include "tests/unit/link_fake_port.h"

namespace velmora {
namespace {

// Probes bits -1 to 32, so LampPosition and HasLamp must answer for bits outside the word, giving
// x = -1 where no lamp is shown. StatusBitLabels is read only for bits that have a lamp. The set
// of (x, y) pairs fails on the first position used twice.
TEST(MotionLamps, TwentyNineLampsInTwoColumnsWithoutOverlap) {
  std::set<std::pair<int, int>> seen;
  int lamps = 0;
  for (int bit = -1; bit <= 32; ++bit) {
    const LampPoint at = LampPosition(bit);
    if (!HasLamp(bit)) {
      EXPECT_EQ(at.x, -1) << bit;
      continue;
    }
    ++lamps;
    EXPECT_NE(std::string(StatusBitLabels[bit]), "") << bit;
    EXPECT_TRUE(seen.insert({at.x, at.y}).second) << "two lamps at bit " << bit;
  }
  EXPECT_EQ(lamps, kLampCount);
  // Bits 13, 14 and 31 carry no label.
  for (int bit : {13, 14, 31}) EXPECT_EQ(std::string(StatusBitLabels[bit]), "") << bit;
}

// Bits 0 to 12 sit at x 469 and bits 15 to 30 at x 603. Each column starts at y 115 and moves 19
// down per bit: bit 24 is nine bits into the right column, so 115 + 9 × 19 = 286. A label may
// appear in both columns, as "Inposition" does at bits 10 and 18.
TEST(MotionLamps, PositionsAndLabels) {
  struct Case {
    int bit;
    int x, y;
    const char* label;
  } cases[] = {
      {0, 469, 115, "Error"},         {10, 469, 305, "Inposition"},
      {12, 469, 343, "Input(SV-ON)"}, {15, 603, 115, "Emg Stop"},
      {18, 603, 172, "Inposition"},   {19, 603, 191, "Servo On"},
      {24, 603, 286, "Org Ret OK"},   {30, 603, 400, "Motion Constatnt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LampPosition(c.bit).x, c.x) << c.bit;
    EXPECT_EQ(LampPosition(c.bit).y, c.y) << c.bit;
    EXPECT_STREQ(StatusBitLabels[c.bit], c.label);
  }
}

// Status words print as eight lowercase hex digits after "0x". Lit labels are joined with ", " in
// bit order.
TEST(MotionLamps, StatusTextAndLitLabels) {
  EXPECT_EQ(StatusWordText(0x00080000), "0x00080000");
  EXPECT_EQ(StatusWordText(0xFFFFFFFF), "0xffffffff");
  EXPECT_EQ(LitLampLabels(1u << 19), "Servo On");
  EXPECT_EQ(LitLampLabels(1u | 1u << 18), "Error, Inposition");
  // Bits without a lamp never name one.
  EXPECT_EQ(LitLampLabels(1u << 13 | 1u << 14 | 1u << 31), "");
}

// A code with a text gives its number, a blank line, the text and the drive line. A code without a
// text drops the blank line and the text. AlarmText returns an empty string for 0, for -1 and for
// codes past its table.
TEST(MotionAlarm, ReportTexts) {
  struct Case {
    int code, drive;
    const char* text;
  } cases[] = {
      {2, 1, "Error No.2\n\n OVERTEMP Error\nDrive ID : 1"},
      {3, 4, "Error No.3\n\n NDERVOLT Error\nDrive ID : 4"},
      {10, 12, "Error No.10\n\n MOTOR-EEPROM\nDrive ID : 12"},
      {16, 99, "Error No.16\n\n COMM (SLAVE) Error\nDrive ID : 99"},
      // Codes past the table name their number and never read past it.
      {17, 3, "Error No.17\nDrive ID : 3"},
      {255, 3, "Error No.255\nDrive ID : 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(AlarmReportText(c.code, c.drive), c.text) << c.code;
  EXPECT_STREQ(AlarmText(0), "");
  EXPECT_STREQ(AlarmText(17), "");
  EXPECT_STREQ(AlarmText(-1), "");
}

// All codes from 0 to 20 are checked, so every one of them other than the five listed must not be
// ignored.
TEST(MotionAlarm, MovingTestPassesOverCodes0156And7) {
  for (int code = 0; code <= 20; ++code) {
    const bool ignored = code == 0 || code == 1 || code == 5 || code == 6 || code == 7;
    EXPECT_EQ(MoveTestIgnoresAlarm(code), ignored) << code;
  }
}

using MotionAlarmLink = fake::FakeLinkTest;

// The report resets the drive and forgets the code, also when the drive stays silent.
TEST_F(MotionAlarmLink, ConfirmSendsTheResetAndClearsTheCode) {
  ShortWaits();
  DriveRecordTable table{};
  // The first confirm gets a reply and the second an empty script entry; both must clear the code,
  // so clearing does not wait on the drive's answer.
  line->Script({fake::ReplyFrame({0x00}, 4, 3), {}});
  for (int round = 0; round < 2; ++round) {
    table[4].alarm = 3;
    ConfirmAlarmReport(link, table, 4);
    EXPECT_EQ(table[4].alarm, 0) << round;
  }
  const auto written = line->Written();
  ASSERT_EQ(written.size(), 2u);
  // Frame bytes 2 and 3 carry the drive ID and the command.
  EXPECT_EQ(written[0][2], 4);  // drive ID
  EXPECT_EQ(written[0][3], 3);  // alarm reset
  // For drive 0 no frame is written and the stored code stays.
  table[0].alarm = 3;
  ConfirmAlarmReport(link, table, 0);  // the link device has no alarm to reset
  EXPECT_EQ(table[0].alarm, 3);
  EXPECT_EQ(line->Written().size(), 2u);
}

// A poll stores the alarm in the drive's record of the table it is given; a failed one changes
// nothing.
TEST_F(MotionAlarmLink, PollStoresTheAlarmOnlyOnAnswer) {
  ShortWaits();
  fake::Bytes reply(32, 0);
  reply[9] = 0x01;   // status word bit 0
  reply[17] = 0x10;  // actual position 16
  reply[31] = 2;     // alarm
  // The scripted frame answers the first poll; the empty entry leaves the second poll unanswered.
  line->Script({fake::ReplyFrame(reply, 6, 25), {}});
  DriveRecordTable table{};
  AxisStatus status;
  ASSERT_EQ(PollAxisStatus(link, table, 6, status), 1);
  EXPECT_EQ(status.statusWord, 1u);
  EXPECT_EQ(status.actualPos, 16);
  EXPECT_EQ(status.alarm, 2);
  EXPECT_EQ(table[6].alarm, 2);
  // Presetting 9 shows that a failed poll leaves the table record as it was, and that the status
  // it was given keeps its default actualPos.
  table[6].alarm = 9;
  AxisStatus untouched;
  EXPECT_EQ(PollAxisStatus(link, table, 6, untouched), 0);
  EXPECT_EQ(table[6].alarm, 9);
  EXPECT_EQ(untouched.actualPos, 0);
  // Drive 100 gets 0 without any frame being sent, as the written count of 2 after three polls
  // shows.
  EXPECT_EQ(PollAxisStatus(link, table, 100, untouched), 0);
  EXPECT_EQ(line->Written().size(), 2u);
}

TEST(MotionPoll, RepaintOnlyWhenTheWordChangesOrAMoveWaitsForInPosition) {
  // The model starts out showing word 1, so the first reading, which carries only bit 19, counts
  // as a change.
  StatusPollModel model;
  EXPECT_EQ(model.Shown().statusWord, 1u);

  AxisStatus reading;
  reading.statusWord = 1u << 19;
  reading.actualPos = 5;
  // Update's second argument says a move is waiting for in-position. Against the defaults, only
  // the word and the actual position differ, so only those flags and repaint are set.
  StatusChange c = model.Update(reading, false);
  EXPECT_TRUE(c.statusWord && c.repaint && c.actualPos);
  EXPECT_FALSE(c.commandPos || c.posError || c.actualVel);

  c = model.Update(reading, false);
  EXPECT_FALSE(c.Any());
  EXPECT_FALSE(c.repaint);

  // Same word, in position, with a move waiting: the buttons must come back.
  reading.statusWord = 1u << 19 | 1u << 18;
  // This update takes the new word without a waiting move. The next one therefore sees the same
  // word and repaints only because a move waits while bit 18 is set.
  model.Update(reading, false);
  c = model.Update(reading, true);
  EXPECT_FALSE(c.statusWord);
  EXPECT_TRUE(c.repaint);

  reading.statusWord = 1u << 19;
  model.Update(reading, false);
  c = model.Update(reading, true);  // waiting, but not in position yet
  EXPECT_FALSE(c.repaint);

  reading.commandPos = 7;
  reading.posError = -2;
  reading.actualVel = 100;
  // Changes in command position, error or velocity set their own flags and Any, but do not ask for
  // a repaint.
  c = model.Update(reading, false);
  EXPECT_TRUE(c.commandPos && c.posError && c.actualVel && c.Any());
  EXPECT_FALSE(c.repaint);
  EXPECT_EQ(model.Shown().posError, -2);
}

// ClampMoveSpeeds returns how many fields it replaced. A speed over its limit does not clamp to
// the limit but falls back to a fixed value. In the aggregate's member order: the first field
// above 500000 becomes 30000, the second above 500000 becomes 50000, and the third above 35000
// becomes 100. Values exactly at a limit stay.
TEST(MotionPoll, SpeedClamps) {
  struct Case {
    MoveSpeeds in, out;
    int clamped;
  } cases[] = {
      {{500000, 500000, 35000}, {500000, 500000, 35000}, 0},
      {{500001, 1, 1}, {30000, 1, 1}, 1},
      {{1, 600000, 1}, {1, 50000, 1}, 1},
      {{1, 1, 35001}, {1, 1, 100}, 1},
      {{900000, 900000, 90000}, {30000, 50000, 100}, 3},
  };
  for (Case& c : cases) {
    MoveSpeeds s = c.in;
    EXPECT_EQ(ClampMoveSpeeds(s), c.clamped);
    EXPECT_EQ(s.jogSpeed, c.out.jogSpeed);
    EXPECT_EQ(s.targetSpeed, c.out.targetSpeed);
    EXPECT_EQ(s.startSpeed, c.out.startSpeed);
  }
}

}  // namespace
}  // namespace velmora
