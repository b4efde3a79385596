/*
 * Holds the function name tables and converts between three views of a drive's I/O assignment. The
 * settings record keeps separate input and output arrays. The dialog rows keep inputs then outputs
 * in one array. Link terminal numbers put outputs first and inputs from 12. The copy functions
 * move function and level between rows and record, narrowing to uint8. StoredAssignment and
 * StoreTerminalAssignment map terminal numbers onto the record for the sweeps, and the radio
 * helpers map picker indices to function numbers.
 */
#include "core/io/IoTables.h"

#include "core/drive/DriveState.h"
#include "core/params/DriveSettings.h"

namespace velmora {

// The array index is the function number, so 33 names cover 0 through 32.
const char* const InputFunctionNames[kInputFunctionCount] = {
    "NONE",      "LIMIT +",   "LIMIT -",   "ORIGIN",      "CLEAR POS",     "PT A0",
    "PT A1",     "PT A2",     "PT A3",     "PT A4",       "PT A5",         "PT A6",
    "PT A7",     "PT Start",  "Stop",      "Jog +",       "Jog -",         "Alarm Reset",
    "Servo On",  "Pause",     "Origin Search", "Teaching", "E-Stop",       "JPT IN 0",
    "JPT IN 1",  "JPT IN 2",  "JPT Start", "User IN 0",   "User IN 1",     "User IN 2",
    "User IN 3", "User IN 4", "User IN 5"};

const char* const OutputFunctionNames[kOutputFunctionCount] = {
    "NONE",      "Compare Out", "Inposition", "Alarm",     "Moving",    "Acc/Dec",
    "PT ACK",    "PT END",      "AlarmBlink", "Org Search OK", "Servo Ready", "TEMP OUT0",
    "PT OUT0",   "PT OUT1",     "PT OUT2",    "User OUT0", "User OUT1", "User OUT2",
    "User OUT3", "User OUT4",   "User OUT5",  "User OUT6", "User OUT7", "User OUT8"};

IoTerminalRowSet DefaultIoTerminalRows() {
  IoTerminalRowSet rows;
  // Fields in order are label, function, level, default function, default level. The first three
  // inputs default to functions 1 to 3 at level 1, and function and level stay 0 until defaults
  // are applied.
  rows[0] = {"LIMIT +", 0, 0, 1, 1};
  rows[1] = {"LIMIT -", 0, 0, 2, 1};
  rows[2] = {"ORIGIN", 0, 0, 3, 1};
  // Input rows 3 to 11 are labelled INPUT0 to INPUT8 with default 0.
  for (int k = 3; k < kInputRows; ++k) rows[k] = {"INPUT" + std::to_string(k - 3), 0, 0, 0, 0};
  // Output row 0 defaults to function 1. The other rows count from k - 1, so output row 1 is
  // OUTPUT0.
  rows[kInputRows] = {"COMPARE", 0, 0, 1, 0};
  for (int k = 1; k < kOutputRows; ++k)
    rows[kInputRows + k] = {"OUTPUT" + std::to_string(k - 1), 0, 0, 0, 0};
  return rows;
}

// No range check: row must lie in [0, 12) for inputs and [0, 10) for outputs.
IoTerminalRow& InputRow(IoTerminalRowSet& rows, int row) {
  return rows[static_cast<std::size_t>(row)];
}
IoTerminalRow& OutputRow(IoTerminalRowSet& rows, int row) {
  return rows[static_cast<std::size_t>(kInputRows + row)];
}
const IoTerminalRow& InputRow(const IoTerminalRowSet& rows, int row) {
  return rows[static_cast<std::size_t>(row)];
}
const IoTerminalRow& OutputRow(const IoTerminalRowSet& rows, int row) {
  return rows[static_cast<std::size_t>(kInputRows + row)];
}

const char* InputFunctionName(int function) {
  // A number outside the table gives "" instead of indexing past the array.
  return function >= 0 && function < kInputFunctionCount ? InputFunctionNames[function] : "";
}

const char* OutputFunctionName(int function) {
  return function >= 0 && function < kOutputFunctionCount ? OutputFunctionNames[function] : "";
}

// Any nonzero level reads as "H".
const char* LevelText(int level) { return level == 0 ? "L" : "H"; }

void CopyAssignmentToRows(const DriveSettingsRecord& record, IoTerminalRowSet& rows) {
  for (int k = 0; k < kInputRows; ++k) {
    InputRow(rows, k).function = record.inputFunction[k];
    InputRow(rows, k).level = record.inputLevel[k];
  }
  for (int k = 0; k < kOutputRows; ++k) {
    OutputRow(rows, k).function = record.outputFunction[k];
    OutputRow(rows, k).level = record.outputLevel[k];
  }
}

// Rows are reset first and then copied, so the rows and the record end with the same defaults.
void ApplyDefaultAssignment(IoTerminalRowSet& rows, DriveSettingsRecord& record) {
  for (IoTerminalRow& row : rows) {
    row.function = row.defaultFunction;
    row.level = row.defaultLevel;
  }
  CopyRowsToAssignment(rows, record);
}

void CopyRowsToAssignment(const IoTerminalRowSet& rows, DriveSettingsRecord& record) {
  for (int k = 0; k < kInputRows; ++k) {
    // The cast narrows to uint8, so a value outside 0 to 255 wraps.
    record.inputFunction[k] = static_cast<std::uint8_t>(InputRow(rows, k).function);
    record.inputLevel[k] = static_cast<std::uint8_t>(InputRow(rows, k).level);
  }
  for (int k = 0; k < kOutputRows; ++k) {
    record.outputFunction[k] = static_cast<std::uint8_t>(OutputRow(rows, k).function);
    record.outputLevel[k] = static_cast<std::uint8_t>(OutputRow(rows, k).level);
  }
}

TerminalAssignment StoredAssignment(const DriveSettingsRecord& record, int terminal) {
  // A terminal outside 0 to 25 gives {0, 0}. Terminals 10 and 11 map to output entries beyond the
  // shown rows, and terminal 14 maps to input 2.
  if (terminal < 0 || terminal >= kReadTerminalCount) return {};
  if (terminal < kFirstInputTerminal)
    return {record.outputFunction[terminal], record.outputLevel[terminal]};
  const int k = terminal - kFirstInputTerminal;
  return {record.inputFunction[k], record.inputLevel[k]};
}

void StoreTerminalAssignment(DriveSettingsRecord& record, int terminal, std::int32_t function,
                             std::uint8_t level) {
  if (terminal < 0 || terminal >= kReadTerminalCount) return;
  // Only the low byte is kept: a reported 0x0105 is stored as 5.
  const auto low = static_cast<std::uint8_t>(function & 0xFF);
  if (terminal < kFirstInputTerminal) {
    record.outputFunction[terminal] = low;
    record.outputLevel[terminal] = level;
  } else {
    record.inputFunction[terminal - kFirstInputTerminal] = low;
    record.inputLevel[terminal - kFirstInputTerminal] = level;
  }
}

// Functions the pickers do not offer (the fixed LIMIT/ORIGIN inputs, "Compare Out", numbers
// beyond the tables) open on "NONE".
int InputRadioFor(int function) {
  // Function 4 ("CLEAR POS") gives radio 0 and function 32 gives radio 28. Function 3 or any
  // out-of-range number gives radio 29.
  return function > 3 && function < kInputFunctionCount ? function - 4 : kInputRadioCount - 1;
}
int InputFunctionForRadio(int radio) {
  // Radio 29, or any index out of range, maps back to function 0.
  return radio >= 0 && radio < kInputRadioCount - 1 ? radio + 4 : 0;
}
int OutputRadioFor(int function) {
  // Function 2 gives radio 0. Function 1 ("Compare Out") and out-of-range numbers give radio 22.
  return function > 1 && function < kOutputFunctionCount ? function - 2 : kOutputRadioCount - 1;
}
int OutputFunctionForRadio(int radio) {
  // Radio 22, or any index out of range, maps back to function 0.
  return radio >= 0 && radio < kOutputRadioCount - 1 ? radio + 2 : 0;
}

}  // namespace velmora
