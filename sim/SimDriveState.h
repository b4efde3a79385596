#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/SimProtocol.h"

namespace velmora::sim {

inline constexpr int kSimParameterCount = 32;
inline constexpr int kSimMotorParameterCount = 131;  // numbers 100 ... 230
inline constexpr int kSimMotorParameterBase = 100;
inline constexpr int kSimTerminalCount = 26;         // 0 ... 11 outputs, 12 ... 25 inputs
inline constexpr int kSimFirstInputTerminal = 12;

// Status word bits the drive reports in its status reply.
namespace status {
inline constexpr std::uint32_t Error = 1u << 0;
inline constexpr std::uint32_t HwPlusLimit = 1u << 1;
inline constexpr std::uint32_t HwMinusLimit = 1u << 2;
inline constexpr std::uint32_t SwPlusLimit = 1u << 3;
inline constexpr std::uint32_t SwMinusLimit = 1u << 4;
inline constexpr std::uint32_t EmgStop = 1u << 15;
inline constexpr std::uint32_t SlowStop = 1u << 16;
inline constexpr std::uint32_t OrgReturning = 1u << 17;
inline constexpr std::uint32_t Inposition = 1u << 18;
inline constexpr std::uint32_t ServoOn = 1u << 19;
inline constexpr std::uint32_t PtStopped = 1u << 21;  // a table run has ended
inline constexpr std::uint32_t OriginSensor = 1u << 22;
inline constexpr std::uint32_t OrgRetOk = 1u << 24;
inline constexpr std::uint32_t MotionCw = 1u << 25;
inline constexpr std::uint32_t Motioning = 1u << 26;
inline constexpr std::uint32_t MotionAccel = 1u << 28;
inline constexpr std::uint32_t MotionDecel = 1u << 29;
inline constexpr std::uint32_t MotionConstant = 1u << 30;
}  // namespace status

// A copy of one simulated drive's state, for tests and the console.
struct SimDriveState {
  int id = 0;
  bool plugged = false;
  std::uint8_t driveType = 1;
  std::array<std::uint8_t, 3> version{};
  std::uint8_t motor = 0;

  std::array<std::int32_t, kSimParameterCount> params{};
  std::array<std::int32_t, kSimParameterCount> romParams{};
  std::array<std::uint8_t, kSimMotorParameterCount> motorParams{};
  std::array<std::uint8_t, kSimMotorParameterCount> romMotorParams{};
  std::array<std::uint16_t, kSimTerminalCount> ioFunction{};
  std::array<std::uint8_t, kSimTerminalCount> ioLevel{};
  std::array<std::uint16_t, kSimTerminalCount> romIoFunction{};
  std::array<std::uint8_t, kSimTerminalCount> romIoLevel{};

  std::uint32_t inputs = 0;   // bit i = input terminal 12 + i
  std::uint32_t outputs = 0;  // bit k = output terminal k
  std::uint8_t alarm = 0;
  bool servoOn = false;
  std::int32_t commandPos = 0;
  std::int32_t actualPos = 0;
  std::int32_t velocity = 0;  // pps, signed
  std::int32_t target = 0;
  std::uint32_t statusWord = 0;
  std::uint16_t runningItem = kSimNoItem;

  std::array<bool, kSimTableItems> itemPresent{};
  std::array<std::array<std::uint8_t, kSimItemSize>, kSimTableItems> items{};  // working table
  std::array<std::array<std::uint8_t, kSimItemSize>, kSimTableItems> romItems{};
  std::vector<std::uint32_t> flash;  // words written since the last erase, in order
  bool flashErased = false;
  bool bootMode = false;  // a boot-mode check since the last power-up
};

}  // namespace velmora::sim
