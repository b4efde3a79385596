/*
 * Runs one table transfer as a step machine, and each Step call sends at most one drive request. A
 * read spends its first tick on the map request, then reads the items the map marks present. A
 * write walks the items that are valid or marked deleted. SkipForward and NeedsTransfer share
 * m_index, so requests go out in item order and items that need no request cost no tick.
 */
#include "core/table/PosTableTransfer.h"

#include <algorithm>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/table/PosTable.h"

namespace velmora {

namespace {
constexpr int kItems = static_cast<int>(kPosTableSize);
constexpr int kDriveIdLimit = 100;  // the drive IDs a map request may name
}

PosTableTransfer::PosTableTransfer(Link& link, std::int32_t driveId, Mode mode,
                                   MotionTable& table)
    : StepMachine(link, driveId, 0), m_mode(mode), m_table(table) {}

int PosTableTransfer::Progress() const {
  // Once the transfer is Done, this reports 100 even when trailing items were skipped and
  // m_progress stayed lower.
  return GetState() == State::Done ? 100 : m_progress;
}

bool PosTableTransfer::NeedsTransfer(int item) const {
  if (m_mode == Mode::Read) return m_table.present[item] != 0;
  return m_table.marks[item] == kItemMarkDeleted || IsValidItem(m_table.items[item]);
}

void PosTableTransfer::SkipForward() {
  while (m_index < kItems && !NeedsTransfer(m_index)) ++m_index;
}

void PosTableTransfer::Step() {
  Link& link = GetLink();
  const auto id = static_cast<std::uint8_t>(DriveId());
  if (m_mode == Mode::Read && !m_mapRead) {
    m_table.readDrive = DriveId();
    m_table.present.fill(0);
    for (PosTableItem& item : m_table.items) item.cmd = kNoTableCommand;
    // This fails with result 0 after the table has already been reset, so the caller is not left
    // with items from a different drive.
    if (DriveId() < 0 || DriveId() >= kDriveIdLimit) return Fail(0);
    const auto map = Darvix_GetPosTableMap(link, id);
    SetLastResult(map.result);
    // Any result other than 1 fails here. FailedItem stays -1 because the map request names no
    // item.
    if (map.result != 1) return Fail(map.result);
    for (int i = 0; i < kItems; ++i) m_table.present[i] = map.value[static_cast<std::size_t>(i)];
    m_mapRead = true;
    SkipForward();
    if (m_index >= kItems) Finish();
    return;
  }

  SkipForward();
  if (m_index >= kItems) return Finish();
  // The item is handled as its raw 64 bytes, which the packed layout and static_asserts make
  // identical to the wire form.
  auto* bytes = reinterpret_cast<std::uint8_t*>(&m_table.items[m_index]);
  int result = 0;
  if (m_mode == Mode::Read) {
    LogGetPosTableItem(link, id, m_index);
    const auto item = Darvix_GetPosTableItem(link, id, static_cast<std::uint16_t>(m_index));
    result = item.result;
    // A failed read leaves the item's bytes untouched, with CMD already set to 0xFFFF by the map
    // step.
    if (result == 1) std::copy(item.value.begin(), item.value.end(), bytes);
  } else {
    LogSetPosTableItem(link, id, m_index);
    PosTableItemBytes itemBytes;
    std::copy(bytes, bytes + kPosTableItemSize, itemBytes.begin());
    result = Darvix_SetPosTableItem(link, id, static_cast<std::uint16_t>(m_index), itemBytes);
  }
  SetLastResult(result);
  if (result != 1) {
    m_failedItem = m_index;
    return Fail(result);
  }
  ++m_transferred;
  ++m_index;
  // The divisor is 255, so after item 127, m_index 128 gives 12800 / 255 = 50.
  m_progress = std::min(100, m_index * 100 / (kItems - 1));
  // Ends at once when nothing more is to be sent, rather than one idle tick later.
  SkipForward();
  if (m_index >= kItems) Finish();
}

}  // namespace velmora
