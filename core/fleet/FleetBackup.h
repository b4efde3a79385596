#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/drive/StepMachine.h"
#include "core/fleet/BackupFolder.h"
#include "core/fleet/BackupPlace.h"
#include "core/fleet/FleetTexts.h"
#include "core/fleet/SnapshotRead.h"

namespace velmora {

// What a backup, restore or diff says about one drive.
struct FleetDriveOutcome {
  int id = 0;
  bool ok = false;
  std::string message;  // "saved", "restored and verified", or why not
};

// Backs up drives into a folder: each drive is read whole (SnapshotRead, one transaction a
// tick) and its four files written. The files go into a new folder beside DIR
// ("DIR.partial-TIME", see BackupPlace), which takes DIR's place only once the run has ended:
// always when every drive was saved, and when drives are missing only if DIR held no backup
// (nothing is then lost). Otherwise DIR stays as it was and the partial backup is kept beside
// it. The manifest is written after each drive too, listing the drives not saved yet as
// missing, so even a killed run leaves a partial folder that says what it lacks.
//
// The files of one drive (and that manifest) are written on a helper thread while the next
// drive is read (their fsyncs would otherwise leave the line idle); that thread touches no
// store and is joined before the next drive's files, the manifest and the end. A drive that
// stops answering is recorded missing and the next goes on; the first file that cannot be
// written ends the run (the disk is full or the folder gone: every later write would fail).
// Ends Done when the run went through (even with drives missing: AllSaved() tells), Failed
// when DIR is refused, a file cannot be written or the new backup cannot take DIR's place
// (Message() says why; PartialFolder() names what was kept). With no folder (empty) nothing is
// written: the machine only collects the snapshots (the diff of the live bus).
class FleetBackup : public StepMachine {
 public:
  struct Options {
    // The drives DIR's backup holds are backed up too, apart from those in `leaveOut`: a drive
    // switched off since then fails this run instead of quietly falling out of the backup.
    bool addReplacedDrives = false;
    std::vector<int> leaveOut;
    // Named in the manifest (one bus of several).
    std::string port;
    // The language of the run's own texts (outcomes, Message(), PlaceText ...); the drive
    // errors inside them follow SetLanguage. The manifest's own reasons stay English.
    Language language = Language::English;
  };

  FleetBackup(Link& link, std::string folder, std::vector<int> ids,
              std::chrono::system_clock::time_point time = std::chrono::system_clock::now());
  FleetBackup(Link& link, std::string folder, std::vector<int> ids, Options options,
              std::chrono::system_clock::time_point time = std::chrono::system_clock::now());
  ~FleetBackup() override;

  int Progress() const override;
  int CurrentDrive() const;  // the drive being read, 0 at the end
  const std::vector<FleetDriveOutcome>& Outcomes() const { return m_outcomes; }
  bool AllSaved() const;
  const Manifest& GetManifest() const { return m_manifest; }
  // The drives read, in the order of the IDs.
  const std::vector<DriveSnapshot>& Snapshots() const { return m_snapshots; }
  // The IDs backed up, with those of the replaced backup added (known after the first tick).
  const std::vector<int>& Ids() const { return m_ids; }

  // DIR as checked on the first tick: where it is, whether it held a backup and which drives.
  const BackupPlace& Place() const { return m_place; }
  // True once the new backup is in DIR's place.
  bool InPlace() const { return m_inPlace; }
  // The partial backup kept beside DIR ("" when none was kept).
  const std::string& PartialFolder() const { return m_partialKept; }
  // A file could not be written (the run ended Failed at it).
  bool WriteFailed() const { return m_writeFailed; }
  // Drives DIR's backup holds that this run neither saved nor tried (not among the IDs).
  std::vector<int> ReplacedDrivesLeftOut() const;
  // Drives DIR's backup holds that this run tried and could not save.
  std::vector<int> ReplacedDrivesNotSaved() const;

  // Where the run left things, for the user, once it has ended: nothing when the complete
  // backup is in DIR's place; otherwise whether DIR holds the incomplete one, or is unchanged
  // and where the partial one is kept. `folder` is DIR as the user named it.
  std::vector<std::string> PlaceText(const std::string& folder) const;
  // The drives of the backup replaced that it held and this run did not save, one line each.
  std::vector<std::string> ReplacedDrivesText(const std::string& folder) const;

  // A stop request between two ticks: waits for the files being written, lists the drives not
  // saved as missing, writes the partial manifest and ends Cancelled. DIR is never touched;
  // the partial backup is kept when it holds a drive, otherwise removed.
  void Stop();

 protected:
  void Step() override;

 private:
  bool Start();
  void EndDrive(bool ok, const std::string& message);
  // Waits for the files being written and records that drive's outcome.
  void CollectWrite();
  // The manifest of the drives saved so far, every ID from `next` on listed not backed up yet.
  Manifest ManifestSoFar(std::size_t next) const;
  // Every drive from m_next on did not get its turn, for `why`: outcome and manifest entry.
  void EndUntried(FleetText why);
  // Ends the run at a file that could not be written (the first such message is kept).
  void WriteFailure(const std::string& message);
  void End();
  // Keeps the partial folder when it holds a drive, removes it otherwise.
  void KeepPartial();

  std::string m_folder;
  std::vector<int> m_ids;
  Options m_options;
  std::chrono::system_clock::time_point m_time;
  std::size_t m_next = 0;
  bool m_started = false;
  BackupPlace m_place;
  std::string m_partial;      // where this run writes
  std::string m_partialKept;  // where its result stays when it does not take DIR's place
  bool m_inPlace = false;
  bool m_writeFailed = false;
  std::string m_writeMessage;
  std::unique_ptr<SnapshotRead> m_read;
  struct PendingWrite {
    int index = 0;  // into m_ids
    DriveFiles files;
    Manifest manifest;  // the manifest after this drive, hashes filled in by the writer
    std::string message;
    std::future<bool> written;
  };
  std::unique_ptr<PendingWrite> m_pending;
  Manifest m_manifest;
  std::vector<FleetDriveOutcome> m_outcomes;
  std::vector<DriveSnapshot> m_snapshots;
};

}  // namespace velmora
