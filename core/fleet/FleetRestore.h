#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/drive/StepMachine.h"
#include "core/fleet/DriveSnapshot.h"
#include "core/fleet/FleetBackup.h"

namespace velmora {

// Writes drives back to what their snapshots (a checked backup) hold. First every drive's
// slave info is asked, and a drive that does not answer or whose type or motor differs from
// its snapshot ends the whole restore Failed before any setting is sent. Then per drive: the
// parameters (ParamWriteSweep, no ROM save, stopping at the first failure), the motor
// parameters (MotorParamSweep), the I/O assignment (IoSendSweep), the motion table (read
// first, so that items the drive holds beyond the backup's are written deleted, as
// `table load` does), Darvix_SaveAllParameters, then the drive read back whole and compared.
// A drive that fails goes on to the next; its outcome names the failure or the first
// difference read back.
//
// With `onlyDifferences` the drive is read first and only what differs is written: the
// parameters and motor rows that differ, the I/O assignment and the table only when a row or
// an item differs (the firmware update that keeps settings). Restored() lists what was.
class FleetRestore : public StepMachine {
 public:
  struct Options {
    bool onlyDifferences = false;
    // The language of the restore's own texts (outcomes, Message(), UnfinishedText); the
    // drive errors inside them follow SetLanguage.
    Language language = Language::English;
  };

  FleetRestore(Link& link, std::vector<DriveSnapshot> drives);
  FleetRestore(Link& link, std::vector<DriveSnapshot> drives, Options options);
  ~FleetRestore() override;

  int Progress() const override;
  int CurrentDrive() const;
  // True while the check of the drives runs (nothing is sent to a drive but slave info).
  bool Checking() const { return m_checking; }
  const std::vector<FleetDriveOutcome>& Outcomes() const { return m_outcomes; }
  bool AllRestored() const;
  // Per drive (same order as Outcomes): the differences found before writing, only with
  // onlyDifferences.
  const std::vector<std::vector<SnapshotDifference>>& Restored() const { return m_restored; }
  // True when the check ended Failed on a drive whose type or motor differs from its
  // snapshot's (a drive that did not answer is not a mismatch).
  bool IdentityMismatch() const { return m_mismatch; }
  // Where a restore stopped between two ticks leaves the drives it had not finished, one line
  // each: "drive 3: parameters 0 to 12 written, motor parameters not written, I/O not written,
  // table not written, nothing stored in ROM", "drive 5: nothing sent". During the check one
  // line says that no drive was changed. Every transaction has ended between two ticks, so
  // "written" means sent and answered.
  std::vector<std::string> UnfinishedText() const;

 protected:
  void Step() override;

 private:
  enum class Phase { PreRead, Parameters, Motor, Io, TableRead, TableWrite, Save, Verify };
  void CheckStep();
  void StartPhase();
  void NextPhase();
  void EndDrive(bool ok, std::string message);

  std::vector<DriveSnapshot> m_drives;
  Options m_options;
  bool m_checking = true;
  std::size_t m_next = 0;
  Phase m_phase = Phase::PreRead;
  std::unique_ptr<StepMachine> m_sub;
  // What the write sweeps send from: the restore's own, never a window's store.
  struct Data {
    MotorValueRow motor{};
    MotorKnownRow motorKnown{};
    MotionTable table;
  };
  std::unique_ptr<Data> m_data;
  bool m_ioDiffers = true;
  bool m_tableDiffers = true;
  bool m_mismatch = false;
  std::vector<FleetDriveOutcome> m_outcomes;
  std::vector<std::vector<SnapshotDifference>> m_restored;
};

// "drive 3: drive type 2 on the bus, 1 in the backup" ... : the identity check as one text, in
// `language`; a missing drive's drive error in `driveLanguage`.
std::string IdentityMismatchText(const DriveSnapshot& expected, const DriveRecord& found,
                                 Language language = Language::English,
                                 Language driveLanguage = Language::Korean);

}  // namespace velmora
