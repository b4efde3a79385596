#include "core/motion/StatusPoll.h"

#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"

namespace velmora {

int PollAxisStatus(std::uint8_t driveId, AxisStatus& status, PollOrigin origin) {
  if (driveId >= kDriveCount) return 0;
  std::int32_t first = 0, second = 0, commandPos = 0, actualPos = 0, posError = 0, actualVel = 0;
  std::int32_t alarm = 0;
  std::uint32_t axisStatus = 0, tableItem = 0;
  const int result = Darvix_GetAllStatus(driveId, first, second, axisStatus, commandPos,
                                         actualPos, posError, actualVel, tableItem, alarm);
  if (result != 1) return result;
  status.statusWord = axisStatus;
  status.commandPos = commandPos;
  status.actualPos = actualPos;
  status.posError = posError;
  status.actualVel = actualVel;
  status.tableItem = tableItem;
  status.alarm = alarm;
  DriveTable[driveId].alarm = alarm;
  StatusSample sample;
  sample.time = std::chrono::steady_clock::now();
  sample.commandPos = commandPos;
  sample.actualPos = actualPos;
  sample.actualVel = actualVel;
  sample.posError = posError;
  sample.statusWord = axisStatus;
  RecordStatusSample(driveId, sample, origin);
  return result;
}

StatusPollModel::StatusPollModel(std::uint32_t initialStatusWord) { Reset(initialStatusWord); }

void StatusPollModel::Reset(std::uint32_t initialStatusWord) {
  m_shown = AxisStatus{};
  m_shown.statusWord = initialStatusWord;
}

StatusChange StatusPollModel::Update(const AxisStatus& reading, bool waitingForInPosition) {
  StatusChange change;
  change.actualPos = reading.actualPos != m_shown.actualPos;
  change.posError = reading.posError != m_shown.posError;
  change.commandPos = reading.commandPos != m_shown.commandPos;
  change.actualVel = reading.actualVel != m_shown.actualVel;
  change.statusWord = reading.statusWord != m_shown.statusWord;
  constexpr std::uint32_t kInPosition = 1u << 18;
  change.repaint =
      change.statusWord || (waitingForInPosition && (reading.statusWord & kInPosition) != 0);
  m_shown = reading;
  return change;
}

int ClampMoveSpeeds(MoveSpeeds& speeds) {
  int clamped = 0;
  if (speeds.jogSpeed > kMaxMoveSpeed) {
    speeds.jogSpeed = kClampedJogSpeed;
    ++clamped;
  }
  if (speeds.targetSpeed > kMaxMoveSpeed) {
    speeds.targetSpeed = kClampedTargetSpeed;
    ++clamped;
  }
  if (speeds.startSpeed > kMaxStartSpeed) {
    speeds.startSpeed = kClampedStartSpeed;
    ++clamped;
  }
  return clamped;
}

}  // namespace velmora
