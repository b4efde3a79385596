#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "gui/common/KeyGuardDialog.h"
#include "gui/common/PollingTimer.h"

class QLineEdit;
class QPushButton;

namespace velmora {

// "직선보간테스트": two drives moved together by one linear move (axis 1 = TestDrive, axis 2
// = TestDrive2 chosen with motor 2's "<<" / ">>"), their actual positions polled alternately by
// timer 9975 every 50 ms, both servos switched and both stopped. Modal.
class LinearTest : public KeyGuardDialog {
  Q_OBJECT
 public:
  explicit LinearTest(QWidget* parent = nullptr);
  ~LinearTest() override;

  void OnStart();
  void OnStop();
  void OnServo(bool on);
  void OnPrevious2();
  void OnNext2();
  void OnFieldEdited(int controlId);
  // One tick of timer 9975.
  void OnTimer();

  int Axis1() const { return m_axis1; }
  int ReloadCountdown() const { return m_reloadCountdown; }
  std::int32_t FieldValue(int controlId) const;
  bool TimerActive() const;
  int TimerPeriod() const;

  static constexpr int kTimerPeriodMs = 50;
  static constexpr int kReloadTicks = 6;

 public:
  void done(int result) override;

 private:
  struct Field {
    QLineEdit* edit = nullptr;
    int axis = 1;
    int parameter = -1;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t value = 0;
  };

  void BuildControls();
  void LoadParameters();
  bool ReadControls();
  void SetField(int controlId, std::int32_t value);
  void ShowPositions();
  void ChooseAxis2(int found);
  void Reload();
  void ReportFailure(int result);

  PollingTimer m_polling;
  std::map<int, Field> m_fields;
  QLineEdit* m_motor1 = nullptr;
  QLineEdit* m_motor2 = nullptr;
  std::array<QLineEdit*, 2> m_current{};
  std::array<std::int32_t, 2> m_position{};
  std::map<int, QPushButton*> m_buttons;
  int m_axis1 = 0;
  int m_reloadCountdown = -1;
  // The axis-2 drive of the last complete parameter read.
  int m_readAxis2 = 0;
};

}  // namespace velmora
