#pragma once

#include <cstdint>
#include <string>

#include "core/params/MotorParameters.h"

namespace velmora {

// The motor-parameter read or write as a step machine over the defined rows 0 ... 130
// (drive parameter numbers 100 ... 230; never a number below 100). The first 20 ticks settle,
// then each tick reads or writes one row of MotorValues of the sweep's drive, with its log line.
// The first failure ends the sweep with a message; values already read or written stay.
class MotorParamSweep {
 public:
  enum class Mode { Read, Write };
  enum class State { Settling, Running, Done, Failed };

  static constexpr int kSettlingTicks = 20;
  static constexpr int kRows = kMotorParameterDefined;

  // ReadDrive and motorWriteMode as they are now.
  MotorParamSweep();
  MotorParamSweep(std::int32_t driveId, Mode mode);

  State Tick();

  State GetState() const { return m_state; }
  bool Finished() const { return m_state == State::Done || m_state == State::Failed; }
  bool Settling() const { return m_state == State::Settling; }
  Mode GetMode() const { return m_mode; }
  // Rows done x 100 / 131, for a 0 ... 100 progress bar.
  int Progress() const { return m_next * 100 / kRows; }
  int NextIndex() const { return m_next; }
  int result() const { return m_result; }
  int LastResult() const { return m_lastResult; }
  std::int32_t DriveId() const { return m_driveId; }
  const std::string& Message() const { return m_message; }

 private:
  std::int32_t m_driveId;
  Mode m_mode;
  State m_state = State::Settling;
  int m_ticks = 0;
  int m_next = 0;
  int m_result = 1;
  int m_lastResult = 1;
  std::string m_message;
};

}  // namespace velmora
