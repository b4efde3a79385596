#include "core/params/ParamWriteSweep.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/params/DriveSettings.h"
#include "core/drive/SweepMessages.h"

namespace velmora {

ParamWriteSweep::ParamWriteSweep(std::int32_t driveId, ValueFn values)
    : ParamWriteSweep(driveId, std::move(values), Options{}) {}

ParamWriteSweep::ParamWriteSweep(std::int32_t driveId, ValueFn values, Options options)
    : m_driveId(driveId),
      m_values(std::move(values)),
      m_options(options),
      m_count(options.count < 0 ? 0 : (options.count > kParameterCount ? kParameterCount : options.count)) {
  if (!m_values) {
    m_values = [driveId](int number) { return ReadParameterValue(driveId, number); };
  }
}

void ParamWriteSweep::Record(int number, int result) {
  if (result == 1) return;
  if (m_failures++ == 0) {
    m_firstFailedNumber = number;
    m_firstFailedResult = result;
  }
}

ParamWriteSweep::State ParamWriteSweep::Tick() {
  const auto id = static_cast<std::uint8_t>(m_driveId);
  if (m_state == State::Writing && m_next >= m_count) {
    m_state = m_options.saveToRom ? State::Saving : State::Done;
  }
  switch (m_state) {
    case State::Writing: {
      const std::int32_t value = m_values(m_next);
      const auto number = static_cast<std::uint8_t>(m_next);
      LogSetParameter(id, number, value);
      const int result = Darvix_SetParameter(id, number, value);
      Record(m_next, result);
      ++m_next;
      if (result != 1 && m_options.stopOnFailure) {
        m_state = State::Failed;
      } else if (m_next == m_count) {
        m_state = m_options.saveToRom ? State::Saving : State::Done;
      }
      break;
    }
    case State::Saving:
      LogSaveAllParameters(id);
      m_saveResult = Darvix_SaveAllParameters(id);
      Record(kParameterCount, m_saveResult);
      m_state = (m_saveResult != 1 && m_options.stopOnFailure) ? State::Failed : State::Done;
      break;
    case State::Done:
    case State::Failed:
      break;
  }
  return m_state;
}

std::string ParamWriteSweep::Message() const {
  if (m_failures != 0) return SweepFailureText(m_firstFailedResult, m_driveId);
  if (m_state == State::Done && m_options.saveToRom) return kSavedText;
  return {};
}

}  // namespace velmora
