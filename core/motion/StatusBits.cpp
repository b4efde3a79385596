/*
 * Holds the status-bit labels and alarm texts and formats status words and alarm reports from
 * them. HasLamp decides which bits have a lamp. LampPosition places those bits in two columns of
 * 19-pixel rows, and LitLampLabels joins the labels of set bits that have lamps. AlarmText picks
 * the English table for English and AlarmTexts for any other language. AlarmReportText falls back
 * to a bare number for codes outside the tables.
 */
#include "core/motion/StatusBits.h"

#include <cstdio>

namespace velmora {

const char* const StatusBitLabels[kStatusBitCount] = {
    "Error",         // 0
    "H/W + Limit",   // 1
    "H/W - Limit",   // 2
    "S/W + Limit",   // 3
    "S/W - Limit",   // 4
    "Pos OverFlow",  // 5
    "Under Volt",    // 6
    "Over Speed",    // 7
    "Over Load",     // 8
    "Over Heat",     // 9
    "Inposition",    // 10
    "Over InPulse",  // 11
    "Input(SV-ON)",  // 12
    "",              // 13
    "",              // 14
    "Emg Stop",      // 15
    "Slow Stop",     // 16
    "Org Returning", // 17
    "Inposition",    // 18
    "Servo On",      // 19
    "Alarm Reset",   // 20
    "PT Stopped",    // 21
    "Origin Sensor", // 22
    "Z Pulse",       // 23
    "Org Ret OK",    // 24
    "Motion CW",     // 25
    "Motioning",     // 26
    "Motion Pause",  // 27
    "Motion Accel",  // 28
    "Motion Decel",  // 29
    "Motion Constatnt",  // 30
    "",              // 31
};

const char* const AlarmTexts[kAlarmTextCount] = {
    "",
    "Error No.1\n\n OVERSPEED Error",
    "Error No.2\n\n OVERTEMP Error",
    "Error No.3\n\n NDERVOLT Error",
    "Error No.4\n\n MOTORCONNECT Error",
    "Error No.5\n\n RUNPOS Error",
    "Error No.6\n\n STOPPOS Error",
    "Error No.7\n\n INPOSITION Error",
    "Error No.8\n\n INPULSE Error",
    "Error No.9\n\n MOTOR-SYSTEM Error",
    "Error No.10\n\n MOTOR-EEPROM",
    "Error No.11\n\n INPULSE_SERVOON",
    "Error No.12\n\n MASTEREEPROM",
    "Error No.13\n\n COMM (Motor) Error",
    "Error No.14\n\n COMM (Master) Error",
    "Error No.15\n\n COMM (Motion) Error",
    "Error No.16\n\n COMM (SLAVE) Error",
};

namespace {

constexpr const char* kEnglishAlarmTexts[kAlarmTextCount] = {
    "",
    "Error No.1\n\n OVERSPEED Error",
    "Error No.2\n\n OVERTEMP Error",
    "Error No.3\n\n UNDERVOLT Error",
    "Error No.4\n\n MOTORCONNECT Error",
    "Error No.5\n\n RUNPOS Error",
    "Error No.6\n\n STOPPOS Error",
    "Error No.7\n\n INPOSITION Error",
    "Error No.8\n\n INPULSE Error",
    "Error No.9\n\n MOTOR-SYSTEM Error",
    "Error No.10\n\n MOTOR-EEPROM Error",
    "Error No.11\n\n INPULSE_SERVOON Error",
    "Error No.12\n\n MASTER-EEPROM Error",
    "Error No.13\n\n COMM (Motor) Error",
    "Error No.14\n\n COMM (Master) Error",
    "Error No.15\n\n COMM (Motion) Error",
    "Error No.16\n\n COMM (SLAVE) Error",
};

}  // namespace

// Bits 13, 14 and 31 have no lamp, and their labels are empty.
bool HasLamp(int bit) { return (bit >= 0 && bit <= 12) || (bit >= 15 && bit <= 30); }

LampPoint LampPosition(int bit) {
  if (!HasLamp(bit)) return {};
  // Bit 0 sits at (469, 115) and bit 12 at (469, 343). Bits 15 to 30 restart at y 115 in the
  // second column, so bit 30 sits at (603, 400). Bits without a lamp get a default-constructed
  // LampPoint.
  if (bit <= 12) return {469, 115 + 19 * bit};
  return {603, 115 + 19 * (bit - 15)};
}

std::string StatusWordText(std::uint32_t statusWord) {
  char text[16];
  // "0x" plus eight hex digits is 10 characters; bit 18 alone prints 0x00040000.
  std::snprintf(text, sizeof text, "0x%08x", statusWord);
  return text;
}

std::string LitLampLabels(std::uint32_t statusWord) {
  std::string labels;
  for (int bit = 0; bit < kStatusBitCount; ++bit) {
    // >> binds tighter than &, so this tests one bit. Worked example: 0x00040401 gives "Error,
    // Inposition, Inposition" (bits 0, 10, 18).
    if (!HasLamp(bit) || (statusWord >> bit & 1u) == 0) continue;
    if (!labels.empty()) labels += ", ";
    labels += StatusBitLabels[bit];
  }
  return labels;
}

const char* AlarmText(int code, Language language) {
  // Negative or too large codes give an empty text.
  if (code < 0 || code >= kAlarmTextCount) return "";
  return language == Language::English ? kEnglishAlarmTexts[code] : AlarmTexts[code];
}

std::string AlarmReportText(int code, int driveId, Language language) {
  char line[64];
  std::string text;
  if (code >= 0 && code < kAlarmTextCount) {
    // Code 0 has an empty text, so the report is only the drive line.
    text = AlarmText(code, language);
  } else {
    // Worked example: code 20 gives "Error No.20".
    std::snprintf(line, sizeof line, "Error No.%d", code);
    text = line;
  }
  // Worked example: code 2 on drive 3 ends in "OVERTEMP Error\nDrive ID : 3".
  std::snprintf(line, sizeof line, "\nDrive ID : %d", driveId);
  return text + line;
}

}  // namespace velmora
