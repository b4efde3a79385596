#include "core/io/IoReadSweep.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"

namespace velmora {

IoReadSweep::IoReadSweep(std::int32_t driveId, DriveSettingsRecord& into)
    : StepMachine(driveId, 0), m_into(into) {}

void IoReadSweep::Step() {
  const auto id = static_cast<std::uint8_t>(DriveId());
  const auto terminal = static_cast<std::uint8_t>(m_next);
  LogGetIOAssignMap(id, terminal);
  std::int32_t function = 0;
  std::uint8_t level = 0;
  const int result = Darvix_GetIOAssignMap(id, terminal, function, level);
  SetLastResult(result);
  if (result != 1) return Fail(result);
  StoreTerminalAssignment(m_into, m_next, function, level);
  if (++m_next == kReadTerminalCount) Finish();
}

}  // namespace velmora
