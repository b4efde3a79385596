#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velmora {

inline constexpr int kParameterCount = 32;  // numbers 0 ... 31
inline constexpr int kGroup1Rows = 15;      // "Parameter" list
inline constexpr int kGroup2Rows = 9;       // "Origin Parameter" list
inline constexpr int kLogicFlagCount = 8;   // radio-pair parameters

// One row of a parameter list. The upper limits of rows G1-1 and G1-6 follow the drive's
// pulses per revolution and are looked up per drive (Group1Def); everything else is constant.
struct ParameterDef {
  std::int32_t upper;
  std::int32_t lower;
  std::int32_t defaultValue;
  const char* name;  // display name (UTF-8)
};

extern const std::array<ParameterDef, kGroup1Rows> Group1Defs;
extern const std::array<ParameterDef, kGroup2Rows> Group2Defs;

// Static upper limits of the two speed rows, before any refresh.
inline constexpr std::int32_t kStaticMaxSpeedUpper = 2500000;
inline constexpr std::int32_t kStaticJogSpeedUpper = 500000;

// Pulses per revolution that parameter 0 indexes, and the same values as display texts.
inline constexpr int kResolutionCount = 16;
extern const std::array<std::int32_t, kResolutionCount> ResolutionTable;
extern const std::array<const char*, kResolutionCount> ResolutionTexts;
inline constexpr std::int32_t kDefaultResolutionIndex = 11;  // 10000 pulses

// Short names used as comments in parameter files, index = parameter number.
extern const std::array<const char*, kParameterCount> ParameterNames;

// Where a parameter's value lives in a drive's settings record.
enum class ParameterPlace : std::uint8_t { Group1, Group2, Logic };
struct ParameterSlot {
  ParameterPlace place;
  int index;  // row of group 1 / group 2, or logic flag 0 ... 7
};
// Slot of parameter `number` (0 ... 31); callers check the range first.
ParameterSlot ParameterSlotFor(int number);

// The radio pair that shows a logic flag: group caption and the two button texts.
struct LogicFlagInfo {
  int number;  // parameter number
  const char* group;
  const char* first;   // value 0
  const char* second;  // value 1
};
// Index = logic flag 0 ... 7 (ordered by radio group, not by parameter number).
extern const std::array<LogicFlagInfo, kLogicFlagCount> LogicFlags;

// Text to value as the editors and files convert it: leading white space and one sign allowed,
// conversion stops at the first non-digit, no digits gives 0; saturates at the 32-bit range.
std::int32_t ParseParameterText(std::string_view text);

// Valid range of parameter `number` for a drive whose parameter 0 is `resolutionIndex`, as a
// value (parameter 0 is an index 0 ... 15, logic flags 0 ... 1, the speed rows use
// SpeedLimitForIndex). False for numbers outside 0 ... 31. ParameterLimits (DriveSettings.h)
// takes the index from a drive's settings.
bool ParameterLimitsForResolution(int number, std::int32_t resolutionIndex, std::int32_t& lower,
                                  std::int32_t& upper);

// Editor validation of one row: converts `text`, true when lower <= value <= upper.
bool ValidateParameterText(const ParameterDef& def, std::string_view text, std::int32_t& value);

}  // namespace velmora
