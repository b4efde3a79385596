/*
 * Reads every drive parameter of one drive, one per tick, and hands each value to a store callback
 * chosen by the constructor: either the shared settings table or a job's own record.
 */
#include "core/params/ParamReadSweep.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/params/DriveSettings.h"

namespace velmora {

ParamReadSweep::ParamReadSweep(Link& link, std::int32_t driveId, DriveSettingsTable& settings)
    : StepMachine(link, driveId, kSettlingTicks),
      m_store([&settings, driveId](int number, std::int32_t value) {
        StoreParameterValue(settings, driveId, number, value);
      }),
      m_forget([&settings, driveId] { ForgetParameterValues(settings, driveId); }) {}

ParamReadSweep::ParamReadSweep(Link& link, std::int32_t driveId, DriveSettingsRecord& into)
    : StepMachine(link, driveId, kSettlingTicks),
      m_store([&into](int number, std::int32_t value) { StoreParameterValue(into, number, value); }),
      m_forget([&into] { into.known.fill(false); }) {}

void ParamReadSweep::Step() {
  const auto id = static_cast<std::uint8_t>(DriveId());
  // From the first request on, what the tool held before no longer passes for the drive's.
  if (m_next == 0) m_forget();
  // The sweep finishes when m_next reaches kParameterCount, so the byte sent is the index itself.
  const auto number = static_cast<std::uint8_t>(m_next);
  LogGetParameter(GetLink(), id, number);
  const auto reply = Darvix_GetParameter(GetLink(), id, number);
  SetLastResult(reply.result);
  // The failure is reported with the number that failed, and m_next stays on it, so NextNumber
  // counts only stored values.
  if (reply.result != 1) return FailAt(reply.result, m_next);
  m_store(m_next, reply.value);
  if (++m_next == kParameterCount) Finish();
}

}  // namespace velmora
