/*
 * Dialog that shows and edits one drive's parameters in two fixed-size lists plus eight radio
 * pairs for the logic flags. Values live in Session().DriveSettings: reads from the drive,
 * defaults, files and cell edits store into it, and Refresh redraws everything from it, leaving
 * unread values empty. m_outsideLimits marks values a file gave outside their limits; it is
 * cleared by any read or defaults and blocks SAVE (ROM). SAVE (ROM) only builds a ParamWriteSweep,
 * and OnTimer advances it tick by tick while drive changes and closing are locked. The same timer
 * also counts down a delayed re-read after "<<" or ">>".
 */
#include "gui/params/DarvixParaList.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/app/AppSession.h"
#include "gui/common/DisplayFont.h"
#include "gui/common/LocalPath.h"
#include "gui/common/Prompts.h"
#include "core/drive/DriveState.h"
#include "core/params/DriveSettings.h"
#include "gui/params/ParaRead.h"
#include "core/params/ParamWriteSweep.h"
#include "core/params/ParameterFile.h"
#include "gui/common/ReportList.h"
#include "gui/common/WindowLanguage.h"
#include "gui/params/SelectRev.h"
#include "gui/app/AppSession.h"

namespace velmora {

namespace {

// Each list is sized to exactly this row height times its row count, since both scroll bars are
// off.
constexpr int kRowHeight = 19;
const QString kFileFilter = QStringLiteral("Parameter Files(*.cpd)");
const QString kInvalidData = QStringLiteral("Invalid data");
const QColor kOutsideLimitsBackground(Qt::red);
const QColor kOutsideLimitsText(Qt::white);

// Parameter number shown by each list row.
struct RowNumbers {
  std::array<int, kGroup1Rows> group1{};
  std::array<int, kGroup2Rows> group2{};
};
// Built once, on first use, by asking every parameter number for its slot. A row that no number
// claims keeps 0.
const RowNumbers& Rows() {
  static const RowNumbers rows = [] {
    RowNumbers r;
    for (int n = 0; n < kParameterCount; ++n) {
      const ParameterSlot slot = ParameterSlotFor(n);
      if (slot.place == ParameterPlace::Group1) r.group1[slot.index] = n;
      if (slot.place == ParameterPlace::Group2) r.group2[slot.index] = n;
    }
    return r;
  }();
  return rows;
}

// Shown as "lower~upper", for example "-100~100".
QString Limits(const ParameterDef& def) {
  return QString::asprintf("%ld~%ld", static_cast<long>(def.lower), static_cast<long>(def.upper));
}

QString Number(std::int32_t value) { return QString::asprintf("%ld", static_cast<long>(value)); }

// An index inside the resolution table shows its text. Any other value, such as one read from a
// file, shows as the bare number.
QString ResolutionText(std::int32_t index) {
  if (index >= 0 && index < kResolutionCount)
    return QString::fromLatin1(ResolutionTexts[static_cast<std::size_t>(index)]);
  return Number(index);
}

}  // namespace

// The timer is only configured here. Start() starts it on each exec().
DarvixParaList::DarvixParaList(QWidget* parent) : KeyGuardDialog(parent), m_timer(new QTimer(this)) {
  setObjectName(QStringLiteral("darvixParaList"));
  setWindowTitle(QStringLiteral("Parameter setting"));
  BuildControls();
  SetUpLists();
  m_timer->setTimerType(Qt::PreciseTimer);
  connect(m_timer, &QTimer::timeout, this, &DarvixParaList::OnTimer);
}

DarvixParaList::~DarvixParaList() = default;

void DarvixParaList::BuildControls() {
  auto* parameterBox = new QGroupBox(QStringLiteral("Parameter"), this);
  m_list1 = new QTableWidget(parameterBox);
  m_list1->setObjectName(QStringLiteral("list1001"));
  (new QVBoxLayout(parameterBox))->addWidget(m_list1);

  auto* originBox = new QGroupBox(QStringLiteral("Origin Parameter"), this);
  m_list2 = new QTableWidget(originBox);
  m_list2->setObjectName(QStringLiteral("list1002"));
  (new QVBoxLayout(originBox))->addWidget(m_list2);

  // The filter on each viewport lets a click in either list end the in-place edit. The lambda
  // carries which list was double-clicked.
  for (QTableWidget* list : {m_list1, m_list2}) {
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->viewport()->installEventFilter(this);
    connect(list, &QTableWidget::cellDoubleClicked, this,
            [this, list](int row, int column) { OnCellDoubleClicked(list, row, column); });
  }

  auto* left = new QVBoxLayout;
  left->addWidget(parameterBox);
  left->addWidget(originBox);
  left->addStretch(1);

  // Drive number with the previous / next buttons.
  auto* motorBox = new QGroupBox(QStringLiteral("Motor No."), this);
  m_previous = MakeButton(motorBox, 1027, "<<");
  m_next = MakeButton(motorBox, 1028, ">>");
  m_driveEdit = new QLineEdit(motorBox);
  m_driveEdit->setObjectName(QStringLiteral("edit1021"));
  m_driveEdit->setReadOnly(true);
  m_driveEdit->setAlignment(Qt::AlignCenter);
  m_driveEdit->setFocusPolicy(Qt::ClickFocus);
  m_driveEdit->setFont(SharedDisplayFont());
  m_driveEdit->setFixedWidth(90);
  for (QPushButton* button : {m_previous, m_next}) button->setFixedWidth(48);
  auto* motorRow = new QHBoxLayout(motorBox);
  motorRow->addWidget(m_previous);
  motorRow->addWidget(m_driveEdit, 1);
  motorRow->addWidget(m_next);
  connect(m_previous, &QPushButton::clicked, this, &DarvixParaList::OnPrevious);
  connect(m_next, &QPushButton::clicked, this, &DarvixParaList::OnNext);

  // The eight radio pairs; group k shows logicFlags[k] (0 the first button, 1 the second).
  auto* radios = new QGridLayout;
  radios->setSpacing(6);
  // Button ids 0 and 1 let checkedId() give the flag value directly, and -1 when neither is
  // checked.
  for (int k = 0; k < kLogicFlagCount; ++k) {
    const LogicFlagInfo& info = LogicFlags[static_cast<std::size_t>(k)];
    auto* box = new QGroupBox(QString::fromLatin1(info.group), this);
    auto* first = new QRadioButton(QString::fromLatin1(info.first), box);
    auto* second = new QRadioButton(QString::fromLatin1(info.second), box);
    first->setObjectName(QStringLiteral("radio%1").arg(1003 + 2 * k));
    second->setObjectName(QStringLiteral("radio%1").arg(1004 + 2 * k));
    auto* group = new QButtonGroup(box);
    group->addButton(first, 0);
    group->addButton(second, 1);
    // Choosing a side corrects a flag that a file gave outside 0 ... 1.
    connect(group, &QButtonGroup::idClicked, this,
            [this, k] { m_outsideLimits[static_cast<std::size_t>(LogicFlags[k].number)] = false; });
    // This initial choice is overwritten by Refresh, which may also clear both buttons.
    first->setChecked(true);
    m_radioGroups[static_cast<std::size_t>(k)] = group;
    auto* row = new QHBoxLayout(box);
    row->addWidget(first);
    row->addWidget(second);
    row->addStretch(1);
    radios->addWidget(box, k / 2, k % 2);
  }

  m_default = MakeButton(this, 1020, "DEFAULT");
  m_loadRom = MakeButton(this, 1022, "LOAD (ROM)");
  m_saveRom = MakeButton(this, 1023, "SAVE (ROM)");
  m_loadFile = MakeButton(this, 1024, "LOAD (FILE)");
  m_saveFile = MakeButton(this, 1026, "SAVE (FILE)");
  m_close = MakeButton(this, 1025, "CLOSE");
  connect(m_default, &QPushButton::clicked, this, &DarvixParaList::OnDefault);
  connect(m_loadRom, &QPushButton::clicked, this, &DarvixParaList::OnLoadRom);
  connect(m_saveRom, &QPushButton::clicked, this, &DarvixParaList::OnSaveRom);
  connect(m_loadFile, &QPushButton::clicked, this, &DarvixParaList::OnLoadFile);
  connect(m_saveFile, &QPushButton::clicked, this, &DarvixParaList::OnSaveFile);
  connect(m_close, &QPushButton::clicked, this, &DarvixParaList::OnCloseButton);
  auto* buttons = new QGridLayout;
  buttons->addWidget(m_loadRom, 0, 0);
  buttons->addWidget(m_saveRom, 0, 1);
  buttons->addWidget(m_loadFile, 1, 0);
  buttons->addWidget(m_saveFile, 1, 1);
  buttons->addWidget(m_default, 2, 0);
  buttons->addWidget(m_close, 2, 1);
  for (QPushButton* button : {m_default, m_loadRom, m_saveRom, m_loadFile, m_saveFile, m_close})
    button->setMinimumHeight(30);

  // How far a SAVE (ROM) has come; it stays where a failed save stopped.
  m_saveProgress = new QProgressBar(this);
  m_saveProgress->setObjectName(QStringLiteral("saveProgress"));
  m_saveProgress->setRange(0, 100);
  m_saveProgress->setValue(0);
  m_saveProgress->setTextVisible(false);
  m_saveProgress->setFixedHeight(12);

  auto* right = new QVBoxLayout;
  right->addWidget(motorBox);
  right->addLayout(radios);
  right->addStretch(1);
  right->addLayout(buttons);
  right->addWidget(m_saveProgress);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(right);

  // The in-place editor floats over a list cell; the combo box only tracks parameter 0.
  m_editor = new QLineEdit(this);
  m_editor->setObjectName(QStringLiteral("edit1019"));
  m_editor->hide();
  connect(m_editor, &QLineEdit::textEdited, this, &DarvixParaList::OnEditorTextEdited);
  connect(m_editor, &QLineEdit::returnPressed, this, &DarvixParaList::OnEditorEnter);

  m_resolutionCombo = new QComboBox(this);
  m_resolutionCombo->setObjectName(QStringLiteral("combo1107"));
  m_resolutionCombo->hide();
}

void DarvixParaList::SetUpLists() {
  const std::initializer_list<ReportColumn> columns = {{"No.", 38},    {"Name", 165},
                                                       {"Field", 135}, {"Default", 70},
                                                       {"Value", 70},  {"Comment", 70}};
  SetUpReportList(m_list1, columns, kGroup1Rows, kRowHeight);
  SetUpReportList(m_list2, columns, kGroup2Rows, kRowHeight);
  for (QTableWidget* list : {m_list1, m_list2}) {
    // With the columns given, the width is 38 + 165 + 135 + 70 + 70 + 70 = 548 plus both frame
    // borders, so every column shows without scrolling.
    int width = 2 * list->frameWidth();
    for (int c = 0; c < list->columnCount(); ++c) width += list->columnWidth(c);
    const int height = 2 * list->frameWidth() + list->horizontalHeader()->sizeHint().height() +
                       list->verticalHeader()->length();
    list->setFixedSize(width, height);
  }
}

// Runs on every exec(). It resets the state a previous session may have left, such as a pending
// re-read, an open edit or a half-done sweep.
bool DarvixParaList::Start() {
  m_reReadCountdown = -1;
  EndEdit();
  SetUpLists();
  // This Refresh shows the stored values before the read, and the second Refresh shows what the
  // read returned.
  m_drive = Session().ParamDrive;
  Refresh();
  m_driveEdit->setFont(SharedDisplayFont());
  m_resolutionCombo->clear();
  for (const char* text : ResolutionTexts) m_resolutionCombo->addItem(QString::fromLatin1(text));
  if (m_drive >= 0 && m_drive < kDriveCount)
    m_resolutionCombo->setCurrentIndex(Session().DriveSettings[m_drive].group1Values[0]);
  ShowDriveNumber();
  // ReadParameters reads Session().ReadDrive, so it must name this drive first.
  Session().ReadDrive = m_drive;
  m_saving = false;
  m_saveIndex = 0;
  m_writeSweep.reset();
  m_saveProgress->setValue(0);
  SetFileButtonsEnabled(true);
  SetDriveButtonsEnabled(true);
  // The timer runs during the read, and only a failed read stops it again.
  m_timer->start(kTimerPeriodMs);

  m_outsideLimits = {};
  // Marks from an earlier file are dropped because the values now come from the drive.
  if (!ReadParameters()) {
    m_timer->stop();
    setResult(QDialog::Accepted);
    return false;
  }
  Refresh();
  return true;
}

// A read the user cut short is not a failure here: the lists show the values read and leave the
// rest empty (unknown), so nothing stale is shown as read. Only a failed read closes the dialog.
bool DarvixParaList::ReadParameters() {
  // True when the read returned 1 or the user cancelled it. Any other result counts as a failure.
  bool cancelled = false;
  return ParaRead::Run(this, Session().ReadDrive, &cancelled) == 1 || cancelled;
}

// When the first read fails, Start() has set the result, and exec returns Accepted without showing
// the dialog.
int DarvixParaList::exec() {
  if (!Start()) return QDialog::Accepted;
  return QDialog::exec();
}

// Stopping the timer first means no sweep tick or re-read runs after the dialog has closed.
void DarvixParaList::done(int result) {
  m_timer->stop();
  EndEdit();
  QDialog::done(result);
}

int DarvixParaList::TimerPeriod() const { return m_timer->interval(); }
bool DarvixParaList::TimerActive() const { return m_timer->isActive(); }

// Drive numbers outside 0 … kDriveCount-1 leave the lists untouched.
void DarvixParaList::Refresh() {
  if (m_drive < 0 || m_drive >= kDriveCount) return;
  // Group-1 definitions are built from SpeedLimits, so the limits are refreshed for this drive
  // before any row reads them.
  RefreshSpeedLimits(Session().SpeedLimits, Session().DriveSettings, m_drive);
  const DriveSettingsRecord& record = Session().DriveSettings[m_drive];
  for (int row = 0; row < kGroup1Rows; ++row) {
    const ParameterDef def = Group1Def(Session().SpeedLimits, m_drive, row);
    const std::int32_t value = record.group1Values[static_cast<std::size_t>(row)];
    const int number = Rows().group1[static_cast<std::size_t>(row)];
    SetCellText(m_list1, row, 0, QStringLiteral("G1-%1").arg(row));
    SetCellText(m_list1, row, 1, QString::fromUtf8(def.name));
    SetCellText(m_list1, row, 2, Limits(def));
    // Row 0 shows its default and value as resolution text; all other rows show plain numbers.
    SetCellText(m_list1, row, 3, row == 0 ? ResolutionText(def.defaultValue) : Number(def.defaultValue));
    // A value that was not read shows as an empty cell, never as a number the drive lacks.
    QString shown;
    if (ParameterKnown(Session().DriveSettings, m_drive, number))
      shown = row == 0 ? ResolutionText(value) : Number(value);
    SetCellText(m_list1, row, 4, shown);
    MarkValueCell(m_list1, row, number);
    SetCellText(m_list1, row, 5, QString());
  }
  for (int row = 0; row < kGroup2Rows; ++row) {
    const ParameterDef& def = Group2Defs[static_cast<std::size_t>(row)];
    const int number = Rows().group2[static_cast<std::size_t>(row)];
    SetCellText(m_list2, row, 0, QStringLiteral("G2-%1").arg(row));
    SetCellText(m_list2, row, 1, QString::fromUtf8(def.name));
    SetCellText(m_list2, row, 2, Limits(def));
    SetCellText(m_list2, row, 3, Number(def.defaultValue));
    SetCellText(m_list2, row, 4,
                ParameterKnown(Session().DriveSettings, m_drive, number)
                    ? Number(record.group2Values[static_cast<std::size_t>(row)])
                    : QString());
    MarkValueCell(m_list2, row, number);
    SetCellText(m_list2, row, 5, QString());
  }
  for (int k = 0; k < kLogicFlagCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // A flag that was not read selects neither button and stays out of the save until one is
    // chosen.
    const bool known = ParameterKnown(Session().DriveSettings, m_drive, LogicFlags[i].number);
    // -1 marks an unread flag. A read flag keeps its stored value even when it is not 0 or 1.
    m_radio[i] = known ? record.logicFlags[i] : -1;
    // button(id) returns null for a value with no button, such as 2, and that case falls into the
    // clearing branch.
    if (QAbstractButton* button = known ? m_radioGroups[i]->button(m_radio[i]) : nullptr) {
      button->setChecked(true);
    } else {
      // A flag other than 0 or 1 selects neither button.
      m_radioGroups[i]->setExclusive(false);
      for (QAbstractButton* b : m_radioGroups[i]->buttons()) b->setChecked(false);
      m_radioGroups[i]->setExclusive(true);
    }
  }
}

// A value a parameter file gave outside its limits is shown in red with the limits as its
// tooltip until the user sets the row; SAVE (ROM) refuses to send it.
void DarvixParaList::MarkValueCell(QTableWidget* list, int row, int number) {
  // A row whose cell item does not exist is skipped. The limits are fetched for the tooltip even
  // when the row is not marked.
  QTableWidgetItem* item = list->item(row, kValueColumn);
  if (!item) return;
  std::int32_t lower = 0;
  std::int32_t upper = 0;
  ParameterLimits(Session().DriveSettings, m_drive, number, lower, upper);
  const bool outside = m_outsideLimits[static_cast<std::size_t>(number)];
  item->setBackground(outside ? QBrush(kOutsideLimitsBackground) : QBrush());
  item->setForeground(outside ? QBrush(kOutsideLimitsText) : QBrush());
  item->setToolTip(outside ? QString::asprintf("%ld~%ld", static_cast<long>(lower),
                                               static_cast<long>(upper))
                           : QString());
}

// Used as ApplyParameterFile's per-value callback. Storing the last parameter number refreshes the
// lists and re-enables the file buttons.
void DarvixParaList::StoreParameter(int number, std::int32_t value) {
  StoreParameterValue(Session().DriveSettings, m_drive, number, value);
  if (number == 0 && m_drive >= 0 && m_drive < kDriveCount)
    m_resolutionCombo->setCurrentIndex(Session().DriveSettings[m_drive].group1Values[0]);
  if (number == kParameterCount - 1) {
    Refresh();
    SetFileButtonsEnabled(true);
  }
}

// Supplies values to the write sweep and to file saving. Number 0 first re-reads the radio
// choices, and the last number re-enables the file buttons.
std::int32_t DarvixParaList::ParameterValue(int number) {
  if (number == 0) ReadControls();
  const std::int32_t value = ReadParameterValue(Session().DriveSettings, m_drive, number);
  if (number == kParameterCount - 1) SetFileButtonsEnabled(true);
  return value;
}

// An unchecked pair keeps its previous m_radio, so -1 or an out-of-range flag survives until a
// side is chosen.
void DarvixParaList::ReadControls() {
  for (int k = 0; k < kLogicFlagCount; ++k) {
    const int checked = m_radioGroups[static_cast<std::size_t>(k)]->checkedId();
    if (checked >= 0) m_radio[static_cast<std::size_t>(k)] = checked;
  }
}

void DarvixParaList::CopyRadiosToFlags() {
  for (int k = 0; k < kLogicFlagCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // A pair left without a choice keeps its flag unknown.
    if (m_radio[i] >= 0)
      StoreParameterValue(Session().DriveSettings, m_drive, LogicFlags[i].number, m_radio[i]);
  }
}

// CLOSE is not in this set; SetDriveButtonsEnabled handles it.
void DarvixParaList::SetFileButtonsEnabled(bool enabled) {
  for (QPushButton* button : {m_default, m_loadRom, m_saveRom, m_loadFile, m_saveFile})
    button->setEnabled(enabled);
}

// Drive changes and closing wait for the end of a SAVE (ROM) sweep, so that a sweep never
// leaves half a table written.
void DarvixParaList::SetDriveButtonsEnabled(bool enabled) {
  for (QPushButton* button : {m_previous, m_next, m_close}) button->setEnabled(enabled);
}

void DarvixParaList::ShowDriveNumber() { m_driveEdit->setText(QString::number(m_drive)); }

// The row and column are remembered even for clicks outside the value column, but only the value
// column opens an edit.
void DarvixParaList::OnCellDoubleClicked(QTableWidget* list, int row, int column) {
  m_editRow = row;
  m_editColumn = column;
  if (column != kValueColumn || row < 0 || row >= list->rowCount()) return;
  m_editing1 = list == m_list1;
  m_editing2 = list == m_list2;
  // Parameter 0 is chosen in the SelectRev dialog instead of being typed. A negative choice means
  // nothing was picked, and the value stays as it was.
  if (list == m_list1 && row == 0) {
    SelectRev select(this);
    select.exec();
    if (select.Choice() >= 0) {
      StoreParameter(0, select.Choice());
      m_outsideLimits[0] = false;
      Refresh();
    }
    return;
  }
  // What the row held before the edit: an edit that Enter finds invalid goes back to it.
  QTableWidget* edited = nullptr;
  ParameterDef def{};
  int number = 0;
  if (EditedRow(edited, def, number)) {
    m_valueBeforeEdit = ReadParameterValue(Session().DriveSettings, m_drive, number);
    m_knownBeforeEdit = ParameterKnown(Session().DriveSettings, m_drive, number);
    m_outsideBeforeEdit = m_outsideLimits[static_cast<std::size_t>(number)];
    m_textBeforeEdit = CellText(list, row, column);
  }
  // The editor floats over the clicked cell. Its text is then stored through OnEditorTextEdited
  // and OnEditorEnter.
  PlaceCellEditor(m_editor, list, row, column);
}

// Resolves the open edit into its list, definition and parameter number. It returns false when no
// edit is open or the row is outside its group.
bool DarvixParaList::EditedRow(QTableWidget*& list, ParameterDef& def, int& number) const {
  if (m_editing1 && m_editRow >= 0 && m_editRow < kGroup1Rows) {
    list = m_list1;
    def = Group1Def(Session().SpeedLimits, m_drive, m_editRow);
    number = Rows().group1[static_cast<std::size_t>(m_editRow)];
    return true;
  }
  if (m_editing2 && m_editRow >= 0 && m_editRow < kGroup2Rows) {
    list = m_list2;
    def = Group2Defs[static_cast<std::size_t>(m_editRow)];
    number = Rows().group2[static_cast<std::size_t>(m_editRow)];
    return true;
  }
  return false;
}

// Each keystroke is written to the cell, and text that ValidateParameterText accepts is stored at
// once. If "15" is accepted and "150" refused, 15 stays stored while the cell shows "150", until
// Enter decides.
void DarvixParaList::OnEditorTextEdited(const QString& text) {
  QTableWidget* list = nullptr;
  ParameterDef def{};
  int number = 0;
  if (!EditedRow(list, def, number)) return;
  SetCellText(list, m_editRow, kValueColumn, text);
  // Emptying the cell of a row that was not read leaves it not read.
  if (text.isEmpty() && !m_knownBeforeEdit) return RestoreEditedRow(number);
  std::int32_t value = 0;
  if (ValidateParameterText(def, text.toStdString(), value)) StoreEditedValue(number, value);
}

void DarvixParaList::StoreEditedValue(int number, std::int32_t value) {
  StoreParameterValue(Session().DriveSettings, m_drive, number, value);
  m_outsideLimits[static_cast<std::size_t>(number)] = false;
}

// Storing and then forgetting puts an unread row back to unread. Its limit mark returns to the
// state it had before the edit.
void DarvixParaList::RestoreEditedRow(int number) {
  StoreParameterValue(Session().DriveSettings, m_drive, number, m_valueBeforeEdit);
  if (!m_knownBeforeEdit) ForgetParameterValue(Session().DriveSettings, m_drive, number);
  m_outsideLimits[static_cast<std::size_t>(number)] = m_outsideBeforeEdit;
}

// Enter settles the edit in one of three ways: restore an unread empty row, store a valid value,
// or restore the row and show "Invalid data".
void DarvixParaList::OnEditorEnter() {
  QTableWidget* list = nullptr;
  ParameterDef def{};
  int number = 0;
  if (EditedRow(list, def, number)) {
    const QString text = m_editor->text();
    SetCellText(list, m_editRow, kValueColumn, text);
    std::int32_t value = 0;
    if (text.isEmpty() && !m_knownBeforeEdit) {
      RestoreEditedRow(number);  // nothing typed into a row that was not read
    } else if (ValidateParameterText(def, text.toStdString(), value)) {
      StoreEditedValue(number, value);
    } else {
      // Valid keystrokes were stored as they came; the refused value must not stay behind.
      RestoreEditedRow(number);
      SetCellText(list, m_editRow, kValueColumn, m_textBeforeEdit);
      ShowAppMessage(this, kInvalidData);
    }
    // The mark is redrawn in every case, because storing clears it and restoring may set it again.
    MarkValueCell(list, m_editRow, number);
  }
  EndEdit();
}

void DarvixParaList::EndEdit() {
  m_editing1 = false;
  m_editing2 = false;
  if (m_editor) m_editor->hide();
}

// A click anywhere in either list ends the edit.
bool DarvixParaList::eventFilter(QObject* watched, QEvent* event) {
  // A press in a list ends the edit without the Enter check, so values already stored keystroke by
  // keystroke stay.
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == m_list1->viewport() || watched == m_list2->viewport()))
    EndEdit();
  return QDialog::eventFilter(watched, event);
}

