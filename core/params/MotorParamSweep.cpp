#include "core/params/MotorParamSweep.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/drive/SweepMessages.h"

namespace velmora {

static_assert(MotorParameterNumber(MotorParamSweep::kRows - 1) <= 255,
              "motor parameter numbers must fit one byte");
static_assert(MotorParamSweep::kRows <= kMotorValueCount, "every swept row needs storage");

MotorParamSweep::MotorParamSweep()
    : MotorParamSweep(ReadDrive, motorWriteMode == 1 ? Mode::Write : Mode::Read) {}

MotorParamSweep::MotorParamSweep(std::int32_t driveId, Mode mode)
    : m_driveId(driveId), m_mode(mode) {}

MotorParamSweep::State MotorParamSweep::Tick() {
  if (Finished()) return m_state;
  if (m_state == State::Settling) {
    if (++m_ticks >= kSettlingTicks) m_state = State::Running;
    return m_state;
  }
  const auto id = static_cast<std::uint8_t>(m_driveId);
  const auto number = static_cast<std::uint8_t>(MotorParameterNumber(m_next));
  if (m_mode == Mode::Read) {
    LogGetParameter(id, number);
    std::int32_t value = 0;
    m_lastResult = Darvix_GetParameter(id, number, value);
    if (m_lastResult == 1) StoreMotorValue(m_driveId, m_next, value);
  } else {
    const std::int32_t value = MotorValue(m_driveId, m_next);
    LogSetParameter(id, number, value);
    m_lastResult = Darvix_SetParameter(id, number, value);
  }
  if (m_lastResult != 1) {
    m_result = 0;
    m_message = SweepFailureText(m_lastResult, m_driveId);
    m_state = State::Failed;
    return m_state;
  }
  if (++m_next == kRows) m_state = State::Done;
  return m_state;
}

}  // namespace velmora
