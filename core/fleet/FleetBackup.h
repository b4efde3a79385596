#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/drive/StepMachine.h"
#include "core/fleet/BackupFolder.h"
#include "core/fleet/SnapshotRead.h"

namespace velmora {

// What a backup, restore or diff says about one drive.
struct FleetDriveOutcome {
  int id = 0;
  bool ok = false;
  std::string message;  // "saved", "restored and verified", or why not
};

inline constexpr const char* kSavedDriveText = "saved";

// Backs up drives into a folder: each drive is read whole (SnapshotRead, one transaction a
// tick) and its four files written. The files of one drive are written on a helper thread
// while the next drive is read (their fsyncs would otherwise leave the line idle); that thread
// touches no store and is joined before the next drive's files, the manifest and the end. A drive that stops answering is recorded missing and the
// next goes on. An older manifest is removed at the start and the new one written last, so
// the folder holds a manifest only while it is a complete backup. Ends Done when the manifest
// is written (even with drives missing: AllSaved() tells), Failed when the folder or the
// manifest cannot be written. With no folder (empty) nothing is written: the machine only
// collects the snapshots (the diff of the live bus).
class FleetBackup : public StepMachine {
 public:
  FleetBackup(std::string folder, std::vector<int> ids,
              std::chrono::system_clock::time_point time = std::chrono::system_clock::now());
  ~FleetBackup() override;

  int Progress() const override;
  int CurrentDrive() const;  // the drive being read, 0 at the end
  const std::vector<FleetDriveOutcome>& Outcomes() const { return m_outcomes; }
  bool AllSaved() const;
  const Manifest& GetManifest() const { return m_manifest; }
  // The drives read, in the order of the IDs.
  const std::vector<DriveSnapshot>& Snapshots() const { return m_snapshots; }

 protected:
  void Step() override;

 private:
  void EndDrive(bool ok, const std::string& message);
  // Waits for the files being written and records that drive's outcome.
  void CollectWrite();

  std::string m_folder;
  std::vector<int> m_ids;
  std::size_t m_next = 0;
  bool m_started = false;
  std::unique_ptr<SnapshotRead> m_read;
  struct PendingWrite {
    int index = 0;  // into m_ids
    DriveFiles files;
    std::string message;
    std::future<bool> written;
  };
  std::unique_ptr<PendingWrite> m_pending;
  std::vector<bool> m_recorded;
  Manifest m_manifest;
  std::vector<FleetDriveOutcome> m_outcomes;
  std::vector<DriveSnapshot> m_snapshots;
};

}  // namespace velmora