// Closing the window is refused while a SAVE (ROM) sweep runs. Otherwise the radio choices are
// stored first, as with CLOSE.
void DarvixParaList::closeEvent(QCloseEvent* event) {
  if (m_saving) {
    event->ignore();
    return;
  }
  ReadControls();
  CopyRadiosToFlags();
  event->accept();
  done(QDialog::Rejected);
}

// Defaults are within limits, so every red mark is cleared.
void DarvixParaList::OnDefault() {
  ApplyParameterDefaults(Session().DriveSettings, m_drive);
  m_outsideLimits = {};
  Refresh();
}

// As at Start, a failed read closes the dialog with Accepted.
void DarvixParaList::OnLoadRom() {
  Session().ReadDrive = m_drive;
  m_outsideLimits = {};
  if (!ReadParameters()) {
    done(QDialog::Accepted);
    return;
  }
  Refresh();
}

// Only prepares the save. The writes happen in OnTimer, one step per tick, until the sweep
// finishes.
void DarvixParaList::OnSaveRom() {
  if (m_saving) return;
  if (!AskYesNo(this, QString::fromUtf8(SaveConfirmText(UiLanguage())))) return;
  ReadControls();
  CopyRadiosToFlags();
  // A file's value outside its limits is never sent; the user corrects it first.
  for (int number = 0; number < kParameterCount; ++number) {
    if (!m_outsideLimits[static_cast<std::size_t>(number)]) continue;
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    ParameterLimits(Session().DriveSettings, m_drive, number, lower, upper);
    ShowAppMessage(this, QString::asprintf("Invalid data -> %d,%d ~ %d", number,
                                           static_cast<int>(lower), static_cast<int>(upper)));
    return;
  }
  // The first marked value found stops the save, and the message gives its number and limits, such
  // as "Invalid data -> 7,0 ~ 100".
  m_saveIndex = 0;
  // A drive that stops answering ends the save at its first unanswered write, with one
  // time-out instead of one per parameter, and nothing is stored in its ROM.
  ParamWriteSweep::Options options;
  options.stopOnFailure = true;
  // The sweep fetches each value through ParameterValue, so the radio choices copied above are the
  // ones sent.
  m_writeSweep = std::make_unique<ParamWriteSweep>(
      Session().DriveLink(), m_drive, Session().DriveSettings,
      [this](int number) { return ParameterValue(number); }, options);
  m_writeSweep->SetLanguage(UiLanguage());
  m_saveProgress->setValue(0);
  m_saving = true;
  SetFileButtonsEnabled(false);
  SetDriveButtonsEnabled(false);
}

