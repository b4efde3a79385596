/*
 * Reads a whole drive into a DriveSnapshot as a step machine. The first step asks for the slave
 * info. After that, sub-machines run in a fixed order: parameters, motor parameters, I/O
 * assignment and motion table. The parameter and I/O sweeps both write into the same settings in
 * m_data. When the table is done, CaptureSnapshot builds the snapshot from the collected data. A
 * failing part fails the whole read with that part's code and message.
 */
#include "core/fleet/SnapshotRead.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/io/IoReadSweep.h"
#include "core/link/DriveError.h"
#include "core/params/MotorParamSweep.h"
#include "core/params/ParamReadSweep.h"
#include "core/table/PosTableTransfer.h"

namespace velmora {

// Ticks while the machine is settling, then once more, and reports whether it has finished. When
// it has not, Step returns and tries again on its next call.
bool TickThrough(StepMachine& machine) {
  while (machine.Settling()) machine.Tick();
  machine.Tick();
  return machine.Finished();
}

SnapshotRead::SnapshotRead(Link& link, std::int32_t driveId)
    : StepMachine(link, driveId, 0),
      m_snapshot(std::make_unique<DriveSnapshot>()),
      m_data(std::make_unique<Data>()) {
  m_snapshot->id = driveId;
}

SnapshotRead::~SnapshotRead() = default;

// For example, in the motor phase with its sweep at 50%, the result is 11 + 50 * 40 / 100 = 31.
int SnapshotRead::Progress() const {
  // Weighted by the requests each part takes (1, 32, 131, 26 and a table).
  switch (m_phase) {
    case Phase::Info:
      return 0;
    case Phase::Parameters:
      return 1 + (m_sub ? m_sub->Progress() * 10 / 100 : 0);
    case Phase::Motor:
      return 11 + (m_sub ? m_sub->Progress() * 40 / 100 : 0);
    case Phase::Io:
      return 51 + (m_sub ? m_sub->Progress() * 8 / 100 : 0);
    case Phase::Table:
      // The table phase reports 100 only once this machine is Done; until then it stays at or
      // below 59 + 41.
      return GetState() == State::Done ? 100 : 59 + (m_sub ? m_sub->Progress() * 41 / 100 : 0);
  }
  return 0;
}

void SnapshotRead::StartPhase() {
  const std::int32_t id = DriveId();
  switch (m_phase) {
    case Phase::Info:
      break;
    case Phase::Parameters:
      m_sub = std::make_unique<ParamReadSweep>(GetLink(), id, m_data->settings);
      break;
    case Phase::Motor:
      m_sub = std::make_unique<MotorParamSweep>(GetLink(), id, MotorParamSweep::Mode::Read,
                                                m_data->motor, m_data->motorKnown);
      break;
    case Phase::Io:
      m_sub = std::make_unique<IoReadSweep>(GetLink(), id, m_data->settings);
      break;
    case Phase::Table:
      // Clearing first ensures the read fills an empty table, so no items from an earlier use of
      // m_data are carried into the snapshot.
      m_data->table.Clear();
      m_sub = std::make_unique<PosTableTransfer>(GetLink(), id, PosTableTransfer::Mode::Read,
                                                 m_data->table);
      break;
  }
  if (m_sub) m_sub->SetLanguage(GetLanguage());
}

void SnapshotRead::Step() {
  const auto id = static_cast<std::uint8_t>(DriveId());
  if (m_phase == Phase::Info) {
    DriveRecord& info = m_snapshot->info;
    LogGetSlaveInfo(GetLink(), id);
    const auto reply = Darvix_GetSlaveInfo(GetLink(), id);
    SetLastResult(reply.result);
    if (reply.result != 1) return Fail(reply.result);
    info.driveType = reply.value.drvInfo;
    info.mainVer = reply.value.mainVer;
    info.subVer1 = reply.value.subVer1;
    info.subVer2 = reply.value.subVer2;
    info.motor = reply.value.motor;
    // A drive type of 0 is treated as a failure with drive error 162, given in the machine's
    // language, even though the request itself succeeded.
    if (info.driveType == 0) return FailCoded(0, 162, DriveErrorMessage(162, GetLanguage()));
    m_phase = Phase::Parameters;
    StartPhase();
    return;
  }
  // When the sub-machine is not finished, this step does nothing more, and the same phase
  // continues on the next Step.
  if (!TickThrough(*m_sub)) return;
  SetLastResult(m_sub->LastResult());
  // The sub-machine's result, code and message pass through unchanged, so the caller sees which
  // part failed.
  if (m_sub->GetState() != State::Done) return FailCoded(m_sub->LastResult(), m_sub->ErrorCode(), m_sub->Message());
  switch (m_phase) {
    case Phase::Parameters:
      m_phase = Phase::Motor;
      break;
    case Phase::Motor:
      m_phase = Phase::Io;
      break;
    case Phase::Io:
      m_phase = Phase::Table;
      break;
    default: {
      // The info is copied out because the assignment replaces *m_snapshot, the object it would
      // otherwise be read from.
      const DriveRecord info = m_snapshot->info;
      *m_snapshot = CaptureSnapshot(DriveId(), info, m_data->settings, m_data->motor,
                                    m_data->table.items);
      m_sub.reset();
      return Finish();
    }
  }
  StartPhase();
}

}  // namespace velmora
