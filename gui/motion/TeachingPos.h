#pragma once

#include <array>
#include <cstdint>

#include "core/motion/StatusPoll.h"
#include "gui/common/KeyGuardDialog.h"
#include "gui/common/PollingTimer.h"

class QLineEdit;
class QPushButton;

namespace velmora {

// "Teaching Position": moves the motor of the pattern table's drive by jog, absolute or relative
// move, and SAVE stores the actual position into the selected table item (the pattern table then
// turns the item into an absolute move). "<<" "<" ">" ">>" step through the items that have a
// command. Timer 9994 polls the drive every 100 ms; any alarm is reported and ends the window.
// A jog runs only while CW / CCW is held, and never outlives the window.
class TeachingPos : public KeyGuardDialog {
  Q_OBJECT
 public:
  explicit TeachingPos(QWidget* parent = nullptr);
  ~TeachingPos() override;

  int exec() override;
  // Every way the window ends (CLOSE, a failed poll or Pos Clear, an alarm, the close box)
  // comes here: a jog still held is stopped first.
  void done(int result) override;

  // Item navigation.
  void OnFirst();
  void OnPrevious();
  void OnNext();
  void OnLast();
  // Buttons.
  void OnRunAbsolute();
  void OnRunRelative();
  void OnSign();
  void OnSave();
  void OnServoOn();
  void OnServoOff();
  void OnStop();
  void OnPosClear();
  void OnClose();
  // Jog: the CW / CCW button pressed, and the left button released anywhere.
  void OnJogPressed(bool clockwise);
  void OnJogReleased();
  // One tick of timer 9994.
  void OnTimer();

  int DriveId() const { return m_drive; }
  bool MotionIdle() const { return m_motionIdle; }
  bool JogRunning() const { return m_jogRunning; }
  bool TimerActive() const;

  static constexpr int kTimerPeriodMs = 100;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReadControls();
  void PushControls();
  void SetMotionButtons(bool enabled);
  void SelectItem(int item, bool loadPosition);
  // Reports a failed operation with the timer held; the window ends when `end`.
  void Report(int result, bool end);
  // Darvix_SlowStop, logged, when a jog runs: the window is going away under it.
  void StopJog();

  int m_drive = 0;
  std::int64_t m_position = 0;
  std::int64_t m_pulse = 1000;
  std::int32_t m_moveSpeed = 0;
  std::int32_t m_jogSpeed = 0;
  std::int32_t m_commandPos = 0;
  std::int32_t m_actualPos = 0;
  std::int32_t m_actualVel = 0;
  std::int32_t m_posError = 0;
  std::uint32_t m_status = 1;
  bool m_motionIdle = true;
  bool m_jogRunning = false;
  StatusPollModel m_poll{1};

  QLineEdit* m_item = nullptr;
  QLineEdit* m_positionEdit = nullptr;
  QLineEdit* m_pulseEdit = nullptr;
  QLineEdit* m_commandPosEdit = nullptr;
  QLineEdit* m_actualPosEdit = nullptr;
  QLineEdit* m_actualVelEdit = nullptr;
  QLineEdit* m_posErrorEdit = nullptr;
  QPushButton* m_cw = nullptr;
  QPushButton* m_ccw = nullptr;
  std::array<QPushButton*, 7> m_motionButtons{};
  PollingTimer m_polling;
};

}  // namespace velmora