// An empty path means the file dialog was cancelled.
void DarvixParaList::OnLoadFile() {
  const QString path = GetOpenFileName(this, QString(), QString(), kFileFilter);
  if (path.isEmpty()) return;
  const ParameterFileReadResult read = ReadParameterFile(LocalPath(path), UiLanguage());
  switch (read.status) {
    case ParameterFileStatus::Ok:
      ApplyParameterFile(read.data,
                         [this](int number, std::int32_t value) { StoreParameter(number, value); });
      // Only the numbers the file sets change their mark; an earlier file's bad value that this
      // one leaves in place stays marked.
      MarkValuesOutsideLimits(read.data, m_outsideLimits);
      // A file with fewer than 32 values must not leave the lists showing the old ones.
      Refresh();
      SetFileButtonsEnabled(true);
      break;
    case ParameterFileStatus::Damaged:
      ShowNotice(this, QString::fromStdString(read.message));
      break;
    case ParameterFileStatus::CannotOpen:
      break;  // a file that cannot be opened changes nothing
  }
}

// The file is written from the stored values through ParameterValue. A failed write shows its
// message.
void DarvixParaList::OnSaveFile() {
  const QString path = GetSaveFileName(this, QString(), QString(), kFileFilter);
  if (path.isEmpty()) return;
  const ParameterFileWriteResult written =
      WriteParameterFile(LocalPath(path), [this](int number) { return ParameterValue(number); });
  if (!written.ok) ShowNotice(this, QString::fromStdString(written.message));
}

