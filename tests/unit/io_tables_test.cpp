/*
 * Checks the fixed I/O terminal tables and the helpers that move function and level assignments
 * between a drive's settings and the rows: labels, defaults and terminal numbers of sampled rows,
 * function names, level letters, and the mapping between function numbers and picker radio
 * indices. It also covers how defaults are written into a drive, how a drive's assignment is
 * copied into the rows, and how assignments read per terminal are stored. Each test starts from a
 * zero-initialized settings table and a freshly built default row set.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/io/IoTables.h"
#include "core/params/DriveSettings.h"

namespace velmora {
namespace {

// The fixture is rebuilt for every test, so edits to settings or rows never carry into the next
// test.
class IoTables : public ::testing::Test {
 protected:
  // The braces zero every drive's function and level entries, and later checks rely on untouched
  // entries reading 0.
  DriveSettingsTable settings{};
  IoTerminalRowSet m_rows = DefaultIoTerminalRows();
};

// Inputs 0 to 2 carry their own default function (1, 2, 3) at level 1, and the rest default to 0.
// An input's terminal is 12 plus its row (row 7 gives 19), while an output's terminal equals its
// row.
TEST_F(IoTables, TerminalTableLabelsDefaultsAndTerminalNumbers) {
  const struct {
    bool input;
    int row;
    const char* label;
    int defaultFunction, defaultLevel, terminal;
  } rows[] = {
      {true, 0, "LIMIT +", 1, 1, 12}, {true, 1, "LIMIT -", 2, 1, 13}, {true, 2, "ORIGIN", 3, 1, 14},
      {true, 3, "INPUT0", 0, 0, 15},  {true, 7, "INPUT4", 0, 0, 19},  {true, 11, "INPUT8", 0, 0, 23},
      {false, 0, "COMPARE", 1, 0, 0}, {false, 1, "OUTPUT0", 0, 0, 1}, {false, 9, "OUTPUT8", 0, 0, 9},
  };
  for (const auto& r : rows) {
    // Row indices count separately for each direction; both accessors read the same 22-row set.
    const IoTerminalRow& row = r.input ? InputRow(m_rows, r.row) : OutputRow(m_rows, r.row);
    EXPECT_EQ(row.label, r.label);
    EXPECT_EQ(row.defaultFunction, r.defaultFunction) << r.label;
    EXPECT_EQ(row.defaultLevel, r.defaultLevel) << r.label;
    // Terminal numbers depend on the row index alone, not on the row set's contents.
    EXPECT_EQ(r.input ? InputTerminal(r.row) : OutputTerminal(r.row), r.terminal) << r.label;
  }
  EXPECT_EQ(m_rows.size(), 22u);
}

TEST_F(IoTables, FunctionNamesAndLevelTexts) {
  const std::pair<int, const char*> inputs[] = {
      {0, "NONE"},       {1, "LIMIT +"},    {2, "LIMIT -"},   {3, "ORIGIN"},
      {4, "CLEAR POS"},  {5, "PT A0"},      {12, "PT A7"},    {13, "PT Start"},
      {14, "Stop"},      {15, "Jog +"},     {16, "Jog -"},    {17, "Alarm Reset"},
      {18, "Servo On"},  {19, "Pause"},     {20, "Origin Search"}, {21, "Teaching"},
      {22, "E-Stop"},    {23, "JPT IN 0"},  {25, "JPT IN 2"}, {26, "JPT Start"},
      {27, "User IN 0"}, {32, "User IN 5"}, {33, ""},         {-1, ""}};
  // STREQ compares contents, so numbers past the last name (33 here) and negative numbers must
  // return a non-null empty string.
  for (const auto& [n, name] : inputs) EXPECT_STREQ(InputFunctionName(n), name) << n;
  const std::pair<int, const char*> outputs[] = {
      {0, "NONE"},      {1, "Compare Out"}, {2, "Inposition"},     {3, "Alarm"},
      {4, "Moving"},    {5, "Acc/Dec"},     {6, "PT ACK"},         {7, "PT END"},
      {8, "AlarmBlink"}, {9, "Org Search OK"}, {10, "Servo Ready"}, {11, "TEMP OUT0"},
      {12, "PT OUT0"},  {14, "PT OUT2"},    {15, "User OUT0"},     {18, "User OUT3"},
      {23, "User OUT8"}, {24, ""}};
  for (const auto& [n, name] : outputs) EXPECT_STREQ(OutputFunctionName(n), name) << n;
  EXPECT_STREQ(LevelText(0), "L");
  EXPECT_STREQ(LevelText(1), "H");
}

// Input functions 0 to 3 share radio 29, which maps back to 0; from 4 upward the radio is function
// minus 4 (13 gives 9, 32 gives 28). For outputs, 0 and 1 share radio 22, and from 2 upward the
// radio is function minus 2.
TEST_F(IoTables, PickerIndexRules) {
  // {function the caller holds, radio checked on opening, function "확인" gives back}
  const struct {
    int function, radio, back;
  } inputs[] = {{0, 29, 0},  {1, 29, 0},   {2, 29, 0},  {3, 29, 0},
                {4, 0, 4},   {13, 9, 13},  {22, 18, 22}, {32, 28, 32}, {33, 29, 0}};
  for (const auto& c : inputs) {
    EXPECT_EQ(InputRadioFor(c.function), c.radio) << c.function;
    // The round trip restores the function only when it has a radio of its own; the others come
    // back as 0.
    EXPECT_EQ(InputFunctionForRadio(c.radio), c.back) << c.function;
  }
  const struct {
    int function, radio, back;
  } outputs[] = {{0, 22, 0}, {1, 22, 0}, {2, 0, 2}, {8, 6, 8}, {9, 7, 9}, {14, 12, 14},
                 {15, 13, 15}, {23, 21, 23}, {24, 22, 0}};
  for (const auto& c : outputs) {
    EXPECT_EQ(OutputRadioFor(c.function), c.radio) << c.function;
    EXPECT_EQ(OutputFunctionForRadio(c.radio), c.back) << c.function;
  }
}

// Drive 4 first gets values that differ from the defaults, so the check proves they were
// overwritten. Drive 6 is then copied into the rows, zeros included.
TEST_F(IoTables, DefaultsGoToRowsAndDriveAndRowsFollowTheDrive) {
  settings[4].inputFunction[5] = 27;
  settings[4].outputLevel[9] = 1;
  settings[4].outputFunction[10] = 7;  // entries past the rows stay as they are
  ApplyDefaultAssignment(m_rows, settings[4]);
  for (int k = 0; k < kInputRows; ++k) {
    EXPECT_EQ(settings[4].inputFunction[k], InputRow(m_rows, k).defaultFunction) << k;
    EXPECT_EQ(settings[4].inputLevel[k], InputRow(m_rows, k).defaultLevel) << k;
  }
  // Output row 0 has default function 1, so the drive's first output entry takes it.
  EXPECT_EQ(settings[4].outputFunction[0], 1);
  EXPECT_EQ(settings[4].outputLevel[9], 0);
  EXPECT_EQ(settings[4].outputFunction[10], 7);

  settings[6].inputFunction[11] = 32;
  settings[6].inputLevel[11] = 1;
  settings[6].outputFunction[9] = 23;
  CopyAssignmentToRows(settings[6], m_rows);
  EXPECT_EQ(InputRow(m_rows, 11).function, 32);
  EXPECT_EQ(InputRow(m_rows, 11).level, 1);
  EXPECT_EQ(OutputRow(m_rows, 9).function, 23);
  // Drive 6 left input 0 at zero, and the copy carries that zero into the row.
  EXPECT_EQ(InputRow(m_rows, 0).function, 0);
}

// Terminals 0 to 11 land in outputFunction 0 to 11, and terminals 12 onward land in inputFunction
// (terminal 23 goes to input 11).
TEST_F(IoTables, TerminalNumbersMapToOutputsThenInputs) {
  // The high byte 0x100 must be dropped, so the stored function equals the terminal number.
  for (int t = 0; t < kReadTerminalCount; ++t)
    StoreTerminalAssignment(settings[2], t, 0x100 + t, static_cast<std::uint8_t>(t % 2));
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(settings[2].outputFunction[k], k) << "low byte of terminal " << k;
    EXPECT_EQ(StoredAssignment(settings[2], k).function, k);
  }
  for (int k = 0; k < 14; ++k) {
    EXPECT_EQ(settings[2].inputFunction[k], 12 + k);
    EXPECT_EQ(settings[2].inputLevel[k], k % 2);
  }
  EXPECT_EQ(StoredAssignment(settings[2], 23).function, 23);
  EXPECT_EQ(StoredAssignment(settings[2], 23).level, 1);
  StoreTerminalAssignment(settings[2], 26, 5, 1);  // beyond the drive's terminals: ignored
  // Input slot 14 would follow input 13, but it keeps its zero because terminal 26 was refused.
  EXPECT_EQ(settings[2].inputFunction[14], 0);
}

}  // namespace
}  // namespace velmora
