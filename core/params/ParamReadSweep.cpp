#include "core/params/ParamReadSweep.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/params/DriveSettings.h"
#include "core/drive/SweepMessages.h"

namespace velmora {

ParamReadSweep::ParamReadSweep() : ParamReadSweep(ReadDrive) {}

ParamReadSweep::ParamReadSweep(std::int32_t driveId, StoreFn store)
    : m_driveId(driveId), m_store(std::move(store)) {
  if (!m_store) {
    m_store = [driveId](int number, std::int32_t value) {
      StoreParameterValue(driveId, number, value);
    };
  }
}

ParamReadSweep::State ParamReadSweep::Tick() {
  if (Finished()) return m_state;
  if (m_state == State::Settling) {
    if (++m_ticks < kSettlingTicks) return m_state;
    m_state = State::Reading;  // the next tick sends the first request
    return m_state;
  }
  const auto id = static_cast<std::uint8_t>(m_driveId);
  const auto number = static_cast<std::uint8_t>(m_next);
  LogGetParameter(id, number);
  std::int32_t value = 0;
  m_lastResult = Darvix_GetParameter(id, number, value);
  if (m_lastResult != 1) {
    m_readResult = 0;
    m_message = SweepFailureText(m_lastResult, m_driveId);
    m_state = State::Failed;
    return m_state;
  }
  m_store(m_next, value);
  if (++m_next == kParameterCount) m_state = State::Done;
  return m_state;
}

void ParamReadSweep::Cancel() {
  if (!Finished()) m_state = State::Cancelled;
}

}  // namespace velmora
