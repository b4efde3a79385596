#pragma once

#include "gui/common/KeyGuardDialog.h"

class QLineEdit;
class QTableWidget;

namespace velmora {

// "Motor Parameter Edit": the motor parameters of ReadDrive in one list; the "Value" column is
// edited in place (every keystroke within the row's limits is stored, Enter validates) and
// SAVE writes every known value (read or typed) to the drive through MotorParaRead in write
// mode; rows that were not read show an empty value and are not sent.
class MotorParaList : public KeyGuardDialog {
  Q_OBJECT
 public:
  explicit MotorParaList(QWidget* parent = nullptr);

  void OnSave();
  QTableWidget* List() const { return m_list; }
  QLineEdit* Editor() const { return m_editor; }

  static constexpr int kValueColumn = 4;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Fill();
  void OnCellDoubleClicked(int row, int column);
  void OnEditorTextEdited(const QString& text);
  void OnEditorEnter();
  void EndEdit();
  // The edited row back to its value (and known state) from before the edit.
  void RestoreEditedRow();

  QTableWidget* m_list;
  QLineEdit* m_editor;
  int m_editRow = -1;
  bool m_editing = false;
  std::int32_t m_valueBeforeEdit = 0;
  bool m_knownBeforeEdit = false;
  QString m_textBeforeEdit;
};

}  // namespace velmora
