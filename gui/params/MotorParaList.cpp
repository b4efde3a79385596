/*
 * Builds the motor parameter edit dialog. It holds one table with a row per motor parameter,
 * filled from the session's motor values for ReadDrive, and a line editor placed over a Value cell
 * when that cell is double-clicked. Each keystroke in the editor is parsed and stored in the
 * session when it lies within the row's limits. Enter either keeps the value or puts back the
 * row's value, known state and text from before the edit and shows the limits. A press in the
 * list, a scroll or SAVE ends the edit, and SAVE then runs MotorParaRead in write mode as a modal
 * window.
 */
#include "gui/params/MotorParaList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/app/AppSession.h"
#include "gui/common/Prompts.h"
#include "core/drive/DriveState.h"
#include "gui/params/MotorParaRead.h"
#include "core/params/MotorParameters.h"
#include "core/params/ParameterTable.h"
#include "gui/common/ReportList.h"

namespace velmora {

namespace {

// Together with kVisibleRows this fixes the list's height: 20 rows of 20 pixels give 400 pixels,
// plus the header and both frames.
constexpr int kRowHeight = 20;
constexpr int kVisibleRows = 20;

}  // namespace

MotorParaList::MotorParaList(QWidget* parent)
    : KeyGuardDialog(parent), m_list(new QTableWidget(this)), m_editor(new QLineEdit(this)) {
  setObjectName(QStringLiteral("motorParaList"));
  setWindowTitle(QStringLiteral("Motor Parameter Edit"));

  m_list->setObjectName(QStringLiteral("list1144"));
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Lets a mouse press anywhere in the list end the current edit (see eventFilter).
  m_list->viewport()->installEventFilter(this);
  connect(m_list, &QTableWidget::cellDoubleClicked, this, &MotorParaList::OnCellDoubleClicked);
  // The editor sits over a cell; scrolling would leave it over another row.
  connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { EndEdit(); });

  auto* save = MakeButton(this, 1127, "SAVE");
  auto* close = MakeButton(this, 1146, "CLOSE");
  connect(save, &QPushButton::clicked, this, &MotorParaList::OnSave);
  // CLOSE writes nothing to the drive, but values typed earlier stay stored in the session's motor
  // values.
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(buttons);

  m_editor->setObjectName(QStringLiteral("edit1145"));
  m_editor->hide();
  connect(m_editor, &QLineEdit::textEdited, this, &MotorParaList::OnEditorTextEdited);
  connect(m_editor, &QLineEdit::returnPressed, this, &MotorParaList::OnEditorEnter);

  // Fill must run first, because the width sum below reads the column widths it sets up. The
  // horizontal scroll bar is off, so the fixed width is both frames, the vertical scroll bar and
  // every column.
  Fill();
  int width = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < m_list->columnCount(); ++c) width += m_list->columnWidth(c);
  m_list->setFixedSize(width, 2 * m_list->frameWidth() +
                                  m_list->horizontalHeader()->sizeHint().height() +
                                  kVisibleRows * kRowHeight);
}

void MotorParaList::Fill() {
  SetUpReportList(m_list,
                  {{"No.", 38}, {"Name", 165}, {"Field", 135}, {"Default", 70}, {"Value", 70}},
                  kMotorParameterRows, kRowHeight);
  // The row index is the parameter number. It indexes MotorParameterDefs and the session's values
  // alike.
  for (int row = 0; row < kMotorParameterRows; ++row) {
    const MotorParameterDef& def = MotorParameterDefs[static_cast<std::size_t>(row)];
    SetCellText(m_list, row, 0, QString::asprintf("%3d", row));
    SetCellText(m_list, row, 1, QString::fromUtf8(def.name));
    SetCellText(m_list, row, 2, QString::asprintf("%ld~%ld", static_cast<long>(def.lower),
                                                   static_cast<long>(def.upper)));
    SetCellText(m_list, row, 3, QString::asprintf("%ld", static_cast<long>(def.defaultValue)));
    // A row that was not read shows an empty value, never a zero the drive does not hold.
    SetCellText(
        m_list, row, 4,
        MotorValueKnown(Session().MotorValues, Session().ReadDrive, row)
            ? QString::asprintf("%d", MotorValue(Session().MotorValues, Session().ReadDrive, row))
            : QString());
  }
}

