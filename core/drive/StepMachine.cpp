/*
 * Runs a job's life cycle: Tick counts off the settling ticks, then calls the subclass's Step once
 * per tick until Finish or a Fail form sets Done or Failed.
 */
#include "core/drive/StepMachine.h"

#include <utility>

#include "core/drive/SweepMessages.h"

namespace velmora {

StepMachine::StepMachine(Link& link, std::int32_t driveId, int settlingTicks)
    : m_link(link),
      m_driveId(driveId),
      m_settlingTicks(settlingTicks),
      m_state(settlingTicks > 0 ? State::Settling : State::Running) {}

StepMachine::State StepMachine::Tick() {
  if (Finished()) return m_state;
  if (m_state == State::Settling) {
    // The last settling tick only switches over; the next tick sends the first request.
    if (++m_ticks >= m_settlingTicks) m_state = State::Running;
    return m_state;
  }
  Step();
  return m_state;
}

void StepMachine::Cancel() {
  if (!Finished()) m_state = State::Cancelled;
}

void StepMachine::Finish(std::string message) {
  m_message = std::move(message);
  m_state = State::Done;
}

void StepMachine::Fail(int result) { FailAt(result, -1); }

void StepMachine::FailAt(int result, int number) {
  // Fail(int) passes -1 as the number, so that text names no parameter.
  FailCoded(result, SweepFailureCode(m_link, result),
            SweepFailureText(m_link, result, m_driveId, number, m_language));
}

void StepMachine::FailCoded(int result, int code, std::string message) {
  Fail(result, std::move(message));
  // Set after Fail, because Fail resets the code to 0.
  m_errorCode = code;
}

void StepMachine::Fail(int result, std::string message) {
  m_errorCode = 0;
  m_lastResult = result;
  m_message = std::move(message);
  m_state = State::Failed;
}

}  // namespace velmora
