#include "core/fleet/FleetBackup.h"

#include <filesystem>
#include <system_error>

namespace velmora {

FleetBackup::FleetBackup(std::string folder, std::vector<int> ids,
                         std::chrono::system_clock::time_point time)
    : StepMachine(ids.empty() ? 0 : ids.front(), 0),
      m_folder(std::move(folder)),
      m_ids(std::move(ids)) {
  m_manifest.tool = ToolVersionText();
  m_manifest.time = UtcTimeText(time);
}

FleetBackup::~FleetBackup() = default;

int FleetBackup::Progress() const {
  if (m_ids.empty()) return Finished() ? 100 : 0;
  const int within = m_read ? m_read->Progress() : 0;
  return static_cast<int>((m_next * 100 + static_cast<std::size_t>(within)) / m_ids.size());
}

int FleetBackup::CurrentDrive() const { return m_next < m_ids.size() ? m_ids[m_next] : 0; }

bool FleetBackup::AllSaved() const {
  for (const FleetDriveOutcome& o : m_outcomes)
    if (!o.ok) return false;
  return GetState() == State::Done;
}

void FleetBackup::EndDrive(bool ok, const std::string& message) {
  // Outcomes stay in ID order: the drive whose files are still being written comes first.
  if (!ok) CollectWrite();
  const int id = m_ids[m_next];
  if (ok || m_folder.empty()) {
    m_outcomes.push_back({id, ok, message});
  } else {
    m_outcomes.push_back({id, false, message});
    m_manifest.missing.push_back({id, message});
    RemoveDriveFiles(m_folder, id);
  }
  m_read.reset();
  ++m_next;
}

void FleetBackup::CollectWrite() {
  if (!m_pending) return;
  const bool ok = m_pending->written.get();
  const int id = m_ids[m_pending->index];
  if (ok) {
    m_manifest.drives.push_back(m_pending->files.entry);
    m_outcomes.push_back({id, true, kSavedDriveText});
  } else {
    m_outcomes.push_back({id, false, m_pending->message});
    m_manifest.missing.push_back({id, m_pending->message});
    RemoveDriveFiles(m_folder, id);
  }
  m_pending.reset();
}

void FleetBackup::Step() {
  if (!m_started) {
    m_started = true;
    if (!m_folder.empty()) {
      std::error_code error;
      std::filesystem::create_directories(m_folder, error);
      if (!std::filesystem::is_directory(m_folder, error))
        return Fail(0, "cannot make the folder " + m_folder);
      std::filesystem::remove(std::filesystem::path(m_folder) / kManifestName, error);
      if (error) return Fail(0, "cannot remove the older manifest: " + error.message());
    }
  }
  if (m_next < m_ids.size()) {
    if (!m_read) m_read = std::make_unique<SnapshotRead>(m_ids[m_next]);
    if (!TickThrough(*m_read)) return;
    SetLastResult(m_read->LastResult());
    if (m_read->GetState() != State::Done) return EndDrive(false, m_read->Message());
    const DriveSnapshot& snapshot = m_read->Snapshot();
    m_snapshots.push_back(snapshot);
    if (m_folder.empty()) return EndDrive(true, kSavedDriveText);
    CollectWrite();
    auto pending = std::make_unique<PendingWrite>();
    pending->index = static_cast<int>(m_next);
    pending->files = FormatDriveFiles(snapshot);
    PendingWrite* p = pending.get();
    p->written = std::async(std::launch::async, [folder = m_folder, p] {
      return WriteDriveFiles(folder, p->files, p->message);
    });
    m_pending = std::move(pending);
    m_read.reset();
    ++m_next;
    if (m_next < m_ids.size()) return;
  }
  if (m_folder.empty()) return Finish();
  CollectWrite();
  std::string message;
  if (!WriteManifest(m_folder, m_manifest, message)) return Fail(0, message);
  Finish();
}

}  // namespace velmora
