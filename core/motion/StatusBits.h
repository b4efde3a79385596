#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Lamp labels of the axis status word, index = bit. Bits 13, 14 and 31 have no lamp (empty).
// "Inposition" stands at bit 10 and at bit 18 as the moving test shows them.
inline constexpr int kStatusBitCount = 32;
extern const char* const StatusBitLabels[kStatusBitCount];

// Bits the motion windows act on.
inline constexpr int kStatusBitInPosition = 18;
inline constexpr int kStatusBitServoOn = 19;

// Alarm texts by alarm code 0 ... 16; code 0 is the empty text.
inline constexpr int kAlarmTextCount = 17;
extern const char* const AlarmTexts[kAlarmTextCount];

// "" for codes outside the table.
const char* AlarmText(int code);
// The alarm report's text: the alarm text, then "\nDrive ID : %d". A code without a text
// (above 16) is reported as "Error No.%d" so that the report never reads past the table.
std::string AlarmReportText(int code, int driveId);

}  // namespace velmora
