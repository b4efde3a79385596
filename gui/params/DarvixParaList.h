#pragma once

#include "gui/common/KeyGuardDialog.h"
#include <array>
#include <cstdint>
#include <memory>

#include "core/params/ParameterTable.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace velmora {

class ParamWriteSweep;

// "Parameter setting": the 32 parameters of one drive in two lists and eight radio pairs.
// Values are edited in place, stored in the drive's memory (SAVE (ROM), one parameter per tick
// of timer 9998), read again (LOAD (ROM)), saved to and loaded from .cpd files, reset to their
// defaults, and "<<" / ">>" step to the previous / next drive on the bus. The view keeps one
// object and opens it for every command; each opening reads the drive first and closes at once
// when that read fails.
class DarvixParaList : public KeyGuardDialog {
  Q_OBJECT
 public:
  explicit DarvixParaList(QWidget* parent = nullptr);
  ~DarvixParaList() override;

  // The opening steps (lists, drive := ParamDrive, timer, the parameter read). False when the
  // read failed: the dialog is then closed and not shown.
  bool Start();
  // Start() and then the modal loop.
  int exec() override;

  // Buttons.
  void OnDefault();
  void OnLoadRom();
  void OnSaveRom();
  void OnLoadFile();
  void OnSaveFile();
  void OnCloseButton();
  void OnPrevious();
  void OnNext();
  // One tick of timer 9998.
  void OnTimer();

  // The dialog's store operation and accessor by parameter number (on the dialog's drive).
  void StoreParameter(int number, std::int32_t value);
  std::int32_t ParameterValue(int number);
  // Shows DriveSettings of the dialog's drive.
  void Refresh();
  // The parameter read of ReadDrive; false only when it failed (its message has been shown).
  bool ReadParameters();

  int DriveId() const { return m_drive; }
  bool Saving() const { return m_saving; }
  int SaveIndex() const { return m_saveIndex; }
  int ReReadCountdown() const { return m_reReadCountdown; }
  int TimerPeriod() const;
  bool TimerActive() const;
  QTableWidget* List1() const { return m_list1; }
  QTableWidget* List2() const { return m_list2; }
  QLineEdit* Editor() const { return m_editor; }
  QProgressBar* SaveProgress() const { return m_saveProgress; }

  static constexpr int kValueColumn = 4;
  static constexpr int kReReadTicks = 30;
  static constexpr int kTimerPeriodMs = 1;
  static constexpr int kTimerPeriodAfterReReadMs = 10;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  void done(int result) override;

 private:
  void BuildControls();
  void SetUpLists();
  void OnCellDoubleClicked(QTableWidget* list, int row, int column);
  void OnEditorTextEdited(const QString& text);
  void OnEditorEnter();
  void EndEdit();
  // A value the editor accepted; it corrects a row that a file gave outside its limits.
  void StoreEditedValue(int number, std::int32_t value);
  // The edited row back to its value (known state and mark) from before the edit.
  void RestoreEditedRow(int number);
  void MarkValueCell(QTableWidget* list, int row, int number);
  // Row of the list being edited, with its definition and parameter number.
  bool EditedRow(QTableWidget*& list, ParameterDef& def, int& number) const;
  void ReadControls();          // radio buttons into the radio integers
  void CopyRadiosToFlags();     // radio integers (-1: no choice) into logicFlags of the drive
  void SetFileButtonsEnabled(bool enabled);
  void SetDriveButtonsEnabled(bool enabled);
  void ChangeDrive(int driveId);
  void ShowDriveNumber();

  QTableWidget* m_list1 = nullptr;
  QTableWidget* m_list2 = nullptr;
  std::array<QButtonGroup*, kLogicFlagCount> m_radioGroups{};
  std::array<int, kLogicFlagCount> m_radio{};
  QLineEdit* m_editor = nullptr;
  QLineEdit* m_driveEdit = nullptr;
  QComboBox* m_resolutionCombo = nullptr;
  QPushButton* m_default = nullptr;
  QPushButton* m_loadRom = nullptr;
  QPushButton* m_saveRom = nullptr;
  QPushButton* m_loadFile = nullptr;
  QPushButton* m_saveFile = nullptr;
  QPushButton* m_close = nullptr;
  QPushButton* m_previous = nullptr;
  QPushButton* m_next = nullptr;
  QProgressBar* m_saveProgress = nullptr;
  QTimer* m_timer = nullptr;

  int m_drive = 0;
  int m_editRow = -1;
  int m_editColumn = -1;
  std::int32_t m_valueBeforeEdit = 0;
  bool m_knownBeforeEdit = false;
  bool m_outsideBeforeEdit = false;
  // By parameter number: the last parameter file gave a value outside its limits and the user
  // has not set the parameter since.
  std::array<bool, kParameterCount> m_outsideLimits{};
  QString m_textBeforeEdit;
  bool m_editing1 = false;
  bool m_editing2 = false;
  int m_reReadCountdown = -1;
  bool m_saving = false;
  int m_saveIndex = 0;
  std::unique_ptr<ParamWriteSweep> m_writeSweep;
};

}  // namespace velmora
