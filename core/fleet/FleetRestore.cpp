/*
 * Restores drives from snapshots as a step machine in two stages. First CheckStep asks each drive
 * for its identity, one per tick, and fails the whole run before anything is written if any drive
 * is silent or of another type or motor. Then each drive goes through phases, each run by a
 * sub-machine that StartPhase builds and NextPhase chooses: an optional pre-read when only
 * differences are written, parameters, motor parameters, I/O, the table, one save of all
 * parameters and a verifying read. EndDrive records the drive's outcome and starts the next, so a
 * failing drive does not stop the others.
 */
#include "core/fleet/FleetRestore.h"

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/SweepMessages.h"
#include "core/fleet/FleetTexts.h"
#include "core/io/IoSendSweep.h"
#include "core/link/DriveError.h"
#include "core/params/DriveSettings.h"
#include "core/params/MotorParamSweep.h"
#include "core/params/ParamWriteSweep.h"
#include "core/table/PosTableTransfer.h"

namespace velmora {

// Returns an empty string when the drive matches; the type is checked before the motor, and the
// firmware version is not compared.
std::string IdentityMismatchText(const DriveSnapshot& expected, const DriveRecord& found,
                                 Language language, Language driveLanguage) {
  const auto at = [&](std::string_view why) {
    return FleetString(FleetText::DriveAt, language, {std::to_string(expected.id), why});
  };
  // A drive type of 0 is reported with the drive error text rather than as a type mismatch.
  if (found.driveType == 0) return at(DriveErrorMessage(162, driveLanguage));
  if (found.driveType != expected.info.driveType)
    return at(FleetString(FleetText::TypeMismatch, language,
                          {std::to_string(found.driveType),
                           std::to_string(expected.info.driveType)}));
  if (found.motor != expected.info.motor)
    return at(FleetString(FleetText::MotorMismatch, language,
                          {std::to_string(found.motor), MotorName(found.motor),
                           std::to_string(expected.info.motor), MotorName(expected.info.motor)}));
  return {};
}

FleetRestore::FleetRestore(Link& link, std::vector<DriveSnapshot> drives)
    : FleetRestore(link, std::move(drives), Options{}) {}

FleetRestore::FleetRestore(Link& link, std::vector<DriveSnapshot> drives, Options options)
    : StepMachine(link, drives.empty() ? 0 : drives.front().id, 0),
      m_drives(std::move(drives)),
      m_options(options),
      m_data(std::make_unique<Data>()) {}

FleetRestore::~FleetRestore() = default;

int FleetRestore::Progress() const {
  if (m_drives.empty()) return Finished() ? 100 : 0;
  // The identity check counts as no progress.
  if (m_checking) return 0;
  const int phase = static_cast<int>(m_phase);
  // Each of the 8 phase values takes an eighth of a drive: phase value 2 with its sweep at 50
  // gives 25 + 6 = 31, and as the second of 3 drives (100 + 31) / 3 = 43.
  const int within = phase * 100 / 8 + (m_sub ? m_sub->Progress() / 8 : 0);
  return static_cast<int>((m_next * 100 + static_cast<std::size_t>(within)) / m_drives.size());
}

int FleetRestore::CurrentDrive() const {
  return m_next < m_drives.size() ? m_drives[m_next].id : 0;
}

bool FleetRestore::AllRestored() const {
  if (GetState() != State::Done) return false;
  for (const FleetDriveOutcome& o : m_outcomes)
    if (!o.ok) return false;
  return true;
}

void FleetRestore::CheckStep() {
  const DriveSnapshot& expected = m_drives[m_next];
  const auto id = static_cast<std::uint8_t>(expected.id);
  Link& link = GetLink();
  LogGetSlaveInfo(link, id);
  const auto reply = Darvix_GetSlaveInfo(link, id);
  const int result = reply.result;
  SetLastResult(result);
  // Any result but 1 fails the whole run at this drive, before any drive has been written.
  if (result != 1)
    return Fail(result, FleetString(FleetText::DriveAt, m_options.language,
                                    {std::to_string(expected.id),
                                     SweepFailureText(link, result, expected.id, -1,
                                                      GetLanguage())}));
  DriveRecord found;
  found.driveType = reply.value.drvInfo;
  found.mainVer = reply.value.mainVer;
  found.subVer1 = reply.value.subVer1;
  found.subVer2 = reply.value.subVer2;
  found.motor = reply.value.motor;
  const std::string mismatch = IdentityMismatchText(expected, found, m_options.language, GetLanguage());
  if (!mismatch.empty()) {
    // m_mismatch is set only for a drive that answered with another type or motor, not for one
    // reporting type 0.
    m_mismatch = found.driveType != 0;
    return Fail(0, mismatch);
  }
  // One drive is checked per tick; after the last, m_next starts again from the first drive for
  // the writes.
  if (++m_next < m_drives.size()) return;
  m_checking = false;
  m_next = 0;
  m_phase = m_options.onlyDifferences ? Phase::PreRead : Phase::Parameters;
  StartPhase();
}

std::vector<std::string> FleetRestore::UnfinishedText() const {
  const Language language = m_options.language;
  const auto text = [language](FleetText id, std::initializer_list<std::string_view> args = {}) {
    return FleetString(id, language, args);
  };
  std::vector<std::string> lines;
  // Nothing to report once the run has finished in any state but Cancelled.
  if (Finished() && GetState() != State::Cancelled) return lines;
  if (m_checking) {
    lines.push_back(text(FleetText::CheckChangedNothing));
    return lines;
  }
  if (m_next >= m_drives.size()) return lines;
  const auto at = [this](Phase phase) {
    return static_cast<int>(m_phase) - static_cast<int>(phase);  // > 0: past it
  };
  const bool diff = m_options.onlyDifferences;
  std::vector<std::string> parts;
  // `what` (written as a whole) is the subject before and after; `among` the one of a range.
  const auto range = [&](FleetText what, FleetText among, int done, int first, int last) {
    parts.push_back(done == 0 ? text(FleetText::PartNotWritten, {text(what)})
                              : text(FleetText::PartRangeWritten,
                                     {text(among), std::to_string(first), std::to_string(last)}));
  };
  const FleetText params = diff ? FleetText::DifferingParameters : FleetText::Parameters;
  // Each part is written, not written, or, for the current phase, reported from its sweep's
  // position; m_sub is that phase's sweep, since StartPhase built it.
  if (at(Phase::Parameters) > 0) parts.push_back(text(FleetText::PartWritten, {text(params)}));
  else if (at(Phase::Parameters) < 0) parts.push_back(text(FleetText::PartNotWritten, {text(params)}));
  else {
    // Numbers 0 to next - 1 are reported as written: a next of 5 gives 0 to 4, and 0 reports the
    // part as not written.
    const int next = static_cast<const ParamWriteSweep&>(*m_sub).NextNumber();
    range(params, diff ? FleetText::DifferingParametersAmong : params, next, 0, next - 1);
  }
  const FleetText motor = diff ? FleetText::DifferingMotorParameters : FleetText::MotorParameters;
  if (at(Phase::Motor) > 0) parts.push_back(text(FleetText::PartWritten, {text(motor)}));
  else if (at(Phase::Motor) < 0) parts.push_back(text(FleetText::PartNotWritten, {text(motor)}));
  else {
    const int next = static_cast<const MotorParamSweep&>(*m_sub).NextIndex();
    // next is an index into the motor rows; the range is shown as motor parameter numbers, and the
    // guard keeps a next of 0 from giving index -1.
    range(motor, diff ? FleetText::DifferingMotorParametersAmong : motor, next,
          MotorParameterNumber(0), MotorParameterNumber(next > 0 ? next - 1 : 0));
  }
  // With I/O equal at the pre-read the phase is skipped, so once past Motor it is reported as
  // matching.
  if (!m_ioDiffers && at(Phase::Motor) > 0) parts.push_back(text(FleetText::IoMatched));
  else if (at(Phase::Io) > 0) parts.push_back(text(FleetText::IoWritten));
  else if (at(Phase::Io) < 0) parts.push_back(text(FleetText::IoNotWritten));
  else
    parts.push_back(text(
        FleetText::IoPartlyWritten,
        {std::to_string(static_cast<const IoSendSweep&>(*m_sub).NextTerminal()),
         std::to_string(kSendTerminalCount)}));
  if (!m_tableDiffers && at(Phase::Motor) > 0) parts.push_back(text(FleetText::TableMatched));
  else if (at(Phase::TableWrite) > 0) parts.push_back(text(FleetText::TableWritten));
  else if (at(Phase::TableWrite) < 0) parts.push_back(text(FleetText::TableNotWritten));
  else {
    const int next = static_cast<const PosTableTransfer&>(*m_sub).Index();
    range(FleetText::TableItems, FleetText::TableItems, next, 0, next - 1);
  }
  // Past Save means the save succeeded and only the verifying read remains.
  parts.push_back(text(at(Phase::Save) > 0 ? FleetText::StoredNotReadBack
                                           : FleetText::NothingStored));
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : ", ") + part;
  lines.push_back(text(FleetText::DriveAt, {std::to_string(m_drives[m_next].id), joined}));
  for (std::size_t i = m_next + 1; i < m_drives.size(); ++i)
    lines.push_back(text(FleetText::DriveAt,
                         {std::to_string(m_drives[i].id), text(FleetText::NothingSent)}));
  return lines;
}

