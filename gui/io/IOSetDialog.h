#pragma once

#include <array>
#include <memory>

#include "core/io/IoTables.h"
#include "gui/common/KeyGuardDialog.h"
#include "gui/common/PollingTimer.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace velmora {

class IoSendSweep;

// "IO Setting": the I/O assignment of one drive in an input list and an output list. Each
// level or function change is sent to the drive at once; SAVE (ROM) makes the drive keep it.
// Timer 9997 (10 ms) alternates polling the live terminal states with redrawing the outputs,
// runs the send-all after DEFAULT or LOAD (FILE) one terminal a tick, and re-reads the drive
// 15 ticks after "<<" / ">>" changed it. A poll or send-all that gets no answer closes it.
class IOSetDialog : public KeyGuardDialog {
  Q_OBJECT
 public:
  explicit IOSetDialog(QWidget* parent = nullptr);
  ~IOSetDialog() override;

  // The opening steps (lists, drive := IoDrive, timer started).
  void Start();
  int exec() override;

  void OnLevelButton(bool input, int row);
  void OnManualOutput(int k);
  void OnDefault();
  void OnLoadRom();
  void OnSaveRom();
  void OnLoadFile();
  void OnSaveFile();
  void OnCloseButton();
  void OnPrevious();
  void OnNext();
  void OnCellDoubleClicked(bool input, int row, int column);
  // One tick of timer 9997.
  void OnTimer();
  // Rows from DriveSettings and every cell except LEVEL.
  void Refresh();

  int DriveId() const { return m_drive; }
  int ReReadCountdown() const { return m_reReadCountdown; }
  int SendIndex() const;
  QTimer* Timer() const { return m_polling.Timer(); }
  QTableWidget* InputList() const { return m_inputList; }
  QTableWidget* OutputList() const { return m_outputList; }
  QPushButton* LevelButton(bool input, int row) const;
  QPushButton* OutButton(int k) const { return m_outButtons[static_cast<std::size_t>(k)]; }

  static constexpr int kTimerPeriodMs = 10;
  static constexpr int kReReadTicks = 15;
  static constexpr int kItemColumn = 0;
  static constexpr int kValueColumn = 1;
  static constexpr int kLevelColumn = 2;

 protected:
  void closeEvent(QCloseEvent* event) override;

 public:
  void done(int result) override;

 private:
  void BuildControls();
  void SetUpLists();
  void DrawLevelCells(bool outputsToo);
  void SendTerminal(int terminal, int function, int level);
  // A change the drive did not confirm is said out loud, with the timer held.
  void ReportFailure(int result);
  void ChangeDrive(int driveId);
  void PollTick();
  void SendTick();
  void EndWithNoAnswer();
  bool Sending() const { return static_cast<bool>(m_sendSweep); }
  void StartSendAll();

  QTableWidget* m_inputList = nullptr;
  QTableWidget* m_outputList = nullptr;
  std::array<QPushButton*, kInputRows> m_inputLevels{};
  std::array<QPushButton*, kOutputRows> m_outputLevels{};
  std::array<QPushButton*, kUserOutputCount> m_outButtons{};
  QLineEdit* m_driveEdit = nullptr;
  QComboBox* m_inputCombo = nullptr;
  QComboBox* m_outputCombo = nullptr;
  PollingTimer m_polling;

  int m_drive = 0;
  // The drive whose assignment and parameters were last read whole: a drive change whose
  // reads fail goes back to it, so the rows never show one drive's values under another's ID.
  int m_readDrive = 0;
  int m_reReadCountdown = -1;
  int m_editRow = -1;
  int m_editColumn = -1;
  std::array<int, kInputRows> m_liveInputs{};
  std::array<int, kInputRows> m_liveOutputs{};
  std::array<int, kInputRows> m_shownInputs{};   // -1: not drawn yet
  std::array<int, kOutputRows> m_shownOutputs{};
  std::unique_ptr<IoSendSweep> m_sendSweep;
};

// Alternates the poll ticks of every I/O setting window (a poll, then a redraw of the outputs).
extern bool IoPollDisplayTick;

}  // namespace velmora
