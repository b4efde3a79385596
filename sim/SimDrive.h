#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sim/SimAxis.h"
#include "sim/SimBootLoader.h"
#include "sim/SimDriveState.h"
#include "sim/SimProtocol.h"
#include "sim/SimRom.h"

namespace velmora::sim {

struct SimDriveConfig {
  int id = 1;
  std::array<std::uint8_t, 3> version{2, 0, 5};
  std::uint8_t motor = 7;
  bool bootloader = true;
  bool resetOnDownload = false;  // SimBootFaults::resetSettings from the start
};

// One drive behind the link device: parameters with ROM copies, I/O map and live I/O, alarm,
// motion, position table with its runner, linear moves and boot loader.
class SimDrive {
 public:
  SimDrive(const SimDriveConfig& config, const SimRom& rom);

  // One request addressed to this drive; always answers.
  SimReply Handle(std::uint8_t command, const std::uint8_t* payload, std::size_t length);
  // Lets `seconds` of drive time pass.
  void Advance(double seconds);

  void RaiseAlarm(std::uint8_t code);
  // Live input state of input `n` (terminal 12 + n).
  void SetInput(int n, bool on);
  // Power returns: working copies from ROM, servo off, motion and alarm cleared.
  void PowerCycle();

  const SimRom& Rom() const { return m_rom; }
  SimBootLoader& BootLoader() { return m_boot; }
  SimDriveState State() const;
  int Id() const { return m_config.id; }

 private:
  struct Item {
    std::array<std::uint8_t, kSimItemSize> bytes{};
    std::uint16_t U16(std::size_t at) const {
      return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    }
    std::int32_t S32(std::size_t at) const {
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[at]) |
                                       static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                                       static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                                       static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    }
  };

  // One handler per command group; the request's length is already checked against the
  // command table (the boot loader checks its block writes itself).
  SimReply Identify() const;
  SimReply HandleParameters(std::uint8_t command, const std::uint8_t* p);
  SimReply HandleIo(std::uint8_t command, const std::uint8_t* p);
  SimReply HandleMotion(std::uint8_t command, const std::uint8_t* p);
  SimReply AllStatus() const;
  SimReply HandleLinear(std::uint8_t command, const std::uint8_t* p);
  SimReply HandleTable(std::uint8_t command, const std::uint8_t* p);
  SimReply HandleBootLoader(std::uint8_t command, const std::uint8_t* p, std::size_t length);

  std::uint8_t MotionRefusal() const;
  std::uint8_t CheckSpeed(std::int32_t speed) const;
  SimProfile MoveProfile(double speed) const;
  void ApplyLimits();
  void StopAll(bool quick);
  void StartOrigin();
  void FinishOrigin();
  void ClearPositionCounter();

  bool FunctionActive(int inputFunction) const;
  std::uint64_t ActiveFunctions() const;  // bit f = input function f active
  void UpdateInputFunctions();
  bool InputActive(int terminal) const;
  std::uint32_t StatusWord() const;
  // How far the actual position trails the command position: a stepper under closed-loop
  // control lags while its speed changes and catches up at constant speed and at rest.
  double FollowingError() const;
  std::uint32_t OutputBits() const;

  // Position table runner.
  void LoadTableFromRom();
  bool StartItem(int item);
  void StepTable(double dt);
  int NextItem(int item);
  void EndRun();

  SimDriveConfig m_config;
  SimRom m_rom;
  SimRom m_work;
  std::uint32_t m_inputs = 0;
  std::uint16_t m_userOutputs = 0;  // bit k = "User OUTk"
  std::uint64_t m_activeFunctions = 0;  // input functions active at the last look
  std::uint8_t m_alarm = 0;
  bool m_servoOn = false;
  SimAxis m_axis;
  double m_sensorPos = -2000;  // the origin sensor, in the current coordinates
  bool m_originRunning = false;
  bool m_orgRetOk = false;
  bool m_emgStop = false;  // after a quick stop, until the next servo on or alarm reset

  std::array<Item, kSimTableItems> m_items{};
  std::array<bool, kSimTableItems> m_present{};
  std::array<std::uint16_t, kSimTableItems> m_loops{};
  bool m_running = false;
  bool m_runAll = false;
  int m_item = -1;
  bool m_delaying = false;
  double m_delayLeft = 0;
  bool m_ptEnd = false;
  bool m_stopItem = false;  // the running item is a STOP: the table ends after it

  bool m_linearLoaded = false;
  std::int32_t m_linearDistance = 0;
  std::int32_t m_linearSpeed = 0;
  std::int32_t m_linearReference = 0;
  std::uint16_t m_linearAccel = 0;
  std::uint16_t m_linearDecel = 0;

  SimBootLoader m_boot;
};

}  // namespace velmora::sim
