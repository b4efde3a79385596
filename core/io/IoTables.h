#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velmora {

struct DriveSettingsRecord;

// Terminal table of the I/O setting: 12 input rows followed by 10 output rows. Input row k is
// terminal k + 12 on the link, output row k is terminal k. The drive answers for terminals
// 0 ... 25; entries beyond the shown rows are kept in DriveSettings but never shown.
inline constexpr int kInputRows = 12;
inline constexpr int kOutputRows = 10;
inline constexpr int kFirstInputTerminal = 12;
inline constexpr int kReadTerminalCount = 26;  // terminals the I/O read asks for
inline constexpr int kSendTerminalCount = 24;  // terminals the send-all writes
inline constexpr int kInputFunctionCount = 33;   // 0 ... 32
inline constexpr int kOutputFunctionCount = 24;  // 0 ... 23
inline constexpr int kFirstUserOutput = 15;      // "User OUT0"
inline constexpr int kUserOutputCount = 9;       // "User OUT0" ... "User OUT8"

struct IoTerminalRow {
  std::string label;  // at most 100 characters
  int function = 0;
  int level = 0;  // 0 = L, 1 = H
  int defaultFunction = 0;
  int defaultLevel = 0;
};

// The I/O setting's rows: [0, 12) inputs, [12, 22) outputs. Their function and level are the
// working copy of the drive shown in the I/O setting dialog.
using IoTerminalRowSet = std::array<IoTerminalRow, kInputRows + kOutputRows>;
// The rows with their labels and defaults, function and level 0.
IoTerminalRowSet DefaultIoTerminalRows();
IoTerminalRow& InputRow(IoTerminalRowSet& rows, int row);
IoTerminalRow& OutputRow(IoTerminalRowSet& rows, int row);
const IoTerminalRow& InputRow(const IoTerminalRowSet& rows, int row);
const IoTerminalRow& OutputRow(const IoTerminalRowSet& rows, int row);

// Link terminal number of a row.
inline constexpr int InputTerminal(int row) { return row + kFirstInputTerminal; }
inline constexpr int OutputTerminal(int row) { return row; }

extern const char* const InputFunctionNames[kInputFunctionCount];
extern const char* const OutputFunctionNames[kOutputFunctionCount];
// "" for a number outside the table (a drive or a file may carry one).
const char* InputFunctionName(int function);
const char* OutputFunctionName(int function);

// "L" for 0, "H" for 1 (levels and live terminal states); anything else counts as H.
const char* LevelText(int level);

// Rows take the assignment of a drive's settings.
void CopyAssignmentToRows(const DriveSettingsRecord& settings, IoTerminalRowSet& rows);
// Rows take their defaults, and the settings the same values.
void ApplyDefaultAssignment(IoTerminalRowSet& rows, DriveSettingsRecord& settings);
// Rows (function and level) into a drive's settings.
void CopyRowsToAssignment(const IoTerminalRowSet& rows, DriveSettingsRecord& settings);

// The pair the send-all writes to terminal t (0 ... 23): outputs 0 ... 11 then inputs 0 ... 11
// of a drive's settings.
struct TerminalAssignment {
  int function = 0;
  int level = 0;
};
TerminalAssignment StoredAssignment(const DriveSettingsRecord& settings, int terminal);
// Stores what the drive reported for terminal t (0 ... 25): the low byte of the function.
void StoreTerminalAssignment(DriveSettingsRecord& settings, int terminal, std::int32_t function,
                             std::uint8_t level);

// Picker radio rules. Input picker: index r = 0 ... 28 is function r + 4, index 29 "NONE";
// output picker: index r = 0 ... 21 is function r + 2, index 22 "NONE".
inline constexpr int kInputRadioCount = 30;
inline constexpr int kOutputRadioCount = 23;
int InputRadioFor(int function);
int InputFunctionForRadio(int radio);
int OutputRadioFor(int function);
int OutputFunctionForRadio(int radio);

}  // namespace velmora
