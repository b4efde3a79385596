/*
 * Reads one terminal per StepMachine tick. It logs and sends the read for terminal m_next, stores
 * the reply through StoreTerminalAssignment and finishes after terminal 25.
 */
#include "core/io/IoReadSweep.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"

namespace velmora {

IoReadSweep::IoReadSweep(Link& link, std::int32_t driveId, DriveSettingsRecord& into)
    : StepMachine(link, driveId, 0), m_into(into) {}

void IoReadSweep::Step() {
  const auto id = static_cast<std::uint8_t>(DriveId());
  const auto terminal = static_cast<std::uint8_t>(m_next);
  LogGetIOAssignMap(GetLink(), id, terminal);
  const auto reply = Darvix_GetIOAssignMap(GetLink(), id, terminal);
  SetLastResult(reply.result);
  // Any reply other than 1 ends the sweep at once, and m_next stays on the failed terminal.
  if (reply.result != 1) return Fail(reply.result);
  StoreTerminalAssignment(m_into, m_next, reply.value.ioLogic, reply.value.level);
  if (++m_next == kReadTerminalCount) Finish();
}

}  // namespace velmora
