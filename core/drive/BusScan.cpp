/*
 * Probes drive IDs 1 to 99 one per Step and stores each answered reply in the table record for
 * that ID. When ID 99 answers, End counts the drives and seeds the optional selections. A probe
 * counts as answered only when its result is 1, and only an answered probe moves to the next ID.
 * Failures are counted over the whole scan and never reset per ID. A refusal ends the scan at
 * once, and running out of retries ends it as Failed.
 */
#include "core/drive/BusScan.h"

#include <cstdio>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/link/DriveError.h"
#include "core/link/Link.h"

namespace velmora {
namespace {

constexpr TextPair kDrivesConnected = {"%d개의 드라이버가 연결되었습니다. ![%d]",
                                       "%d drive(s) connected. ![%d]"};

}  // namespace

BusScan::BusScan(Link& link, DriveRecordTable& table)
    : StepMachine(link, 0, 0), m_table(table) {}

BusScan::BusScan(Link& link, DriveRecordTable& table, DriveSelections& selections)
    : StepMachine(link, 0, 0), m_table(table), m_selections(&selections) {
  selections.CurDrive = 1;
}

void BusScan::Step() {
  // m_id stays within 1 ... 99 here, so the narrowing for the log and the command keeps its value.
  const auto id = static_cast<std::uint8_t>(m_id);
  Link& link = GetLink();
  LogScanProbe(link, m_id);
  LogGetSlaveInfo(link, id);
  // The table is indexed directly by the ID, so it must have an entry at index 99.
  DriveRecord& record = m_table[m_id];
  const auto reply = Darvix_GetSlaveInfo(link, id);
  const int result = reply.result;
  SetLastResult(result);
  if (result == 1) {
    record.driveType = reply.value.drvInfo;
    record.mainVer = reply.value.mainVer;
    record.subVer1 = reply.value.subVer1;
    record.subVer2 = reply.value.subVer2;
    record.motor = reply.value.motor;
    // ID 99 is the last one, so End runs in the same Step that stored its record.
    if (m_id == 99) {
      End();
    } else {
      ++m_id;
    }
    return;
  }
  // A refusal is an answer, not a lost probe: repeating it would only be refused again.
  if (result == kDriveRefused) {
    m_outcome = Outcome::Failed;
    const int code = link.ReplyStatus();
    link.Close();
    return FailCoded(result, code, DriveErrorMessage(code, GetLanguage()));
  }
  // m_failures is never reset, so the scan allows five repeats in total. For example, two failed
  // probes at ID 3 and three at ID 40 use them all, and the next failure ends the scan.
  if (m_failures < kMaxFailures) {
    ++m_failures;  // the same ID is probed again
    return;
  }
  m_outcome = Outcome::Failed;
  link.Close();
  // A result of -1 gets the CRC text; any other failed result is reported with code 161's message.
  if (result == -1) return Fail(result, CrcErrorText(GetLanguage()));
  FailCoded(result, 161, DriveErrorMessage(161, GetLanguage()));
}

void BusScan::End() {
  m_count = CountPresentDrives(m_table);
  m_lowest = LowestPresentDrive(m_table);
  if (m_selections != nullptr) {
    // Connected is written before the empty check, so a caller sees 0 after an empty scan.
    m_selections->Connected = m_count > 0 ? 1 : 0;
    m_selections->CurDrive = m_lowest;
  }
  if (m_count == 0) {
    m_outcome = Outcome::NoDrive;
    GetLink().Close();
    return FailCoded(1, 162, DriveErrorMessage(162, GetLanguage()));
  }
  m_outcome = Outcome::Found;
  if (m_selections != nullptr) SeedSelections(*m_selections);
  char text[128];
  // snprintf truncates the text to fit the 128-byte buffer.
  std::snprintf(text, sizeof text, Pick(kDrivesConnected, GetLanguage()), m_count, m_lowest);
  Finish(text);
}

void BusScan::SeedSelections(DriveSelections& s) const {
  // A ReadDrive of 0 sends every selection to the lowest drive found, with no per-selection check.
  if (s.ReadDrive == 0) {
    s.SeqDrive = s.TestDrive = s.ReadDrive = s.ParamDrive = s.IoDrive = m_lowest;
    return;
  }
  // Selections that name a drive of this scan keep it; any other takes the lowest drive found.
  for (std::int32_t* selection :
       {&s.SeqDrive, &s.TestDrive, &s.ReadDrive, &s.ParamDrive, &s.IoDrive}) {
    const int id = *selection;
    // The range check runs before the table lookup, so out-of-range IDs are never used as an
    // index. For example, a TestDrive of 5 whose record has driveType 0 is replaced by the lowest
    // drive found, say 2.
    const bool present = id >= 1 && id <= 99 && m_table[id].driveType != 0;
    if (!present) *selection = m_lowest;
  }
}

}  // namespace velmora