void FleetRestore::StartPhase() {
  const DriveSnapshot& s = m_drives[m_next];
  const int id = s.id;
  m_sub.reset();
  switch (m_phase) {
    case Phase::PreRead:
      m_sub = std::make_unique<SnapshotRead>(GetLink(), id);
      break;
    case Phase::Parameters: {
      // Only the numbers known to the tool are written: all of them, or those that differ.
      const bool all = !m_options.onlyDifferences;
      DriveSettingsRecord settings;
      const auto* before = m_options.onlyDifferences ? &m_restored.back() : nullptr;
      for (int n = 0; n < kParameterCount; ++n) {
        bool write = all;
        if (before != nullptr)
          for (const SnapshotDifference& d : *before)
            write = write || (d.kind == SnapshotDifference::Kind::Parameter && d.number == n);
        // Numbers not selected are left out of the record.
        if (write) StoreParameterValue(settings, n, s.parameters[n]);
      }
      ParamWriteSweep::Options options;
      // The sweep saves nothing itself; the Save phase makes one SaveAllParameters call after the
      // table.
      options.saveToRom = false;
      options.stopOnFailure = true;
      m_sub = std::make_unique<ParamWriteSweep>(GetLink(), id, options, settings,
                                                [&s](int n) { return s.parameters[n]; });
      break;
    }
    case Phase::Motor: {
      const auto* before = m_options.onlyDifferences ? &m_restored.back() : nullptr;
      m_data->motor.fill(0);
      // motorKnown marks the rows to write; every other row stays 0 and unmarked.
      m_data->motorKnown.fill(false);
      for (int i = 0; i < kMotorParameterDefined; ++i) {
        bool write = before == nullptr;
        if (before != nullptr)
          for (const SnapshotDifference& d : *before)
            write = write || (d.kind == SnapshotDifference::Kind::MotorParameter &&
                              d.number == MotorParameterNumber(i));
        if (write) {
          m_data->motor[static_cast<std::size_t>(i)] = s.motor[i];
          m_data->motorKnown[static_cast<std::size_t>(i)] = true;
        }
      }
      m_sub = std::make_unique<MotorParamSweep>(GetLink(), id, MotorParamSweep::Mode::Write,
                                                m_data->motor, m_data->motorKnown);
      break;
    }
    case Phase::Io:
      // The I/O rows are sent whole; in difference mode this phase runs only when some row
      // differed.
      m_sub = std::make_unique<IoSendSweep>(GetLink(), id, IoSettingsOf(s));
      break;
    case Phase::TableRead:
      // The read fills the table's map of present items, which TableWrite needs.
      m_data->table.Clear();
      m_sub = std::make_unique<PosTableTransfer>(GetLink(), id, PosTableTransfer::Mode::Read,
                                                 m_data->table);
      break;
    case Phase::TableWrite:
      // The drive ends with exactly the backup's table: what it holds beyond it is written as
      // the empty item the backup has there, marked deleted.
      // The map of present items comes from the table read or the pre-read just before.
      m_data->table.items = s.table;
      m_data->table.count = static_cast<std::int32_t>(kPosTableSize);
      // MarkDroppedItems uses the present map, from the TableRead just before or, in difference
      // mode, from the pre-read.
      m_data->table.MarkDroppedItems();
      m_sub = std::make_unique<PosTableTransfer>(GetLink(), id, PosTableTransfer::Mode::Write,
                                                 m_data->table);
      break;
    case Phase::Save:
      // No sweep: Step issues the save itself.
      break;
    case Phase::Verify:
      m_sub = std::make_unique<SnapshotRead>(GetLink(), id);
      break;
  }
  if (m_sub) m_sub->SetLanguage(GetLanguage());
}

