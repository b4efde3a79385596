#pragma once

#include <cstdint>

#include "core/drive/DriveState.h"
#include "core/motion/StatusHistory.h"

namespace velmora {

class Link;

// What one Darvix_GetAllStatus delivers to the motion windows.
struct AxisStatus {
  std::uint32_t statusWord = 0;
  std::int32_t commandPos = 0;
  std::int32_t actualPos = 0;
  std::int32_t posError = 0;
  std::int32_t actualVel = 0;
  std::uint32_t tableItem = 0xFFFF;  // 0xFFFF = no table item running
  std::int32_t alarm = 0;
};

// One status read of `driveId` (not logged: the windows poll it from their timers). On result 1
// `status` is filled and the reading goes into the drive's ring of the link's StatusHistory,
// stamped with the steady clock; otherwise nothing changes. A drive ID outside 0 ... 99 sends nothing and
// returns 0. Every poller reads through here, so the ring sees every reading whoever polls.
int PollAxisStatus(Link& link, std::uint8_t driveId, AxisStatus& status,
                   PollOrigin origin = PollOrigin::Window);
// The same, and on result 1 the alarm code is stored in `table[driveId].alarm` as well (a
// window's drive records, which its alarm report reads).
int PollAxisStatus(Link& link, DriveRecordTable& table, std::uint8_t driveId,
                   AxisStatus& status, PollOrigin origin = PollOrigin::Window);

// What a new reading changed against the one shown.
struct StatusChange {
  bool commandPos = false;
  bool actualPos = false;
  bool posError = false;
  bool actualVel = false;
  bool statusWord = false;
  // The lamps and the button states are to be drawn again.
  bool repaint = false;

  bool Any() const { return commandPos || actualPos || posError || actualVel || statusWord; }
};

// The reading a polling window shows. The window repaints only when the status word changed,
// or while a move waits for "Inposition", so that the lamps do not flicker at 20 polls a second.
class StatusPollModel {
 public:
  // The moving test shows status word 1 ("Error" lit) until its first read.
  explicit StatusPollModel(std::uint32_t initialStatusWord = 1);

  // Takes `reading` as the shown one and says what changed. `waitingForInPosition`: a move was
  // started and waits for bit 18, so a reading with bit 18 set is due a repaint as well.
  StatusChange Update(const AxisStatus& reading, bool waitingForInPosition);
  void Reset(std::uint32_t initialStatusWord = 1);

  const AxisStatus& Shown() const { return m_shown; }

 private:
  AxisStatus m_shown;
};

// The moving test's guard on its speed edits, applied at every poll: a jog or target speed above
// 500000 pps becomes 30000 / 50000, a start speed above 35000 becomes 100. Returns how many
// values it replaced.
struct MoveSpeeds {
  std::int32_t jogSpeed = 0;
  std::int32_t targetSpeed = 0;
  std::int32_t startSpeed = 0;
};
int ClampMoveSpeeds(MoveSpeeds& speeds);

inline constexpr std::int32_t kMaxMoveSpeed = 500000;
inline constexpr std::int32_t kMaxStartSpeed = 35000;
inline constexpr std::int32_t kClampedJogSpeed = 30000;
inline constexpr std::int32_t kClampedTargetSpeed = 50000;
inline constexpr std::int32_t kClampedStartSpeed = 100;

}  // namespace velmora
