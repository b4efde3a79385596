#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The number fields of the motion windows: which control, which drive parameter it edits
// (-1 for none) and the values it accepts.
struct MotionEdit {
  int controlId;
  int parameter;
  std::int32_t min;
  std::int32_t max;
};

inline constexpr std::int32_t kMaxMovePulse = 134217727;

// Moving test: POSITION, PULSE, the move, jog and origin parameters. The origin method (combo
// 1075, parameter 20) is a list choice and not in the table.
inline constexpr MotionEdit kMoveTestEdits[] = {
    {1067, -1, -kMaxMovePulse, kMaxMovePulse},  // POSITION
    {1022, -1, -kMaxMovePulse, kMaxMovePulse},  // PULSE
    {1038, 1, 1, 500000},                        // Target PPS
    {1039, 2, 1, 35000},                         // Start PPS
    {1040, 3, 1, 9999},                          // Accel
    {1042, 4, 1, 9999},                          // Decel
    {1043, 6, 1, 500000},                        // JOG SPEED
    {1044, 8, 1, 9999},                          // JOG Accel
    {1045, 18, 1, 500000},                       // origin SEARCH speed
    {1046, 17, 1, 500000},                       // origin SPEED
    {1047, 19, 1, 9999},                         // origin Accel/Decel
};
inline constexpr int kOriginMethodParameter = 20;
inline constexpr int kOriginMethodCount = 5;

// Two-axis test, per axis: Move Pulse, SPEED, Accel Time, Decel Time.
inline constexpr MotionEdit kLinearAxis1Edits[] = {
    {1156, -1, -kMaxMovePulse, kMaxMovePulse},
    {1157, 1, 1, 500000},
    {1158, 3, 1, 9999},
    {1159, 4, 1, 9999},
};
inline constexpr MotionEdit kLinearAxis2Edits[] = {
    {1163, -1, -kMaxMovePulse, kMaxMovePulse},
    {1164, 1, 1, 500000},
    {1165, 3, 1, 9999},
    {1166, 4, 1, 9999},
};

// A field's text as a value: optional blanks, an optional sign and decimal digits, at most 16
// characters, within [min, max]. False for anything else.
bool ParseEditValue(const std::string& text, std::int32_t min, std::int32_t max,
                    std::int32_t& value);

// The drive a motion window opens on: TestDrive, unless it names no drive (100 and above, or
// below 1), in which case drive 1.
std::int32_t UsableTestDrive(std::int32_t testDrive);

}  // namespace velmora