void FleetRestore::NextPhase() {
  switch (m_phase) {
    case Phase::PreRead:
      m_phase = Phase::Parameters;
      break;
    case Phase::Parameters:
      m_phase = Phase::Motor;
      break;
    case Phase::Motor:
      // Phases found equal at the pre-read are skipped: with I/O equal and the table differing the
      // drive goes straight to TableWrite.
      m_phase = m_ioDiffers ? Phase::Io : (m_tableDiffers ? Phase::TableWrite : Phase::Save);
      break;
    case Phase::Io:
      // After a pre-read the drive's table map is known already.
      m_phase = !m_tableDiffers ? Phase::Save
                : m_options.onlyDifferences ? Phase::TableWrite
                                            : Phase::TableRead;
      break;
    case Phase::TableRead:
      m_phase = Phase::TableWrite;
      break;
    case Phase::TableWrite:
      m_phase = Phase::Save;
      break;
    case Phase::Save:
      m_phase = Phase::Verify;
      break;
    case Phase::Verify:
      // Verify has no next phase; Step ends the drive after it.
      break;
  }
  StartPhase();
}

void FleetRestore::EndDrive(bool ok, std::string message) {
  m_outcomes.push_back({m_drives[m_next].id, ok, std::move(message)});
  // In full mode an empty difference list is added for the drive; in difference mode the pre-read
  // added this drive's list.
  if (!m_options.onlyDifferences) m_restored.emplace_back();
  m_sub.reset();
  if (++m_next == m_drives.size()) return Finish();
  // Both flags go back to true, so a full restore writes I/O and table for every later drive; a
  // pre-read sets them again.
  m_ioDiffers = m_tableDiffers = true;
  m_phase = m_options.onlyDifferences ? Phase::PreRead : Phase::Parameters;
  StartPhase();
}

