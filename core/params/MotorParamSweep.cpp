#include "core/params/MotorParamSweep.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"

namespace velmora {

static_assert(MotorParameterNumber(MotorParamSweep::kRows - 1) <= 255,
              "motor parameter numbers must fit one byte");
static_assert(MotorParamSweep::kRows <= kMotorValueCount, "every swept row needs storage");

MotorParamSweep::MotorParamSweep(std::int32_t driveId, Mode mode)
    : StepMachine(driveId, kSettlingTicks), m_mode(mode) {}

void MotorParamSweep::Step() {
  const auto id = static_cast<std::uint8_t>(DriveId());
  if (m_mode == Mode::Read && m_next == 0) ForgetMotorValues(DriveId());
  // Rows never read or typed are passed over without a request.
  if (m_mode == Mode::Write) {
    while (m_next < kRows && !MotorValueKnown(DriveId(), m_next)) ++m_next;
    if (m_next == kRows) return Finish();
  }
  const auto number = static_cast<std::uint8_t>(MotorParameterNumber(m_next));
  int result = 0;
  if (m_mode == Mode::Read) {
    LogGetParameter(id, number);
    std::int32_t value = 0;
    result = Darvix_GetParameter(id, number, value);
    if (result == 1) StoreMotorValue(DriveId(), m_next, value);
  } else {
    const std::int32_t value = MotorValue(DriveId(), m_next);
    LogSetParameter(id, number, value);
    result = Darvix_SetParameter(id, number, value);
  }
  SetLastResult(result);
  if (result != 1) return FailAt(result, number);
  ++m_next;
  // A write ends with the last known row, not a tick later.
  if (m_mode == Mode::Write)
    while (m_next < kRows && !MotorValueKnown(DriveId(), m_next)) ++m_next;
  if (m_next == kRows) Finish();
}

}  // namespace velmora
