/*
 * Drives a backup one tick at a time: Step reads the current drive through a SnapshotRead and,
 * once it is read, hands its formatted files and the manifest to an asynchronous write before
 * moving to the next drive. The first tick checks DIR and makes the partial folder (Start).
 * CollectWrite waits for that write and records its outcome before the next write starts, before
 * EndDrive adds a failed drive's outcome and before the run closes. End moves the partial folder
 * into DIR's place or keeps it; WriteFailure and Stop list the untried drives as missing and keep
 * the folder only when it holds a saved drive.
 */
#include "core/fleet/FleetBackup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/fleet/FleetTexts.h"

namespace velmora {
namespace {

// The manifest gives its own reasons in English whoever wrote it: a backup folder reads the
// same from the CLI and from either window language.
constexpr Language kManifestLanguage = Language::English;

bool Contains(const std::vector<int>& ids, int id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

FleetBackup::FleetBackup(Link& link, std::string folder, std::vector<int> ids,
                         std::chrono::system_clock::time_point time)
    : FleetBackup(link, std::move(folder), std::move(ids), Options{}, time) {}

FleetBackup::FleetBackup(Link& link, std::string folder, std::vector<int> ids, Options options,
                         std::chrono::system_clock::time_point time)
    : StepMachine(link, ids.empty() ? 0 : ids.front(), 0),
      m_folder(std::move(folder)),
      m_ids(std::move(ids)),
      m_options(std::move(options)),
      m_time(time) {
  m_manifest.tool = ToolVersionText();
  m_manifest.time = UtcTimeText(time);
  m_manifest.port = m_options.port;
}

FleetBackup::~FleetBackup() = default;

int FleetBackup::Progress() const {
  if (m_ids.empty()) return Finished() ? 100 : 0;
  const int within = m_read ? m_read->Progress() : 0;
  // Each drive counts 100 and the running read adds its own share: 4 drives, m_next 1 and a read
  // at 50 give (100 + 50) / 4 = 37.
  return static_cast<int>((m_next * 100 + static_cast<std::size_t>(within)) / m_ids.size());
}

int FleetBackup::CurrentDrive() const { return m_next < m_ids.size() ? m_ids[m_next] : 0; }

bool FleetBackup::AllSaved() const {
  for (const FleetDriveOutcome& o : m_outcomes)
    if (!o.ok) return false;
  // A run that failed or was stopped is never AllSaved, even when every outcome so far is ok.
  return GetState() == State::Done;
}

std::vector<int> FleetBackup::ReplacedDrivesLeftOut() const {
  std::vector<int> ids;
  for (const int id : m_place.heldDrives)
    if (!Contains(m_ids, id)) ids.push_back(id);
  return ids;
}

std::vector<int> FleetBackup::ReplacedDrivesNotSaved() const {
  std::vector<int> ids;
  for (const FleetDriveOutcome& o : m_outcomes)
    if (!o.ok && Contains(m_place.heldDrives, o.id)) ids.push_back(o.id);
  return ids;
}

std::vector<std::string> FleetBackup::PlaceText(const std::string& folder) const {
  const Language language = m_options.language;
  std::vector<std::string> lines;
  // In place with drives missing means DIR held no backup before, since End lets an incomplete
  // backup replace only a folder without one.
  if (m_inPlace) {
    if (!AllSaved())
      lines.push_back(FleetString(FleetText::BackupListsMissing, language, {folder}));
    return lines;
  }
  lines.push_back(FleetString(
      m_place.holdsBackup ? FleetText::BackupUnchanged : FleetText::FolderUnchanged, language,
      {folder}));
  lines.push_back(m_partialKept.empty()
                      ? std::string(FleetString(FleetText::NoDriveSaved, language))
                      : FleetString(FleetText::SavedDrivesKeptAt, language, {m_partialKept}));
  return lines;
}

std::vector<std::string> FleetBackup::ReplacedDrivesText(const std::string& folder) const {
  std::vector<std::string> lines;
  for (const int id : ReplacedDrivesNotSaved())
    lines.push_back(
        FleetString(FleetText::HeldButNotSaved, m_options.language, {std::to_string(id), folder}));
  return lines;
}

Manifest FleetBackup::ManifestSoFar(std::size_t next) const {
  Manifest manifest = m_manifest;
  const std::string notYet = FleetString(FleetText::NotYetBackedUp, kManifestLanguage);
  for (std::size_t i = next; i < m_ids.size(); ++i) manifest.missing.push_back({m_ids[i], notYet});
  return manifest;
}

void FleetBackup::EndUntried(FleetText why) {
  const std::string outcome = FleetString(why, m_options.language);
  const std::string reason = FleetString(why, kManifestLanguage);
  for (std::size_t i = m_next; i < m_ids.size(); ++i) {
    m_outcomes.push_back({m_ids[i], false, outcome});
    m_manifest.missing.push_back({m_ids[i], reason});
  }
}

bool FleetBackup::Start() {
  std::string message;
  if (!CheckBackupPlace(m_folder, m_place, message, m_options.language)) {
    Fail(0, message);
    return false;
  }
  if (m_options.addReplacedDrives) {
    bool added = false;
    for (const int id : m_place.heldDrives) {
      if (Contains(m_ids, id) || Contains(m_options.leaveOut, id)) continue;
      m_ids.push_back(id);
      added = true;
    }
    // Sorting happens only when drives were added, so the IDs passed in keep their order
    // otherwise.
    if (added) std::sort(m_ids.begin(), m_ids.end());
  }
  std::filesystem::path partial;
  if (!MakePartialFolder(m_place, m_time, partial, message, m_options.language)) {
    m_writeFailed = true;
    Fail(0, message);
    return false;
  }
  m_partial = partial.string();
  // Even a run killed before its first drive leaves a folder that says what it lacks.
  if (!WriteManifest(m_partial, ManifestSoFar(0), message, GetLanguage())) {
    // The folder is removed and m_partial cleared, so KeepPartial finds nothing to keep.
    std::error_code ignored;
    std::filesystem::remove_all(partial, ignored);
    m_partial.clear();
    m_writeFailed = true;
    Fail(0, message);
    return false;
  }
  return true;
}

void FleetBackup::EndDrive(bool ok, const std::string& message) {
  // Outcomes stay in ID order: the drive whose files are still being written comes first.
  CollectWrite();
  // m_next still indexes the drive just read; it advances only after its outcome.
  const int id = m_ids[m_next];
  m_outcomes.push_back({id, ok, message});
  if (!ok && !m_folder.empty()) m_manifest.missing.push_back({id, message});
  m_read.reset();
  ++m_next;
  // A failure of the write just collected ends the run here, with its kept message.
  if (m_writeFailed) WriteFailure({});
}

void FleetBackup::CollectWrite() {
  if (!m_pending) return;
  // get() blocks until the helper thread has finished this drive's files and manifest.
  const bool ok = m_pending->written.get();
  const int id = m_ids[m_pending->index];
  if (ok) {
    // Only the main thread's manifest gains the entry here; the thread added it to its own copy.
    m_manifest.drives.push_back(m_pending->files.entry);
    m_outcomes.push_back({id, true, FleetString(FleetText::Saved, m_options.language)});
  } else {
    m_outcomes.push_back({id, false, m_pending->message});
    m_manifest.missing.push_back({id, m_pending->message});
    if (!m_writeFailed) {
      m_writeFailed = true;
      m_writeMessage = m_pending->message;
    }
  }
  m_pending.reset();
}

void FleetBackup::WriteFailure(const std::string& message) {
  if (!m_writeFailed) {
    m_writeFailed = true;
    m_writeMessage = message;
  }
  EndUntried(FleetText::BackupStoppedAtWrite);
  m_read.reset();
  // m_next at the end makes Progress report 100 and CurrentDrive 0.
  m_next = m_ids.size();
  // Best effort: when even this fails, the manifest written with the last drive still lists
  // every drive the folder lacks.
  std::string ignored;
  WriteManifest(m_partial, m_manifest, ignored, GetLanguage());
  KeepPartial();
  Fail(0, m_writeMessage);
}

void FleetBackup::KeepPartial() {
  if (m_partial.empty()) return;
  // Stopped or failed before a drive was saved, the folder holds only a manifest and is removed.
  if (!m_manifest.drives.empty()) {
    m_partialKept = m_partial;
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(m_partial, ignored);
}

void FleetBackup::Stop() {
  if (Finished()) return;
  // Before Start wrote a partial folder there is nothing to write or keep.
  if (m_partial.empty()) return Cancel();
  // The helper thread is joined first so the manifest below is not written by two threads at once.
  CollectWrite();
  EndUntried(FleetText::BackupInterrupted);
  m_read.reset();
  m_next = m_ids.size();
  std::string ignored;
  WriteManifest(m_partial, m_manifest, ignored, GetLanguage());
  KeepPartial();
  Cancel();
}

void FleetBackup::End() {
  CollectWrite();
  // A failure found by CollectWrite ends the run with its own message.
  if (m_writeFailed) return WriteFailure({});
  std::string message;
  if (!WriteManifest(m_partial, m_manifest, message, GetLanguage())) return WriteFailure(message);
  bool complete = true;
  for (const FleetDriveOutcome& o : m_outcomes) complete = complete && o.ok;
  // An incomplete backup never takes the place of one that DIR holds.
  if (!complete && m_place.holdsBackup) {
    KeepPartial();
    return Finish();
  }
  // With an empty ID list the outcomes are empty, complete stays true and the empty backup takes
  // DIR's place.
  if (!PutBackupInPlace(m_place, m_partial, m_time, message, m_options.language)) {
    m_writeFailed = true;
    // PutBackupInPlace leaves the new backup in the partial folder on failure, so it is reported
    // as kept.
    m_partialKept = m_partial;
    return Fail(0, message);
  }
  m_inPlace = true;
  Finish();
}

void FleetBackup::Step() {
  if (!m_started) {
    m_started = true;
    // With no folder there is no DIR to check and nothing to write; only the snapshots are
    // collected.
    if (!m_folder.empty() && !Start()) return;
  }
  if (m_next < m_ids.size()) {
    if (!m_read) {
      m_read = std::make_unique<SnapshotRead>(GetLink(), m_ids[m_next]);
      m_read->SetLanguage(GetLanguage());
    }
    // While TickThrough reports false the tick ends here and the same read continues next tick.
    if (!TickThrough(*m_read)) return;
    SetLastResult(m_read->LastResult());
    if (m_read->GetState() != State::Done) return EndDrive(false, m_read->Message());
    const DriveSnapshot& snapshot = m_read->Snapshot();
    m_snapshots.push_back(snapshot);
    if (m_folder.empty()) return EndDrive(true, FleetString(FleetText::Saved, m_options.language));
    CollectWrite();
    // The previous drive's write is collected before this one's starts; if it failed, this drive's
    // snapshot is not written.
    if (m_writeFailed) return WriteFailure({});
    auto pending = std::make_unique<PendingWrite>();
    pending->index = static_cast<int>(m_next);
    pending->files = FormatDriveFiles(snapshot);
    // The thread's manifest lists every later drive as not yet backed up, and this drive is added
    // once its files are written, so a killed run leaves a manifest that matches the folder.
    pending->manifest = ManifestSoFar(m_next + 1);
    PendingWrite* p = pending.get();
    // The thread uses only p's fields and the copied folder and language; the main thread reads
    // them only after CollectWrite's get().
    p->written = std::async(std::launch::async, [folder = m_partial, p, language = GetLanguage()] {
      if (!WriteDriveFiles(folder, p->files, p->message, language)) return false;
      p->manifest.drives.push_back(p->files.entry);
      return WriteManifest(folder, p->manifest, p->message, language);
    });
    m_pending = std::move(pending);
    m_read.reset();
    ++m_next;
    // After the last drive the run ends in this same tick.
    if (m_next < m_ids.size()) return;
  }
  if (m_folder.empty()) return Finish();
  End();
}

}  // namespace velmora
