#pragma once

#include <QPixmap>
#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include "core/motion/StatusPoll.h"
#include "gui/common/KeyGuardDialog.h"
#include "gui/common/PollingTimer.h"

class QComboBox;
class QMenu;
class QPainter;
class QLineEdit;
class QPushButton;

namespace velmora {

// "Moving Test": one motor driven by hand (absolute and relative moves, press-and-hold jog,
// origin search, servo, stops, alarm reset, position clear) while timer 9995 polls its status
// every 50 ms into the position fields and the 29 status lamps. Modeless; the window deletes
// itself when it goes away (close box, failed status read, failed jog start, alarm report) and
// tells its opener through the callback set with SetOnGone.
class MoveTest : public KeyGuardDialog {
  Q_OBJECT
 public:
  // The opening steps: drive := TestDrive (CurDrive too), fields from DriveSettings, timer on.
  explicit MoveTest(QWidget* parent = nullptr);
  ~MoveTest() override;

  void SetOnGone(std::function<void()> onGone) { m_onGone = std::move(onGone); }
  // What the context menu's "실시간 그래프(&G)" does with the window's drive.
  void SetOnLivePlot(std::function<void(int)> open) { m_onLivePlot = std::move(open); }
  // Told the new drive after each switch, so that an open live plot follows the window.
  void SetOnDriveSwitched(std::function<void(int)> switched) {
    m_onDriveSwitched = std::move(switched);
  }

  // Buttons and edits.
  void OnRunAbsolute();
  void OnRunRelative();
  void OnPlus();
  void OnClear();
  void OnOrigin();
  void OnServo(bool on);
  void OnStop();
  void OnEmergencyStop();
  void OnAlarmReset();
  void OnPrevious();
  void OnNext();
  void OnParameterEdited(int controlId);
  void OnMethodChanged();
  // Jog: CW (direction 1) or CCW (0) pressed, and the release of the mouse button.
  void OnJogPressed(int direction);
  void OnJogReleased();
  // One tick of timer 9995.
  void OnTimer();

  int DriveId() const { return m_drive; }
  int PendingDrive() const { return m_pendingDrive; }
  int SwitchCountdown() const { return m_switchCountdown; }
  std::uint32_t StatusWord() const { return m_model.Shown().statusWord; }
  bool MotionIdle() const { return m_motionIdle; }
  bool MoveRunning() const { return m_moveRunning; }
  bool JogRunning() const { return m_jogRunning; }
  bool ServoButtonsOn() const { return m_servoButtonsOn; }
  bool TimerActive() const;
  int TimerPeriod() const;
  // The field of a control id (1067, 1022, 1038 ...), as last accepted.
  std::int32_t FieldValue(int controlId) const;

  static constexpr int kTimerPeriodMs = 50;
  static constexpr int kSwitchTicks = 6;
  static constexpr int kInitialPosition = 10000;
  static constexpr int kInitialPulse = 1000;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Field {
    QLineEdit* edit = nullptr;
    int parameter = -1;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t value = 0;
  };

  void BuildControls();
  void LoadParameters();
  // Reads every field; a text that is no number in its range shows the range prompt and goes
  // back to the last accepted value. False when any field was refused.
  bool ReadControls();
  void SetField(int controlId, std::int32_t value);
  void ShowStatusFields();
  void SendParameter(int number, std::int32_t value);
  // The speed-profile picture and the 29 lamps of the status word shown.
  void DrawPictures(QPainter& painter);
  // The painting step's side effects: the buttons follow bits 18 and 19.
  void ApplyStatus();
  void DisableMotion();
  void EnableMotion();
  void ChooseDrive(int found);
  void SwitchDrive();
  void ReportFailure(int result);
  // Darvix_SlowStop, logged, when a jog runs: the window is going away under it.
  void StopJog();
  // The window goes away: stops what it started, tells the opener, deletes itself later.
  void Gone();

  PollingTimer m_polling;
  std::map<int, Field> m_fields;
  QComboBox* m_method = nullptr;
  std::int32_t m_methodValue = 0;
  QLineEdit* m_motorEdit = nullptr;
  QLineEdit* m_statusEdit = nullptr;
  std::array<QLineEdit*, 4> m_readouts{};  // Cmd Pos, Actual Pos, Actual Vel, Pos Error
  std::map<int, QPushButton*> m_buttons;
  QPushButton* m_cw = nullptr;
  QPushButton* m_ccw = nullptr;
  QWidget* m_pictures = nullptr;
  QPixmap m_profile;
  QPixmap m_lampOn;
  QPixmap m_lampOff;

  int m_drive = 0;
  int m_pendingDrive = 0;
  int m_switchCountdown = -1;
  StatusPollModel m_model;
  bool m_moveRunning = false;
  bool m_motionIdle = true;
  bool m_servoButtonsOn = true;
  bool m_jogRunning = false;
  std::function<void()> m_onGone;
  std::function<void(int)> m_onLivePlot;
  std::function<void(int)> m_onDriveSwitched;
  QMenu* m_contextMenu = nullptr;
};

}  // namespace velmora