// CLOSE, like the close box, does nothing while a sweep runs and otherwise stores the radio
// choices before closing.
void DarvixParaList::OnCloseButton() {
  if (m_saving) return;
  ReadControls();
  CopyRadiosToFlags();
  done(QDialog::Accepted);
}

void DarvixParaList::OnPrevious() {
  if (m_saving) return;
  ChangeDrive(PreviousPresentDrive(Session().DriveTable, m_drive));
}

void DarvixParaList::OnNext() {
  if (m_saving) return;
  ChangeDrive(NextPresentDrive(Session().DriveTable, m_drive));
}

// A result of 0 changes nothing. Otherwise the drive is switched at once but read only when the
// countdown runs out, and each further click restarts it, so several clicks in a row lead to one
// read.
void DarvixParaList::ChangeDrive(int driveId) {
  if (driveId == 0) return;
  m_drive = driveId;
  Session().ParamDrive = driveId;
  Session().ReadDrive = driveId;
  ShowDriveNumber();
  m_reReadCountdown = kReReadTicks;
}

// m_reReadCountdown is -1 when no re-read is pending. A pending re-read runs when the decrement
// reaches 0.
void DarvixParaList::OnTimer() {
  if (m_reReadCountdown != -1 && --m_reReadCountdown == 0) {
    EndEdit();
    // The timer is stopped so that no tick arrives while the read runs, and it is restarted
    // afterwards with kTimerPeriodAfterReReadMs.
    m_timer->stop();
    m_outsideLimits = {};
    if (!ReadParameters()) {
      m_reReadCountdown = -1;
      done(QDialog::Accepted);
      return;
    }
    Refresh();
    m_timer->start(kTimerPeriodAfterReReadMs);
    m_reReadCountdown = -1;
  }
  // A sweep started while a re-read is pending waits for the fresh values.
  if (!m_saving || !m_writeSweep || m_reReadCountdown != -1) return;
  SetFileButtonsEnabled(false);
  // Each tick advances the sweep by one Tick, plus a second one when that step left it in its
  // Saving phase.
  m_writeSweep->Tick();
  // The save follows the last write in the same tick.
  if (m_writeSweep->Saving()) m_writeSweep->Tick();
  m_saveIndex = m_writeSweep->NextNumber();
  m_saveProgress->setValue(m_writeSweep->Progress());
  if (!m_writeSweep->Finished()) return;
  // A drive that did not take every value is reported, never announced as saved.
  const bool saved = m_writeSweep->AllSucceeded();
  const QString message = QString::fromStdString(m_writeSweep->Message());
  m_saving = false;
  m_writeSweep.reset();
  SetFileButtonsEnabled(true);
  SetDriveButtonsEnabled(true);
  // Whether the sweep failed or succeeded, the buttons are unlocked before the message is shown.
  if (saved)
    ShowNotice(this, QString::fromUtf8(SavedText(UiLanguage())));
  else
    ShowErrorMessage(message);
}

}  // namespace velmora