// Double-clicks outside the Value column are ignored. The value, known state and text taken here
// are what Enter restores when it refuses the edit.
void MotorParaList::OnCellDoubleClicked(int row, int column) {
  if (column != kValueColumn || row < 0 || row >= m_list->rowCount()) return;
  m_editRow = row;
  m_editing = true;
  // What the row held before the edit: an edit that Enter finds invalid goes back to it.
  m_valueBeforeEdit = MotorValue(Session().MotorValues, Session().ReadDrive, row);
  m_knownBeforeEdit = MotorValueKnown(Session().MotorValues, Session().ReadDrive, row);
  m_textBeforeEdit = CellText(m_list, row, column);
  PlaceCellEditor(m_editor, m_list, row, column);
}

void MotorParaList::OnEditorTextEdited(const QString& text) {
  // Ignores text changes that arrive when no edit is open.
  if (!m_editing) return;
  SetCellText(m_list, m_editRow, kValueColumn, text);
  // Emptying the cell of a row that was not read leaves it not read.
  if (text.isEmpty() && !m_knownBeforeEdit) return RestoreEditedRow();
  // A value outside the limits is shown but not stored, so the session keeps the last value that
  // was in range. For limits 0~100, typing "150" stores 1, then 15, and leaves 15.
  const std::int32_t value = ParseParameterText(text.toStdString());
  if (MotorValueInRange(m_editRow, value))
    StoreMotorValue(Session().MotorValues, Session().ReadDrive, m_editRow, value);
}

// The value goes back first. A row that was unknown before the edit is then forgotten again, so
// both the value and its known flag match the state before the edit.
void MotorParaList::RestoreEditedRow() {
  StoreMotorValue(Session().MotorValues, Session().ReadDrive, m_editRow, m_valueBeforeEdit);
  if (!m_knownBeforeEdit) ForgetMotorValue(Session().MotorValues, Session().ReadDrive, m_editRow);
}

void MotorParaList::OnEditorEnter() {
  // Enter with no edit open still hides the editor through EndEdit.
  if (m_editing) {
    const QString text = m_editor->text();
    SetCellText(m_list, m_editRow, kValueColumn, text);
    const std::int32_t value = ParseParameterText(text.toStdString());
    if (text.isEmpty() && !m_knownBeforeEdit) {
      RestoreEditedRow();  // nothing typed into a row that was not read
    } else if (MotorValueInRange(m_editRow, value)) {
      StoreMotorValue(Session().MotorValues, Session().ReadDrive, m_editRow, value);
    } else {
      // Valid keystrokes were stored as they came; the refused value must not stay behind.
      RestoreEditedRow();
      // RestoreEditedRow touches only the session, so the cell text is put back separately.
      SetCellText(m_list, m_editRow, kValueColumn, m_textBeforeEdit);
      const MotorParameterDef& def = MotorParameterDefs[static_cast<std::size_t>(m_editRow)];
      // The message names the row number and that row's lower and upper limits.
      ShowAppMessage(this, QString::asprintf("Invalid data -> %d,%d ~ %d", m_editRow,
                                             static_cast<int>(def.lower),
                                             static_cast<int>(def.upper)));
    }
  }
  EndEdit();
}

void MotorParaList::EndEdit() {
  m_editing = false;
  m_editor->hide();
}

bool MotorParaList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress) EndEdit();
  // The event is passed on to the base filter rather than consumed here, so the press still
  // reaches the list.
  return QDialog::eventFilter(watched, event);
}

void MotorParaList::OnSave() {
  // The edit ends first, so the editor does not stay over the list while the write runs.
  // Keystrokes that were in range are already stored and will be sent.
  EndEdit();
  MotorParaRead writer(this, MotorParamSweep::Mode::Write);
  writer.exec();
}

}  // namespace velmora
