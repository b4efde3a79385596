#pragma once

#include <cstdint>
#include <string>

#include "core/i18n/Language.h"

namespace velmora {

// Lamp labels of the axis status word, index = bit. Bits 13, 14 and 31 have no lamp (empty).
// "Inposition" stands at bit 10 and at bit 18 as the moving test shows them.
inline constexpr int kStatusBitCount = 32;
extern const char* const StatusBitLabels[kStatusBitCount];

// The moving test's lamps: bits 0 ... 12 in a left column at x = 469, bits 15 ... 30 in a right
// column at x = 603, 19 pixels apart from y = 115 (client pixels, 12 x 12 each).
inline constexpr int kLampCount = 29;
inline constexpr int kLampSize = 12;
struct LampPoint {
  int x = -1;
  int y = -1;
};
bool HasLamp(int bit);
// {-1, -1} for a bit without a lamp (13, 14, 31) or outside 0 ... 31.
LampPoint LampPosition(int bit);

// The status word as the windows show it: "0x%08x".
std::string StatusWordText(std::uint32_t statusWord);
// Labels of the lit lamps in bit order, joined by ", " ("" when none is lit).
std::string LitLampLabels(std::uint32_t statusWord);

// Bits the motion windows act on.
inline constexpr int kStatusBitInPosition = 18;
inline constexpr int kStatusBitServoOn = 19;

// Alarm texts by alarm code 0 ... 16; code 0 is the empty text.
inline constexpr int kAlarmTextCount = 17;
extern const char* const AlarmTexts[kAlarmTextCount];

// "" for codes outside the table. The English table mends the Korean UI's misspelt names
// ("NDERVOLT") and names every alarm "... Error"; the lines stay as they are.
const char* AlarmText(int code, Language language = Language::Korean);
// The alarm report's text: the alarm text, then "\nDrive ID : %d". A code without a text
// (above 16) is reported as "Error No.%d" so that the report never reads past the table.
std::string AlarmReportText(int code, int driveId, Language language = Language::Korean);

}  // namespace velmora
