/*
 * Holds the constant tables behind the parameter lists and maps each parameter number to where its
 * value lives. Each row of the two group tables holds upper, lower, default and name. The private
 * slot table sends each number 0 ... 31 to a group row or a logic flag.
 * ParameterLimitsForResolution combines a slot with the row tables to give a number's range.
 * ParseParameterText turns editor or file text into a saturated 32-bit value, which
 * ValidateParameterText checks against one row.
 */
#include "core/params/ParameterTable.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "core/params/DriveSettings.h"

namespace velmora {

namespace {
constexpr std::int32_t kLimit27 = 134217727;  // 2^27 - 1
}  // namespace

// The fields follow ParameterDef, with upper first: row 0 allows 200 ... 40000 with default 11.
// Rows 1 and 6 carry only the static speed uppers, since ParameterLimitsForResolution swaps in
// SpeedLimitForIndex for them.
const std::array<ParameterDef, kGroup1Rows> Group1Defs = {{
    {40000, 200, 11, "Pulse Per Revolution"},
    {kStaticMaxSpeedUpper, 1, 500000, "Max Speed [pps]"},
    {35000, 1, 1, "Start Speed [pps]"},
    {9999, 1, 100, "Accel Time [msec]"},
    {9999, 1, 100, "Decel Time [msec]"},
    {500, 1, 100, "Speed Override [%]"},
    {kStaticJogSpeedUpper, 1, 5000, "Jog Speed [pps]"},
    {35000, 1, 1, "Jog Start Speed [pps]"},
    {9999, 1, 100, "Jog Accel/Decel Time [msec]"},
    {kLimit27, -kLimit27, kLimit27, "S/W Limit+ [pulse]"},
    {kLimit27, -kLimit27, -kLimit27, "S/W Limit- [pulse]"},
    {15, 0, 0, "Position Loop Gain"},
    {15, 0, 0, "Inpos value"},
    {kLimit27, 1, 5000, "Pos Tracking Limit"},
    {kLimit27, 1, 5000, "Pos. Error OverFlag Limit[pulse]"},
}};

const std::array<ParameterDef, kGroup2Rows> Group2Defs = {{
    {500000, 1, 5000, "Org Speed [pps]"},
    {50000, 1, 1000, "Org Search Speed [pps]"},
    {9999, 1, 50, "Org Accel/Decel Time [msec]"},
    {4, 0, 0, "Org Method"},
    {1, 0, 0, "Org Dir"},
    {kLimit27, -kLimit27, 0, "Org Offset [pulse]"},
    {kLimit27, -kLimit27, 0, "Org Position Set[pulse]"},
    {1, 0, 0, "Org Sensor Logic"},
    {100, 10, 50, "Org Torque Ratio"},
}};

// Both arrays must keep the same order and length, because parameter 0 is an index into them:
// index 11 (kDefaultResolutionIndex) is 10000 in both.
const std::array<std::int32_t, kResolutionCount> ResolutionTable = {
    500, 800, 1000, 1600, 2000, 2500, 3600, 4000,
    5000, 6400, 7200, 10000, 16000, 20000, 32000, 40000};
const std::array<const char*, kResolutionCount> ResolutionTexts = {
    "500", "800", "1000", "1600", "2000", "2500", "3600", "4000",
    "5000", "6400", "7200", "10000", "16000", "20000", "32000", "40000"};

// The position is the parameter number, not a row, so entry 9 names parameter 9, whose slot is
// logic flag 0.
const std::array<const char*, kParameterCount> ParameterNames = {
    "Pulse Revolution",   "Axis Max Speed",     "Axis Start Speed",
    "Axis Acc Time",      "Axis Dec Time",      "Speed Override",
    "Jog Speed",          "Jog Start Speed",    "Jog Acc Dec time",
    "Servo Alarm Logic",  "Servo On Logic",     "Servo Alarm reset logic",
    "S/W Limit+",         "S/W Limit-",         "S/W stop method",
    "H/W stop method",    "Limit Sensor Logic", "Org Speed",
    "Org Search Speed",   "Org AccDec Time",    "Org Method",
    "Org Dir",            "Org Offset",         "Org Postion Set",
    "Org Sensor logic",   "Position Loop Gain", "Inpos value",
    "Pos Tracking Limit", "Motion Dir",         "Limit Sensor Dir",
    "Org Torgue Ratio",   "Pos.Error Overflow Limit"};

namespace {
using P = ParameterPlace;
// The position is the parameter number. Every group-1 row 0 ... 14, group-2 row 0 ... 8 and logic
// flag 0 ... 7 appears exactly once. The logic indexes match LogicFlags: number 14 maps to flag 6,
// and LogicFlags[6] names number 14.
constexpr std::array<ParameterSlot, kParameterCount> kSlots = {{
    {P::Group1, 0},  {P::Group1, 1},  {P::Group1, 2},  {P::Group1, 3},   // 0 ... 3
    {P::Group1, 4},  {P::Group1, 5},  {P::Group1, 6},  {P::Group1, 7},   // 4 ... 7
    {P::Group1, 8},  {P::Logic, 0},   {P::Logic, 1},   {P::Logic, 2},    // 8 ... 11
    {P::Group1, 9},  {P::Group1, 10}, {P::Logic, 6},   {P::Logic, 7},    // 12 ... 15
    {P::Logic, 3},   {P::Group2, 0},  {P::Group2, 1},  {P::Group2, 2},   // 16 ... 19
    {P::Group2, 3},  {P::Group2, 4},  {P::Group2, 5},  {P::Group2, 6},   // 20 ... 23
    {P::Group2, 7},  {P::Group1, 11}, {P::Group1, 12}, {P::Group1, 13},  // 24 ... 27
    {P::Logic, 4},   {P::Logic, 5},   {P::Group2, 8},  {P::Group1, 14},  // 28 ... 31
}};
}  // namespace

// Each entry's number must point back to a kSlots entry holding this same flag index, or a radio
// pair would show another parameter.
const std::array<LogicFlagInfo, kLogicFlagCount> LogicFlags = {{
    {9, "Alarm Logic", "L", "H"},
    {10, "ServoOn Logic", "L", "H"},
    {11, "Reset Logic", "L", "H"},
    {16, "Limit Sensor Logic", "L", "H"},
    {28, "Motion Dir", "CW", "CCW"},
    {29, "Limit Sensor Dir", "CW", "CCW"},
    {14, "S/W Limit Stop", "S-STOP", "E-STOP"},
    {15, "H/W Limit Stop", "S-STOP", "E-STOP"},
}};

// There is no range check, so a number outside 0 ... 31 indexes past the table.
ParameterSlot ParameterSlotFor(int number) { return kSlots[static_cast<std::size_t>(number)]; }

// Worked examples: "  -12ab" gives -12, "+7" gives 7, and "abc" or "" gives 0, since only white
// space and one sign precede the digits.
std::int32_t ParseParameterText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate in 64 bits and stop growing once past the 32-bit range (saturating like strtol
  // with a 32-bit long), so any length of digits is safe.
  constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // The cap is 2^31 rather than 2^31 - 1, so "-2147483648" still yields the 32-bit minimum.
    // Longer negative runs saturate there, and positive ones are clamped below.
    if (magnitude > kCap) magnitude = kCap;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // Only positive values can pass the 32-bit maximum, because magnitude never exceeds 2^31:
  // "9999999999" gives 2147483647.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

bool ParameterLimitsForResolution(int number, std::int32_t resolutionIndex, std::int32_t& lower,
                                  std::int32_t& upper) {
  if (number < 0 || number >= kParameterCount) return false;
  const ParameterSlot slot = ParameterSlotFor(number);
  // Number 0 is handled before the switch. Its slot is group-1 row 0, whose 200 ... 40000 range is
  // in pulses, while the stored value is a table index 0 ... 15.
  if (number == 0) {
    lower = 0;
    upper = kResolutionCount - 1;
    return true;
  }
  switch (slot.place) {
    case ParameterPlace::Logic:
      lower = 0;
      upper = 1;
      return true;
    case ParameterPlace::Group1:
      lower = Group1Defs[slot.index].lower;
      // Slot rows 1 and 6 are the max-speed and jog-speed rows, whose upper limit follows the
      // pulses per revolution chosen by resolutionIndex.
      upper = (slot.index == 1 || slot.index == 6) ? SpeedLimitForIndex(resolutionIndex)
                                                   : Group1Defs[slot.index].upper;
      return true;
    case ParameterPlace::Group2:
      lower = Group2Defs[slot.index].lower;
      upper = Group2Defs[slot.index].upper;
      return true;
  }
  // This is reached only if slot.place holds a value outside the three enumerators.
  return false;
}

bool ValidateParameterText(const ParameterDef& def, std::string_view text, std::int32_t& value) {
  // value is written even when the check below fails, so callers get the converted number either
  // way.
  value = ParseParameterText(text);
  return def.lower <= value && value <= def.upper;
}

}  // namespace velmora