void FleetRestore::Step() {
  if (m_drives.empty()) return Finish();
  if (m_checking) return CheckStep();
  const DriveSnapshot& s = m_drives[m_next];
  const auto id = static_cast<std::uint8_t>(s.id);
  // The save is one call per tick with no sweep; a result other than 1 ends this drive only.
  if (m_phase == Phase::Save) {
    LogSaveAllParameters(GetLink(), id);
    const int result = Darvix_SaveAllParameters(GetLink(), id);
    SetLastResult(result);
    if (result != 1) return EndDrive(false, SweepFailureText(GetLink(), result, s.id, -1, GetLanguage()));
    return NextPhase();
  }
  if (!TickThrough(*m_sub)) return;
  SetLastResult(m_sub->LastResult());
  if (m_sub->GetState() != State::Done) return EndDrive(false, m_sub->Message());
  if (m_phase == Phase::PreRead) {
    const auto* read = static_cast<SnapshotRead*>(m_sub.get());
    // The backup is the first side, so each difference names the backup value first and the
    // drive's second.
    std::vector<SnapshotDifference> before = DiffSnapshots(s, read->Snapshot());
    m_ioDiffers = m_tableDiffers = false;
    for (const SnapshotDifference& d : before) {
      m_ioDiffers = m_ioDiffers || d.kind == SnapshotDifference::Kind::IoRow;
      m_tableDiffers = m_tableDiffers || d.kind == SnapshotDifference::Kind::TableField;
    }
    m_restored.push_back(std::move(before));
    // Only the present map is kept from the pre-read's table; TableWrite uses it without a
    // TableRead.
    m_data->table.present = read->Table().present;
  }
  if (m_phase == Phase::Verify) {
    const auto* read = static_cast<SnapshotRead*>(m_sub.get());
    const std::vector<SnapshotDifference> after = DiffSnapshots(s, read->Snapshot());
    const Language language = m_options.language;
    // Verify compares the backup with a fresh read; on a mismatch only the first difference is
    // named.
    if (after.empty()) return EndDrive(true, FleetString(FleetText::Restored, language));
    return EndDrive(false, FleetString(FleetText::DiffersAfterRestore, language,
                                       {DifferenceText(after.front(), language)}));
  }
  NextPhase();
}

}  // namespace velmora
