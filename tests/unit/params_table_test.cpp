/*
 * Checks the drive parameter tables and their helpers against the documented table kept here as
 * kTable. Each parameter number maps to a slot, which is a place (Group1, Group2 or Logic) and an
 * index. Logic slots resolve through LogicFlags, and the others through Group1Defs or Group2Defs.
 * Values go into a DriveSettingsTable keyed by drive number. Speed limits live in a separate
 * SpeedLimitTable that does not follow a store until RefreshSpeedLimits is called for that drive.
 * Later tests cover MotorParameterDefs, the per-drive MotorValueTable, and the known flags that
 * stores set and forgets clear.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/params/DriveSettings.h"
#include "core/params/MotorParameters.h"
#include "core/params/ParameterTable.h"

namespace velmora {
namespace {

// The parameter table as the drive documentation lays it out: number, file name, where the
// value lives, display name (logic rows: the radio group), limits and default.
struct Row {
  int number;
  const char* fileName;
  // Which table holds the value. For Logic rows, index selects a LogicFlags entry instead of a
  // ParameterDef.
  ParameterPlace place;
  int index;
  // For Logic rows this is matched against the flag's group text, not a ParameterDef name.
  const char* display;
  std::int32_t lower;
  std::int32_t upper;
  std::int32_t defaultValue;
};
using P = ParameterPlace;
// Bound shared by the position rows, used as the upper limit and, negated, as the lower limit.
constexpr std::int32_t k27 = 134217727;
// The tests index this by parameter number (kTable[n] below), so rows must stay in number order
// from 0 with no gaps.
const Row kTable[] = {
    {0, "Pulse Revolution", P::Group1, 0, "Pulse Per Revolution", 200, 40000, 11},
    {1, "Axis Max Speed", P::Group1, 1, "Max Speed [pps]", 1, 2500000, 500000},
    {2, "Axis Start Speed", P::Group1, 2, "Start Speed [pps]", 1, 35000, 1},
    {3, "Axis Acc Time", P::Group1, 3, "Accel Time [msec]", 1, 9999, 100},
    {4, "Axis Dec Time", P::Group1, 4, "Decel Time [msec]", 1, 9999, 100},
    {5, "Speed Override", P::Group1, 5, "Speed Override [%]", 1, 500, 100},
    {6, "Jog Speed", P::Group1, 6, "Jog Speed [pps]", 1, 500000, 5000},
    {7, "Jog Start Speed", P::Group1, 7, "Jog Start Speed [pps]", 1, 35000, 1},
    {8, "Jog Acc Dec time", P::Group1, 8, "Jog Accel/Decel Time [msec]", 1, 9999, 100},
    {9, "Servo Alarm Logic", P::Logic, 0, "Alarm Logic", 0, 1, 0},
    {10, "Servo On Logic", P::Logic, 1, "ServoOn Logic", 0, 1, 0},
    {11, "Servo Alarm reset logic", P::Logic, 2, "Reset Logic", 0, 1, 0},
    {12, "S/W Limit+", P::Group1, 9, "S/W Limit+ [pulse]", -k27, k27, k27},
    {13, "S/W Limit-", P::Group1, 10, "S/W Limit- [pulse]", -k27, k27, -k27},
    {14, "S/W stop method", P::Logic, 6, "S/W Limit Stop", 0, 1, 0},
    {15, "H/W stop method", P::Logic, 7, "H/W Limit Stop", 0, 1, 0},
    {16, "Limit Sensor Logic", P::Logic, 3, "Limit Sensor Logic", 0, 1, 0},
    {17, "Org Speed", P::Group2, 0, "Org Speed [pps]", 1, 500000, 5000},
    {18, "Org Search Speed", P::Group2, 1, "Org Search Speed [pps]", 1, 50000, 1000},
    {19, "Org AccDec Time", P::Group2, 2, "Org Accel/Decel Time [msec]", 1, 9999, 50},
    {20, "Org Method", P::Group2, 3, "Org Method", 0, 4, 0},
    {21, "Org Dir", P::Group2, 4, "Org Dir", 0, 1, 0},
    {22, "Org Offset", P::Group2, 5, "Org Offset [pulse]", -k27, k27, 0},
    {23, "Org Postion Set", P::Group2, 6, "Org Position Set[pulse]", -k27, k27, 0},
    {24, "Org Sensor logic", P::Group2, 7, "Org Sensor Logic", 0, 1, 0},
    {25, "Position Loop Gain", P::Group1, 11, "Position Loop Gain", 0, 15, 0},
    {26, "Inpos value", P::Group1, 12, "Inpos value", 0, 15, 0},
    {27, "Pos Tracking Limit", P::Group1, 13, "Pos Tracking Limit", 1, k27, 5000},
    {28, "Motion Dir", P::Logic, 4, "Motion Dir", 0, 1, 0},
    {29, "Limit Sensor Dir", P::Logic, 5, "Limit Sensor Dir", 0, 1, 0},
    {30, "Org Torgue Ratio", P::Group2, 8, "Org Torque Ratio", 10, 100, 50},
    {31, "Pos.Error Overflow Limit", P::Group1, 14, "Pos. Error OverFlag Limit[pulse]", 1, k27,
     5000},
};

// Each test starts from value-initialised tables, so a slot that nothing was stored into reads 0.
class ParamsTable : public ::testing::Test {
 protected:
  DriveSettingsTable settings{};
  // Holds each drive's Group1 limits as RefreshSpeedLimits last set them. A drive that was never
  // refreshed sees the static limits (drive 4 below).
  SpeedLimitTable limits{};
};

TEST_F(ParamsTable, MatchesTheDocumentedTable) {
  // The table must cover every parameter number once, or the loop would miss a row or read past
  // the end.
  ASSERT_EQ(std::size(kTable), static_cast<std::size_t>(kParameterCount));
  for (const Row& row : kTable) {
    SCOPED_TRACE(row.number);
    EXPECT_STREQ(ParameterNames[row.number], row.fileName);
    const ParameterSlot slot = ParameterSlotFor(row.number);
    EXPECT_EQ(slot.place, row.place);
    EXPECT_EQ(slot.index, row.index);
    // Logic rows have no limits to check here; only the flag's number and group text are compared.
    if (row.place == P::Logic) {
      EXPECT_EQ(LogicFlags[row.index].number, row.number);
      EXPECT_STREQ(LogicFlags[row.index].group, row.display);
      continue;
    }
    // Group1 and Group2 share the ParameterDef shape, so the place decides which array the index
    // refers to.
    const ParameterDef& def =
        row.place == P::Group1 ? Group1Defs[row.index] : Group2Defs[row.index];
    EXPECT_STREQ(def.name, row.display);
    EXPECT_EQ(def.lower, row.lower);
    EXPECT_EQ(def.upper, row.upper);
    EXPECT_EQ(def.defaultValue, row.defaultValue);
  }
}

TEST_F(ParamsTable, ResolutionTableAndTextsAgree) {
  const std::int32_t expected[] = {500,  800,  1000,  1600,  2000,  2500,  3600,  4000,
                                   5000, 6400, 7200, 10000, 16000, 20000, 32000, 40000};
  for (int i = 0; i < kResolutionCount; ++i) {
    EXPECT_EQ(ResolutionTable[i], expected[i]);
    // Each entry is compared both as a number and as its decimal text, so the two arrays cannot
    // drift apart.
    EXPECT_EQ(std::to_string(expected[i]), ResolutionTexts[i]);
  }
}

TEST_F(ParamsTable, StoreAndReadFollowTheSlots) {
  // Every number lands in its own slot and nowhere else.
  for (int n = 0; n < kParameterCount; ++n) {
    // Reset for each number so only this iteration's store can leave a non-zero slot.
    settings = {};
    // Number 0 takes a resolution index, so 7 stays within 0..15, and logic flags take 1. The rest
    // get 1000+n, a distinct value that would show if it leaked into another slot.
    const std::int32_t value = n == 0 ? 7 : (kTable[n].place == P::Logic ? 1 : 1000 + n);
    StoreParameterValue(settings, 4, n, value);
    EXPECT_EQ(ReadParameterValue(settings, 4, n), value) << n;
    for (int other = 0; other < kParameterCount; ++other) {
      if (other == n) continue;
      EXPECT_EQ(ReadParameterValue(settings, 4, other), 0) << n << " leaked into " << other;
    }
    // Drive 5 must still read 0, which shows stores are keyed by drive as well as by number.
    EXPECT_EQ(ReadParameterValue(settings, 5, n), 0) << "another drive changed";
  }
}

TEST_F(ParamsTable, StoreRules) {
  struct Case {
    int number;
    std::int32_t stored;
    std::int32_t read;
  } cases[] = {
      {0, 15, 15}, {0, 16, 11}, {0, -1, 11}, {0, 20, 11}, {0, 0, 0},
      {9, 257, 1},   // logic flags keep the low byte
      {28, 1, 1},  {13, -134217727, -134217727},
  };
  // Settings are not reset between cases. So {0, 16, 11} shows an out-of-range index for number 0
  // is replaced by 11, not left at the earlier 15. For 257 = 0x101, keeping the low byte gives 1.
  for (const Case& c : cases) {
    StoreParameterValue(settings, 1, c.number, c.stored);
    EXPECT_EQ(ReadParameterValue(settings, 1, c.number), c.read) << c.number << " <- " << c.stored;
  }
  // Number 32, number -1 and drive 100 lie outside the tables; these stores must change nothing
  // readable.
  StoreParameterValue(settings, 1, 32, 5);
  StoreParameterValue(settings, 1, -1, 5);
  StoreParameterValue(settings, 100, 3, 5);
  EXPECT_EQ(ReadParameterValue(settings, 1, 32), 0);
  EXPECT_EQ(ReadParameterValue(settings, 100, 3), 0);
}

TEST_F(ParamsTable, DefaultsAndSpeedLimit) {
  StoreParameterValue(settings, 2, 9, 1);
  StoreParameterValue(settings, 2, 0, 3);
  // The defaults overwrite earlier stores: number 9 goes back from 1 to 0, and number 0 from 3 to
  // 11.
  ApplyParameterDefaults(settings, 2);
  for (const Row& row : kTable) {
    EXPECT_EQ(ReadParameterValue(settings, 2, row.number), row.defaultValue) << row.number;
  }
  // Number 0 holds index 11, and ResolutionTable[11] is 10000 pulses, so the limit is 500000. With
  // index 7 (4000 pulses) it is 200000. In both cases the limit is 50 pps per pulse of resolution.
  EXPECT_EQ(SpeedLimitFor(settings, 2), 500000);

  StoreParameterValue(settings, 2, 0, 7);  // 4000 pulses
  EXPECT_EQ(SpeedLimitFor(settings, 2), 200000);
  EXPECT_EQ(Group1Def(limits, 2, 1).upper, kStaticMaxSpeedUpper);  // until the list is refreshed
  // Refreshing sets the upper bound of Max Speed (row 1) and Jog Speed (row 6) to the drive's
  // limit, while the lower bound keeps its static value 1.
  RefreshSpeedLimits(limits, settings, 2);
  EXPECT_EQ(Group1Def(limits, 2, 1).upper, 200000);
  EXPECT_EQ(Group1Def(limits, 2, 6).upper, 200000);
  EXPECT_EQ(Group1Def(limits, 2, 1).lower, 1);

  std::int32_t lower = 0, upper = 0;
  // ParameterLimits works from the settings, not the SpeedLimitTable. It reports number 0 by its
  // index range 0..15 rather than the 200..40000 in Group1Defs, gives logic number 14 an upper
  // bound of 1, and fails for number 32.
  ASSERT_TRUE(ParameterLimits(settings, 2, 6, lower, upper));
  EXPECT_EQ(upper, 200000);
  ASSERT_TRUE(ParameterLimits(settings, 2, 0, lower, upper));
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 15);
  ASSERT_TRUE(ParameterLimits(settings, 2, 14, lower, upper));
  EXPECT_EQ(upper, 1);
  EXPECT_FALSE(ParameterLimits(settings, 2, 32, lower, upper));
}

// The list of drive 3 refreshed after that of drive 2 must not lend drive 2 its speed limits.
TEST_F(ParamsTable, SpeedLimitsBelongToTheirDrive) {
  StoreParameterValue(settings, 2, 0, 7);   // 4000 pulses: 200000 pps
  StoreParameterValue(settings, 3, 0, 15);  // 40000 pulses: 2000000 pps
  // Drive 3 is refreshed last yet drive 2 still rejects 300000, while drive 3 accepts up to
  // 2000000. Drive 4 keeps the static 2500000 for Max Speed and 500000 for Jog Speed.
  RefreshSpeedLimits(limits, settings, 2);
  RefreshSpeedLimits(limits, settings, 3);
  const struct {
    int drive;
    int row;
    const char* text;
    bool valid;
  } cases[] = {
      {2, 1, "200000", true}, {2, 1, "300000", false}, {2, 6, "300000", false},
      {3, 1, "300000", true}, {3, 6, "2000000", true}, {3, 6, "2000001", false},
      {4, 1, "2500000", true},  // never refreshed: the static limit
      {4, 6, "500001", false},
  };
  for (const auto& c : cases) {
    std::int32_t value = 0;
    EXPECT_EQ(ValidateParameterText(Group1Def(limits, c.drive, c.row), c.text, value), c.valid)
        << "drive " << c.drive << " row " << c.row << " text " << c.text;
  }
}

TEST_F(ParamsTable, TextConversion) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"1500", 1500}, {"  -12", -12}, {"+7", 7},        {"15x0", 15},  {"", 0},
      {"abc", 0},     {"-", 0},       {"\t 42;#c", 42}, {"99999999999999999999", 2147483647},
      {"-99999999999999999999", -2147483647 - 1},
  };
  // Parsing skips leading blanks, takes an optional sign and stops at the first non-digit, so
  // "15x0" gives 15. No digits gives 0, and values past the int32 range clamp to its ends.
  for (const Case& c : cases) EXPECT_EQ(ParseParameterText(c.text), c.value) << c.text;

  std::int32_t value = 0;
  // Group1Defs[3] is Accel Time with limits 1..9999, and both ends are inclusive: 0 and 10000 are
  // refused, 9999 is accepted.
  EXPECT_TRUE(ValidateParameterText(Group1Defs[3], "1500", value));
  EXPECT_EQ(value, 1500);
  EXPECT_FALSE(ValidateParameterText(Group1Defs[3], "0", value));
  EXPECT_FALSE(ValidateParameterText(Group1Defs[3], "10000", value));
  EXPECT_TRUE(ValidateParameterText(Group1Defs[3], "9999", value));
}

TEST(ParamsMotorTable, DocumentedRowsAndRange) {
  struct Case {
    int index;
    const char* name;
    std::int32_t lower, upper, defaultValue;
  } cases[] = {
      {0, "HEX_SW1_FUNC", 0, 1, 0},     {6, "RUN_CRNT", 0, 24, 13},
      {22, "ROTATE_PULSE", 1, 255, 100}, {23, "", 0, 255, 0},
      {44, "HOLD_CHK_TM1", 0, 199, 0},   {68, "Pos_D2_Offset", 0, 199, 130},
      {81, "USER_SW_FREQ", 15, 60, 60},  {87, "no_used", 0, 1, 0},
      {88, "no_used", 0, 1, 0},          {92, "LIMIT_MAX_RPM", 1, 250, 120},
      {103, "MCON_ERR_TM", 1, 250, 25},  {104, "no_used", 0, 1, 1},
      {130, "no_used", 0, 1, 1},         {131, "", 0, 0, 0},
      {254, "", 0, 0, 0},
  };
  // Spot checks across the table. Rows named no_used still carry limits, and rows 131 and 254 have
  // an empty name with limits 0..0.
  for (const Case& c : cases) {
    const MotorParameterDef& def = MotorParameterDefs[c.index];
    EXPECT_STREQ(def.name, c.name) << c.index;
    EXPECT_EQ(def.lower, c.lower) << c.index;
    EXPECT_EQ(def.upper, c.upper) << c.index;
    EXPECT_EQ(def.defaultValue, c.defaultValue) << c.index;
  }
  // Every row below kMotorParameterRows needs a non-null name and a lower bound not above its
  // upper bound.
  for (int i = 0; i < kMotorParameterRows; ++i) {
    ASSERT_NE(MotorParameterDefs[i].name, nullptr) << i;
    EXPECT_LE(MotorParameterDefs[i].lower, MotorParameterDefs[i].upper) << i;
  }
  // Range checks follow the row's limits, so row 131 (0..0) accepts only 0 and row 6 (0..24)
  // refuses 300.
  EXPECT_TRUE(MotorValueInRange(131, 0));
  EXPECT_FALSE(MotorValueInRange(131, 1));
  EXPECT_FALSE(MotorValueInRange(6, 300));
}

TEST(ParamsMotorTable, ValuesArePerDrive) {
  MotorValueTable motor;
  StoreMotorValue(motor, 1, 6, 0x1234);  // low byte kept
  StoreMotorValue(motor, 2, 6, 9);
  StoreMotorValue(motor, 1, kMotorValueCount, 5);  // no storage: ignored
  // 0x1234 keeps its low byte 0x34, and drive 2's store of 9 at the same index leaves drive 1
  // alone.
  EXPECT_EQ(MotorValue(motor, 1, 6), 0x34);
  EXPECT_EQ(MotorValue(motor, 2, 6), 9);
  // An index of kMotorValueCount has no storage and reads as 0.
  EXPECT_EQ(MotorValue(motor, 1, kMotorValueCount), 0);
}

// Nothing is known at start; a store makes one value known, a read's start forgets one drive's
// values (never another drive's), and a single value can be taken back.
TEST(ParamsKnown, StoresSetAndReadsClearPerDrive) {
  MotorValueTable motor;
  DriveSettingsTable settings{};
  EXPECT_FALSE(ParameterKnown(settings, 1, 3));
  EXPECT_FALSE(MotorValueKnown(motor, 1, 6));
  StoreParameterValue(settings, 1, 3, 250);
  StoreParameterValue(settings, 1, 9, 1);  // a logic flag
  StoreMotorValue(motor, 1, 6, 20);
  // Applying defaults counts as a store for every number of drive 2, so all of them become known.
  ApplyParameterDefaults(settings, 2);
  StoreMotorValue(motor, 2, 6, 9);
  EXPECT_TRUE(ParameterKnown(settings, 1, 3));
  EXPECT_TRUE(ParameterKnown(settings, 1, 9));
  EXPECT_FALSE(ParameterKnown(settings, 1, 4));
  for (int n = 0; n < kParameterCount; ++n) EXPECT_TRUE(ParameterKnown(settings, 2, n)) << n;
  // Numbers and drives outside the tables are not reported known.
  EXPECT_FALSE(ParameterKnown(settings, 1, 32));
  EXPECT_FALSE(ParameterKnown(settings, 100, 3));
  EXPECT_FALSE(MotorValueKnown(motor, 1, kMotorValueCount));

  // Forgetting drive 1 clears only that drive's known flags; the stored values and drive 2's flags
  // remain.
  ForgetParameterValues(settings, 1);
  ForgetMotorValues(motor, 1);
  EXPECT_FALSE(ParameterKnown(settings, 1, 3));
  EXPECT_EQ(ReadParameterValue(settings, 1, 3), 250) << "forgetting keeps the value";
  EXPECT_FALSE(MotorValueKnown(motor, 1, 6));
  EXPECT_TRUE(ParameterKnown(settings, 2, 3));
  EXPECT_TRUE(MotorValueKnown(motor, 2, 6));

  // Forgetting one number or index clears just that flag, so number 4 of drive 2 stays known.
  ForgetParameterValue(settings, 2, 3);
  ForgetMotorValue(motor, 2, 6);
  EXPECT_FALSE(ParameterKnown(settings, 2, 3));
  EXPECT_TRUE(ParameterKnown(settings, 2, 4));
  EXPECT_FALSE(MotorValueKnown(motor, 2, 6));
}

}  // namespace
}  // namespace velmora
