/*
 * Reads a drive's full status, hands it to the caller and records it in the link's history. The
 * table overload calls the plain one and, on success, copies the alarm. StatusPollModel compares
 * each reading with the one shown and then keeps it as shown. ClampMoveSpeeds replaces speeds
 * above their limits with fixed values.
 */
#include "core/motion/StatusPoll.h"

#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/link/Link.h"

namespace velmora {

int PollAxisStatus(Link& link, std::uint8_t driveId, AxisStatus& status, PollOrigin origin) {
  if (driveId >= kDriveCount) return 0;
  const auto reply = Darvix_GetAllStatus(link, driveId);
  // Any result other than 1 goes back before `status` or the history is touched.
  if (reply.result != 1) return reply.result;
  const AllStatus& r = reply.value;
  status.statusWord = r.axisStatus;
  status.commandPos = r.commandPos;
  status.actualPos = r.actualPos;
  status.posError = r.posError;
  status.actualVel = r.actualVel;
  status.tableItem = r.tableItem;
  status.alarm = r.alarm;
  StatusSample sample;
  // The time stamp is taken after the reply arrives. The caller's origin is recorded so that
  // LastWindowPoll can tell window polls from plot polls.
  sample.time = std::chrono::steady_clock::now();
  sample.commandPos = r.commandPos;
  sample.actualPos = r.actualPos;
  sample.actualVel = r.actualVel;
  sample.posError = r.posError;
  sample.statusWord = r.axisStatus;
  link.History().Record(driveId, sample, origin);
  return reply.result;
}

int PollAxisStatus(Link& link, DriveRecordTable& table, std::uint8_t driveId,
                   AxisStatus& status, PollOrigin origin) {
  const int result = PollAxisStatus(link, driveId, status, origin);
  if (result == 1) table[driveId].alarm = status.alarm;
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
  // The same bit as kStatusBitInPosition.
  constexpr std::uint32_t kInPosition = 1u << 18;
  // While waiting, an unchanged word with bit 18 set (0x00040000 read twice) still repaints. When
  // not waiting, only a changed word repaints.
  change.repaint =
      change.statusWord || (waitingForInPosition && (reading.statusWord & kInPosition) != 0);
  m_shown = reading;
  return change;
}

// Each speed is checked on its own, so the result is 0 ... 3. A value equal to its limit is kept.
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
