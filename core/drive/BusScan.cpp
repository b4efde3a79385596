#include "core/drive/BusScan.h"

#include <cstdio>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/link/DriveError.h"
#include "core/link/Link.h"

namespace velmora {

BusScan::BusScan() { CurDrive = 1; }

BusScan::State BusScan::Tick() {
  if (m_state != State::Running) return m_state;
  const auto id = static_cast<std::uint8_t>(m_id);
  LogScanProbe(m_id);
  LogGetSlaveInfo(id);
  DriveRecord& record = DriveTable[m_id];
  m_lastResult = Darvix_GetSlaveInfo(id, record.driveType, record.mainVer, record.subVer1,
                                     record.subVer2, record.motor);
  if (m_lastResult == 1) {
    if (m_id == 99) {
      Finish();
    } else {
      ++m_id;
    }
    return m_state;
  }
  if (m_failures < kMaxFailures) {
    ++m_failures;  // the same ID is probed again
    return m_state;
  }
  m_state = State::Failed;
  CloseCommPort();
  return m_state;
}

void BusScan::Finish() {
  m_count = CountPresentDrives();
  m_lowest = LowestPresentDrive();
  Connected = m_count > 0 ? 1 : 0;
  CurDrive = m_lowest;
  if (m_count == 0) {
    m_state = State::NoDrive;
    CloseCommPort();
    return;
  }
  m_state = State::Found;
  if (ReadDrive == 0) {
    SeqDrive = TestDrive = ReadDrive = ParamDrive = IoDrive = m_lowest;
    return;
  }
  // Selections that name a drive of this scan keep it; any other takes the lowest drive found.
  for (std::int32_t* selection : {&SeqDrive, &TestDrive, &ReadDrive, &ParamDrive, &IoDrive}) {
    const int id = *selection;
    const bool present = id >= 1 && id <= 99 && DriveTable[id].driveType != 0;
    if (!present) *selection = m_lowest;
  }
}

std::string BusScan::Message() const {
  switch (m_state) {
    case State::Found: {
      char text[128];
      std::snprintf(text, sizeof text, "%d개의 드라이버가 연결되었습니다. ![%d]", m_count, m_lowest);
      return text;
    }
    case State::NoDrive:
      return DriveErrorMessage(162);
    case State::Failed:
      return m_lastResult == -1 ? kCrcErrorText : DriveErrorMessage(161);
    case State::Running:
      break;
  }
  return {};
}

}  // namespace velmora
