#pragma once

#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>

#include "gui/common/KeyGuardDialog.h"
#include "gui/common/PollingTimer.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace velmora {

// "PATTERN TABLE": the 256 items of PosTable of one drive in a list, one item at a time in the
// fields beside it, insert / cut / delete from a context menu, Save to ROM (a table write),
// Save to File / Load File (.cmt), teaching, and RUN from the current item in "Single" or
// "Normal" mode while the highlight follows the item the drive runs. Modeless; timer 9993 polls
// the drive's status every 100 ms. The caller reads the parameters and the table first.
class SeqSet : public KeyGuardDialog {
  Q_OBJECT
 public:
  // `onClosed` runs when the window is closed (the view clears its open flag).
  explicit SeqSet(QWidget* parent = nullptr, std::function<void()> onClosed = {});
  ~SeqSet() override;

  // Buttons.
  void OnRun();
  void OnStop();
  void OnTeaching();
  void OnSaveRom();
  void OnSaveFile();
  void OnLoadFile();
  void OnPreviousDrive();
  void OnNextDrive();
  // Context menu commands on the clicked item.
  void OnInsert();
  void OnCut();
  void OnDelete();
  void SetClickedItem(int item) { m_clickedItem = item; }
  // A left click in the list on `row` (-1: below the last row).
  void OnListClick(int row);
  // One tick of timer 9993.
  void OnTimer();

  int DriveId() const { return m_drive; }
  int CurrentItem() const { return m_currentItem; }
  int ShownItem() const { return m_shownItem; }
  bool FollowRunning() const { return m_followRunning; }
  bool RunEnabled() const { return m_runEnabled; }
  // A table run is going: started here and not yet seen ended, or reported by the last poll.
  bool TableRunning() const { return m_tableRunning; }
  bool TimerActive() const;
  QTableWidget* List() const { return m_list; }

  static constexpr int kTimerPeriodMs = 100;
  static constexpr int kRowHeight = 17;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the fields beside the list hold (the dialog values).
  struct Fields {
    int command = kNone;
    std::int64_t position = 0, lowSpeed = 0, highSpeed = 0, accel = 0, decel = 0, delay = 0;
    std::int64_t jump = -1;
    std::array<bool, 3> jpt{};
    std::array<std::int64_t, 3> jptTarget{};
    bool continuous = false, inpos = false, push = false, clrLoop = false, nonStop = false;
    std::int64_t loopCount = 0, loopJump = 0;
    int trigMode = 0;  // 0 Start, 1 End, 2 Pass
    std::array<bool, 3> pt{};
    std::int64_t trigPos = 0, trigTime = 0, ratio = 0, pushSpeed = 0, pushPosition = 0;
  };
  static constexpr int kNone = 6;

  void BuildControls();
  void RebuildList(int rows);
  void FullRefresh();
  void FillRow(int item);
  void ClearRow(int row);
  void LoadFields(int item);
  void StoreFields();
  void ApplyEnabling();
  void ReadControls();
  void PushControls();
  void SetCurrentItem(int item);
  void ShowDrive();
  void ChangeDrive(int driveId);
  void Close();
  // Darvix_SlowStop of the window's drive, logged; a stop that went through ends the run.
  int SendStop();
  // Asks before the window leaves a running table (close, drive switch); false keeps it.
  bool MayLeaveRun();

  std::function<void()> m_onClosed;
  int m_drive = 0;
  int m_currentItem = 0;
  int m_shownItem = 0;
  int m_clickedItem = -1;
  bool m_followRunning = false;
  bool m_runEnabled = true;
  bool m_closing = false;
  bool m_tableRunning = false;
  Fields m_fields;

  QTableWidget* m_list = nullptr;
  QComboBox* m_command = nullptr;
  QLineEdit* m_selectNo = nullptr;
  QLineEdit* m_position = nullptr;
  QLineEdit* m_lowSpeed = nullptr;
  QLineEdit* m_highSpeed = nullptr;
  QLineEdit* m_accel = nullptr;
  QLineEdit* m_decel = nullptr;
  QLineEdit* m_delay = nullptr;
  QLineEdit* m_jump = nullptr;
  std::array<QCheckBox*, 3> m_jpt{};
  std::array<QLineEdit*, 3> m_jptTarget{};
  QCheckBox* m_continuous = nullptr;
  QCheckBox* m_inpos = nullptr;
  QCheckBox* m_push = nullptr;
  QCheckBox* m_clrLoop = nullptr;
  QLineEdit* m_loopCount = nullptr;
  QLineEdit* m_loopJump = nullptr;
  std::array<QRadioButton*, 3> m_trig{};
  QButtonGroup* m_trigGroup = nullptr;
  std::array<QCheckBox*, 3> m_pt{};
  QLineEdit* m_trigPos = nullptr;
  QLineEdit* m_trigTime = nullptr;
  QLineEdit* m_ratio = nullptr;
  QLineEdit* m_pushSpeed = nullptr;
  QLineEdit* m_pushPosition = nullptr;
  QCheckBox* m_nonStop = nullptr;
  QLineEdit* m_driveEdit = nullptr;
  QRadioButton* m_normal = nullptr;
  QRadioButton* m_single = nullptr;
  QPushButton* m_run = nullptr;
  QPushButton* m_stop = nullptr;
  QMenu* m_menu = nullptr;
  PollingTimer m_polling;
};

}  // namespace velmora
