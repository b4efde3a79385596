#pragma once

#include <cstdint>
#include <memory>

#include "core/drive/StepMachine.h"
#include "core/fleet/DriveSnapshot.h"

namespace velmora {

// Ticks a sub-machine once past its settling ticks (the windows' start-up pause means nothing
// inside a longer job), so each call is at most one transaction. True once it has finished.
bool TickThrough(StepMachine& machine);

// Reads one drive whole: its slave info, then the parameter read sweep, the motor parameter
// read, the I/O read and the motion table read, one transaction a tick, into stores of its own
// (never a window's, so a backup beside an open window changes nothing the window shows or
// writes). Done leaves the drive's snapshot in Snapshot(); the first failure ends it with that
// sweep's text (a drive the link device reports as type 0 fails with "연결된 드라이버가
// 없습니다."). Its table starts empty, so items the drive does not hold read as empty.
class SnapshotRead : public StepMachine {
 public:
  SnapshotRead(Link& link, std::int32_t driveId);
  ~SnapshotRead() override;

  int Progress() const override;
  // The drive as read; complete only when the machine is Done.
  const DriveSnapshot& Snapshot() const { return *m_snapshot; }
  // The table as read, with the drive's map of present items.
  const MotionTable& Table() const { return m_data->table; }

 protected:
  void Step() override;

 private:
  enum class Phase { Info, Parameters, Motor, Io, Table };
  void StartPhase();

  Phase m_phase = Phase::Info;
  std::unique_ptr<StepMachine> m_sub;
  std::unique_ptr<DriveSnapshot> m_snapshot;
  // What the sweeps read into.
  struct Data {
    DriveSettingsRecord settings;
    MotorValueRow motor{};
    MotorKnownRow motorKnown{};
    MotionTable table;
  };
  std::unique_ptr<Data> m_data;
};

}  // namespace velmora
