/*
 * Shows and edits the I/O assignment of one drive and pushes each change to the drive at once.
 * Session().DriveSettings[m_drive] holds the record, and Session().IoTerminalRows holds the rows
 * the lists draw from. Refresh copies the record into the rows, and closing copies the rows back.
 * One PollingTimer tick (OnTimer) does three jobs: a delayed re-read after a drive change, then
 * either one step of a running send-all or a poll of the live terminal levels. Start must run
 * before the modal loop, and done stops the timer and drops any sweep.
 */
#include "gui/io/IOSetDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/drive/SweepMessages.h"
#include "core/io/IoFile.h"
#include "core/io/IoSendSweep.h"
#include "core/link/Link.h"
#include "core/params/DriveSettings.h"
#include "core/params/ParamWriteSweep.h"
#include "gui/app/AppSession.h"
#include "gui/common/DisplayFont.h"
#include "gui/common/DriveErrorBox.h"
#include "gui/common/LocalPath.h"
#include "gui/common/Prompts.h"
#include "gui/common/ReportList.h"
#include "gui/common/WindowLanguage.h"
#include "gui/io/IOParaRead.h"
#include "gui/io/Select_ioin.h"
#include "gui/io/Select_ioout.h"
#include "gui/params/ParaRead.h"

namespace velmora {

// Set after a successful poll so the next tick only redraws the outputs; being global, it is
// shared by every I/O setting window.
bool IoPollDisplayTick = false;

namespace {

// Used for both list rows and the LEVEL buttons, so each button lines up with its row.
constexpr int kRowHeight = 19;
constexpr int kLevelButtonWidth = 28;
const QString kFileFilter = QStringLiteral("Parameter Files(*.cid)");
const QColor kItemBack(180, 180, 180);
const QColor kLevelBack(255, 255, 80);

// Control ids of the OUT0 ... OUT8 buttons.
constexpr int kOutButtonIds[kUserOutputCount] = {1042, 1033, 1034, 1035, 1036,
                                                 1037, 1038, 1039, 1041};

// Accepts ids from 0 up to kDriveCount - 1; it guards every indexing of DriveSettings by m_drive
// that is checked.
bool ValidDrive(int id) { return id >= 0 && id < kDriveCount; }

// Cells keep the colours of their column: grey labels, yellow live levels, white functions.
void SetCell(QTableWidget* list, int row, int column, const QString& text) {
  SetCellText(list, row, column, text);
  // The item is used without a null check, so SetCellText must leave an item in the cell.
  QTableWidgetItem* item = list->item(row, column);
  switch (column) {
    case IOSetDialog::kItemColumn:
      item->setBackground(kItemBack);
      item->setForeground(Qt::white);
      break;
    case IOSetDialog::kLevelColumn:
      item->setBackground(kLevelBack);
      item->setForeground(Qt::black);
      item->setTextAlignment(Qt::AlignCenter);
      break;
    default:
      item->setBackground(Qt::white);
      item->setForeground(Qt::black);
      break;
  }
}

}  // namespace

// The timer calls OnTimer every kTimerPeriodMs (10 ms); its close callback ends the dialog as
// Accepted.
IOSetDialog::IOSetDialog(QWidget* parent)
    : KeyGuardDialog(parent),
      m_polling(this, kTimerPeriodMs, [this] { OnTimer(); }, Qt::PreciseTimer) {
  setObjectName(QStringLiteral("ioSetDialog"));
  setWindowTitle(QStringLiteral("IO Setting"));
  BuildControls();
  SetUpLists();
  m_polling.SetClose([this] { done(QDialog::Accepted); });
  // Live levels are 0 or 1, so -1 makes the first DrawLevelCells draw every cell.
  m_shownInputs.fill(-1);
  m_shownOutputs.fill(-1);
}

IOSetDialog::~IOSetDialog() = default;

void IOSetDialog::BuildControls() {
  // One list with its column of ACTIVE buttons beside the rows.
  const auto listBlock = [this](const char* title, const char* listName, bool input, int firstId,
                                int rows) {
    auto* block = new QVBoxLayout;
    block->setSpacing(2);
    block->addWidget(new QLabel(QString::fromLatin1(title), this));
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* list = new QTableWidget(this);
    list->setObjectName(QString::fromLatin1(listName));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One slot serves both lists; the captured flag tells OnCellDoubleClicked which list was
    // clicked.
    connect(list, &QTableWidget::cellDoubleClicked, this,
            [this, input](int r, int c) { OnCellDoubleClicked(input, r, c); });
    row->addWidget(list, 0, Qt::AlignTop);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* active = new QLabel(QStringLiteral("ACTIVE"), this);
    active->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    active->setObjectName(input ? QStringLiteral("activeInputs") : QStringLiteral("activeOutputs"));
    buttons->addWidget(active);
    for (int k = 0; k < rows; ++k) {
      // Control ids run on from firstId, one per row, in the same order as the rows.
      QPushButton* button = MakeButton(this, firstId + k, "L");
      button->setFixedSize(kLevelButtonWidth, kRowHeight);
      // Row k is captured by value, so each button toggles only its own row.
      connect(button, &QPushButton::clicked, this, [this, input, k] { OnLevelButton(input, k); });
      (input ? m_inputLevels[static_cast<std::size_t>(k)]
             : m_outputLevels[static_cast<std::size_t>(k)]) = button;
      buttons->addWidget(button);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    row->addStretch(1);
    block->addLayout(row);
    (input ? m_inputList : m_outputList) = list;
    return block;
  };
  auto* left = new QVBoxLayout;
  // Input LEVEL buttons take ids from 1147 and output ones from 1159, one per row.
  left->addLayout(listBlock("INPUT DEFINE", "list1028", true, 1147, kInputRows));
  left->addSpacing(8);
  left->addLayout(listBlock("OUTPUT DEFINE", "list1002", false, 1159, kOutputRows));
  left->addStretch(1);

  auto* motorBox = new QGroupBox(QStringLiteral("Motor No."), this);
  QPushButton* previous = MakeButton(motorBox, 1027, "<<");
  QPushButton* next = MakeButton(motorBox, 1031, ">>");
  m_driveEdit = new QLineEdit(motorBox);
  m_driveEdit->setObjectName(QStringLiteral("edit1021"));
  m_driveEdit->setReadOnly(true);
  m_driveEdit->setAlignment(Qt::AlignCenter);
  m_driveEdit->setFocusPolicy(Qt::ClickFocus);
  m_driveEdit->setFixedWidth(90);
  for (QPushButton* button : {previous, next}) button->setFixedWidth(48);
  auto* motorRow = new QHBoxLayout(motorBox);
  motorRow->addWidget(previous);
  motorRow->addWidget(m_driveEdit, 1);
  motorRow->addWidget(next);
  connect(previous, &QPushButton::clicked, this, &IOSetDialog::OnPrevious);
  connect(next, &QPushButton::clicked, this, &IOSetDialog::OnNext);

  auto* outputs = new QGridLayout;
  for (int k = 0; k < kUserOutputCount; ++k) {
    const std::string label = "OUT" + std::to_string(k);
    // The ids come from the table above and are not consecutive, so OUT8 gets 1041 and OUT0 gets
    // 1042.
    QPushButton* button = MakeButton(this, kOutButtonIds[k], label.c_str());
    button->setMinimumHeight(28);
    connect(button, &QPushButton::clicked, this, [this, k] { OnManualOutput(k); });
    m_outButtons[static_cast<std::size_t>(k)] = button;
    // Three buttons per grid row; for example, OUT4 goes to row 1, column 1 and OUT8 to row 2,
    // column 2.
    outputs->addWidget(button, k / 3, k % 3);
  }

  QPushButton* defaults = MakeButton(this, 1020, "DEFAULT");
  QPushButton* loadRom = MakeButton(this, 1022, "LOAD (ROM)");
  QPushButton* saveRom = MakeButton(this, 1023, "SAVE (ROM)");
  QPushButton* loadFile = MakeButton(this, 1024, "LOAD (FILE)");
  QPushButton* saveFile = MakeButton(this, 1026, "SAVE (FILE)");
  QPushButton* close = MakeButton(this, 1025, "CLOSE");
  connect(defaults, &QPushButton::clicked, this, &IOSetDialog::OnDefault);
  connect(loadRom, &QPushButton::clicked, this, &IOSetDialog::OnLoadRom);
  connect(saveRom, &QPushButton::clicked, this, &IOSetDialog::OnSaveRom);
  connect(loadFile, &QPushButton::clicked, this, &IOSetDialog::OnLoadFile);
  connect(saveFile, &QPushButton::clicked, this, &IOSetDialog::OnSaveFile);
  connect(close, &QPushButton::clicked, this, &IOSetDialog::OnCloseButton);
  auto* buttons = new QGridLayout;
  buttons->addWidget(loadRom, 0, 0);
  buttons->addWidget(saveRom, 0, 1);
  buttons->addWidget(loadFile, 1, 0);
  buttons->addWidget(saveFile, 1, 1);
  buttons->addWidget(defaults, 2, 0);
  buttons->addWidget(close, 2, 1);
  for (QPushButton* button : {defaults, loadRom, saveRom, loadFile, saveFile, close})
    button->setMinimumHeight(30);

  auto* right = new QVBoxLayout;
  right->addWidget(motorBox);
  right->addSpacing(8);
  right->addLayout(outputs);
  right->addStretch(1);
  right->addLayout(buttons);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(right);

  // Filled with the function names like the lists, never shown.
  m_inputCombo = new QComboBox(this);
  m_inputCombo->setObjectName(QStringLiteral("combo1029"));
  m_outputCombo = new QComboBox(this);
  m_outputCombo->setObjectName(QStringLiteral("combo1030"));
  for (const char* name : InputFunctionNames) m_inputCombo->addItem(QString::fromLatin1(name));
  for (const char* name : OutputFunctionNames) m_outputCombo->addItem(QString::fromLatin1(name));
  m_inputCombo->hide();
  m_outputCombo->hide();
}

// Sizes each list to exactly its columns and rows, so no scroll bar is needed. For example, the
// width is 80 + 147 + 40 = 267 plus both frame widths.
void IOSetDialog::SetUpLists() {
  const std::initializer_list<ReportColumn> columns = {{"ITEM", 80}, {"VALUE", 147}, {"LEVEL", 40}};
  SetUpReportList(m_inputList, columns, kInputRows, kRowHeight);
  SetUpReportList(m_outputList, columns, kOutputRows, kRowHeight);
  for (QTableWidget* list : {m_inputList, m_outputList}) {
    list->horizontalHeaderItem(kLevelColumn)->setTextAlignment(Qt::AlignCenter);
    int width = 2 * list->frameWidth();
    for (int c = 0; c < list->columnCount(); ++c) width += list->columnWidth(c);
    const int header = list->horizontalHeader()->sizeHint().height();
    // The height is both frames, the header and the summed row heights, so every row is visible.
    list->setFixedSize(width, 2 * list->frameWidth() + header + list->verticalHeader()->length());
    // The ACTIVE label stands where the header is, so each button sits beside its row.
    const QString name = list == m_inputList ? QStringLiteral("activeInputs")
                                             : QStringLiteral("activeOutputs");
    // The label is found by the name BuildControls gave it; if no label has that name, the step is
    // skipped.
    if (auto* active = findChild<QLabel*>(name)) active->setFixedHeight(header + list->frameWidth());
  }
}

// Runs on each opening. The OUT buttons stay off until Refresh enables those that are assigned.
void IOSetDialog::Start() {
  m_reReadCountdown = -1;
  for (QPushButton* button : m_outButtons) button->setEnabled(false);
  SetUpLists();
  m_drive = Session().IoDrive;
  // The starting drive counts as fully read, so a failed re-read later falls back to it.
  m_readDrive = m_drive;
  m_driveEdit->setText(QString::number(m_drive));
  m_driveEdit->setFont(SharedDisplayFont());
  Refresh();
  m_shownInputs.fill(-1);
  m_shownOutputs.fill(-1);
  // After the reset above, every level cell is drawn again from the last live values.
  DrawLevelCells(true);
  m_sendSweep.reset();
  // The timer starts last, after any leftover sweep is dropped, so the first tick polls rather
  // than sends.
  m_polling.Start();
}

// Start has to come first, because it starts the timer the modal loop depends on.
int IOSetDialog::exec() {
  Start();
  return QDialog::exec();
}

// The timer is stopped and an unfinished send-all dropped on every path out, including the timer's
// own close callback.
void IOSetDialog::done(int result) {
  m_polling.End();
  m_sendSweep.reset();
  QDialog::done(result);
}

// Gives -1 when no send-all is running.
int IOSetDialog::SendIndex() const { return m_sendSweep ? m_sendSweep->NextTerminal() : -1; }

// Gives nullptr for a row outside the list, not an out-of-range access.
QPushButton* IOSetDialog::LevelButton(bool input, int row) const {
  if (input) return row >= 0 && row < kInputRows ? m_inputLevels[static_cast<std::size_t>(row)] : nullptr;
  return row >= 0 && row < kOutputRows ? m_outputLevels[static_cast<std::size_t>(row)] : nullptr;
}

// If the drive id is not valid, the rows are drawn as they already stand.
void IOSetDialog::Refresh() {
  if (ValidDrive(m_drive))
    CopyAssignmentToRows(Session().DriveSettings[m_drive], Session().IoTerminalRows);
  for (int i = 0; i < kInputRows; ++i) {
    const IoTerminalRow& row = InputRow(Session().IoTerminalRows, i);
    SetCell(m_inputList, i, kItemColumn, QString::fromStdString(row.label));
    SetCell(m_inputList, i, kValueColumn, QString::fromLatin1(InputFunctionName(row.function)));
    m_inputLevels[static_cast<std::size_t>(i)]->setText(QString::fromLatin1(LevelText(row.level)));
  }
  // All OUT buttons are turned off first, so a function assigned away leaves its button disabled.
  for (QPushButton* button : m_outButtons) button->setEnabled(false);
  for (int k = 0; k < kOutputRows; ++k) {
    const IoTerminalRow& row = OutputRow(Session().IoTerminalRows, k);
    SetCell(m_outputList, k, kItemColumn, QString::fromStdString(row.label));
    SetCell(m_outputList, k, kValueColumn, QString::fromLatin1(OutputFunctionName(row.function)));
    m_outputLevels[static_cast<std::size_t>(k)]->setText(QString::fromLatin1(LevelText(row.level)));
    // An output row assigned a user output enables that button; for example, function
    // kFirstUserOutput + 2 enables OUT2.
    const int user = row.function - kFirstUserOutput;
    if (user >= 0 && user < kUserOutputCount) m_outButtons[static_cast<std::size_t>(user)]->setEnabled(true);
  }
}

// Only cells whose state differs from the one shown are drawn again.
void IOSetDialog::DrawLevelCells(bool outputsToo) {
  for (int i = 0; i < kInputRows; ++i) {
    const auto s = static_cast<std::size_t>(i);
    if (m_shownInputs[s] == m_liveInputs[s]) continue;
    m_shownInputs[s] = m_liveInputs[s];
    SetCell(m_inputList, i, kLevelColumn, QString::fromLatin1(LevelText(m_liveInputs[s])));
  }
  // From PollTick this is false; the outputs are then drawn on the next tick, through
  // IoPollDisplayTick.
  if (!outputsToo) return;
  for (int k = 0; k < kOutputRows; ++k) {
    const auto s = static_cast<std::size_t>(k);
    if (m_shownOutputs[s] == m_liveOutputs[s]) continue;
    m_shownOutputs[s] = m_liveOutputs[s];
    SetCell(m_outputList, k, kLevelColumn, QString::fromLatin1(LevelText(m_liveOutputs[s])));
  }
}

// The drive, terminal and level are narrowed to 8 bits and the function to 16 bits. Each call is
// logged before it is sent.
void IOSetDialog::SendTerminal(int terminal, int function, int level) {
  const auto id = static_cast<std::uint8_t>(m_drive);
  const auto t = static_cast<std::uint8_t>(terminal);
  const auto l = static_cast<std::uint8_t>(level);
  LogSetIOAssignMap(Session().DriveLink(), id, t, function, l);
  ReportFailure(
      Darvix_SetIOAssignMap(Session().DriveLink(), id, t, static_cast<std::uint16_t>(function), l));
}

void IOSetDialog::ReportFailure(int result) {
  // A result of 1 means the drive accepted the change; anything else shows a message.
  if (result == 1) return;
  // The hold keeps the timer from ticking while the error box is open.
  const PollingTimer::Hold hold(m_polling);
  ShowErrorMessage(
      QString::fromStdString(SweepFailureText(Session().DriveLink(), result, m_drive, -1,
                                              UiLanguage())));
}

// ---- Levels, functions and manual outputs ----

void IOSetDialog::OnLevelButton(bool input, int row) {
  // With no valid drive, nothing changes and nothing is redrawn.
  if (!ValidDrive(m_drive)) return;
  DriveSettingsRecord& record = Session().DriveSettings[m_drive];
  if (input && (row == 0 || row == 1)) {
    // LIMIT + and LIMIT - always share one level, so both sides of the axis agree.
    const int other = 1 - row;
    // The new level comes from the clicked row; because rows 0 and 1 always match, for example,
    // level 0 on both becomes 1 on both.
    const int level = InputRow(Session().IoTerminalRows, row).level == 0 ? 1 : 0;
    for (int r : {row, other}) {
      InputRow(Session().IoTerminalRows, r).level = level;
      record.inputLevel[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(level);
    }
    // Two separate sends are made, and each one reports its own failure.
    SendTerminal(InputTerminal(row), InputRow(Session().IoTerminalRows, row).function, level);
    SendTerminal(InputTerminal(other), InputRow(Session().IoTerminalRows, other).function, level);
  } else if (input && row >= 2 && row < kInputRows) {
    IoTerminalRow& r = InputRow(Session().IoTerminalRows, row);
    r.level = r.level == 0 ? 1 : 0;
    record.inputLevel[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(r.level);
    SendTerminal(InputTerminal(row), r.function, r.level);
  } else if (!input && row >= 0 && row < kOutputRows) {
    IoTerminalRow& r = OutputRow(Session().IoTerminalRows, row);
    r.level = r.level == 0 ? 1 : 0;
    record.outputLevel[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(r.level);
    SendTerminal(OutputTerminal(row), r.function, r.level);
  }
  // Refresh rebuilds the rows from the record, so it is the record change above that makes the new
  // level show.
  Refresh();
}

void IOSetDialog::OnCellDoubleClicked(bool input, int row, int column) {
  // The clicked cell is stored before the drive check, so it is kept even when nothing is edited.
  m_editRow = row;
  m_editColumn = column;
  if (!ValidDrive(m_drive)) return;
  DriveSettingsRecord& record = Session().DriveSettings[m_drive];
  // The fixed rows (LIMIT +, LIMIT -, ORIGIN, COMPARE) keep their functions.
  if (column == kValueColumn && input && row >= 3 && row < kInputRows) {
    int selection = InputRow(Session().IoTerminalRows, row).function;
    {
      // The hold pauses polling only while the picker is open.
      const PollingTimer::Hold hold(m_polling);
      Select_ioin select(this, selection);
      select.exec();
      // A cancelled picker returns the starting function, so the steps below then store and send
      // that unchanged function.
      selection = select.Selection();
    }
    InputRow(Session().IoTerminalRows, row).function = selection;
    // The record keeps functions in 8 bits.
    record.inputFunction[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(selection);
    // The level is taken from the record, so only the function changes on the drive.
    SendTerminal(InputTerminal(row), selection, record.inputLevel[static_cast<std::size_t>(row)]);
  } else if (column == kValueColumn && !input && row >= 1 && row < kOutputRows) {
    int selection = OutputRow(Session().IoTerminalRows, row).function;
    {
      const PollingTimer::Hold hold(m_polling);
      Select_ioout select(this, selection);
      select.exec();
      selection = select.Selection();
    }
    OutputRow(Session().IoTerminalRows, row).function = selection;
    record.outputFunction[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(selection);
    SendTerminal(OutputTerminal(row), selection, record.outputLevel[static_cast<std::size_t>(row)]);
  }
  Refresh();
}

void IOSetDialog::OnManualOutput(int k) {
  if (k < 0 || k >= kUserOutputCount) return;
  const auto i = static_cast<std::size_t>(k);
  // The state is flipped before sending, and the flipped value is the one requested.
  Session().ManualOutputState[i] = Session().ManualOutputState[i] == 0 ? 1 : 0;
  const auto id = static_cast<std::uint8_t>(m_drive);
  const int output = kFirstUserOutput + k;
  // The output number is kFirstUserOutput + k; for example, OUT3 is kFirstUserOutput + 3.
  LogSetIOOutput(Session().DriveLink(), id, output, Session().ManualOutputState[i]);
  const int result =
      Darvix_SetIOOutput(Session().DriveLink(), id, static_cast<std::uint8_t>(output),
                         static_cast<std::uint8_t>(Session().ManualOutputState[i]));
  if (result == 1) return;
  // Not confirmed: the next press asks for the same state again.
  Session().ManualOutputState[i] = Session().ManualOutputState[i] == 0 ? 1 : 0;
  ReportFailure(result);
}

// ---- Buttons ----

void IOSetDialog::StartSendAll() {
  // The sweep covers the whole record of this drive. While it exists, OnTimer runs it instead of
  // polling.
  m_sendSweep = std::make_unique<IoSendSweep>(Session().DriveLink(), m_drive,
                                              Session().DriveSettings[m_drive]);
  m_sendSweep->SetLanguage(UiLanguage());
}

void IOSetDialog::OnDefault() {
  {
    // The hold covers only the question, so the timer is running again when the send-all starts.
    const PollingTimer::Hold hold(m_polling);
    if (!AskYesNo(this, tr("초기화 하시겠습니까 ?"))) return;
  }
  // When the drive id is not valid, defaults are written into this throwaway record instead.
  DriveSettingsRecord none;
  ApplyDefaultAssignment(Session().IoTerminalRows,
                         ValidDrive(m_drive) ? Session().DriveSettings[m_drive] : none);
  Refresh();
  // Defaults are sent to the drive, one terminal per tick, by the send-all.
  StartSendAll();
}

// Reads the drive's assignment again, so the button never claims a load that did not happen.
void IOSetDialog::OnLoadRom() {
  const PollingTimer::Hold hold(m_polling);
  Session().IoDrive = m_drive;
  const bool read = IOParaRead::Run(this);
  // Redrawn whether or not the read succeeded; only a successful read is announced.
  Refresh();
  if (read) ShowNotice(this, tr("불러왔습니다."));
}

void IOSetDialog::OnSaveRom() {
  const PollingTimer::Hold hold(m_polling);
  if (!AskYesNo(this, tr("저장 하시겠습니까 ?"))) return;
  const auto id = static_cast<std::uint8_t>(m_drive);
  LogSaveAllParameters(Session().DriveLink(), id);
  // A result of 1 means the drive saved; any other value is turned into a failure text for this
  // drive.
  const int result = Darvix_SaveAllParameters(Session().DriveLink(), id);
  if (result == 1)
    ShowNotice(this, QString::fromUtf8(SavedText(UiLanguage())));
  else
    ShowErrorMessage(
        QString::fromStdString(SweepFailureText(Session().DriveLink(), result, m_drive, -1,
                                              UiLanguage())));
}

void IOSetDialog::OnLoadFile() {
  const PollingTimer::Hold hold(m_polling);
  const QString path = GetOpenFileName(this, QString(), QString(), kFileFilter);
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  const IoFileReadResult read = ReadIoFile(LocalPath(path), UiLanguage());
  switch (read.status) {
    case IoFileStatus::Ok:
      // The record and the rows both get the file's data, so Refresh and the send-all use the same
      // values.
      ApplyIoFile(read.data, Session().DriveSettings[m_drive]);
      ApplyIoFile(read.data, Session().IoTerminalRows);
      Refresh();
      StartSendAll();
      break;
    case IoFileStatus::Damaged:
      // A damaged file only shows its message; nothing is applied.
      ShowNotice(this, QString::fromStdString(read.message));
      break;
    case IoFileStatus::CannotOpen:
      break;  // a file that cannot be opened changes nothing
  }
}

void IOSetDialog::OnSaveFile() {
  const PollingTimer::Hold hold(m_polling);
  const QString path = GetSaveFileName(this, QString(), QString(), kFileFilter);
  if (path.isEmpty()) return;
  // The record is written, not the rows; since each edit updates the record at once, it is
  // current.
  const IoFileWriteResult written = WriteIoFile(LocalPath(path), Session().DriveSettings[m_drive]);
  if (!written.ok) ShowNotice(this, QString::fromStdString(written.message));
}

// Closing waits for a running send-all, so the drive never keeps half an assignment.
void IOSetDialog::OnCloseButton() {
  if (Sending()) return;
  if (ValidDrive(m_drive))
    CopyRowsToAssignment(Session().IoTerminalRows, Session().DriveSettings[m_drive]);
  done(QDialog::Accepted);
}

void IOSetDialog::closeEvent(QCloseEvent* event) {
  if (Sending()) {
    // A close request is refused while a send-all runs, matching the CLOSE button.
    event->ignore();
    return;
  }
  if (ValidDrive(m_drive))
    CopyRowsToAssignment(Session().IoTerminalRows, Session().DriveSettings[m_drive]);
  event->accept();
  // The window close ends as Rejected, while the CLOSE button ends as Accepted.
  done(QDialog::Rejected);
}

// Steps through the drives present in DriveTable, starting from the current one.
void IOSetDialog::OnPrevious() { ChangeDrive(PreviousPresentDrive(Session().DriveTable, m_drive)); }
void IOSetDialog::OnNext() { ChangeDrive(NextPresentDrive(Session().DriveTable, m_drive)); }

void IOSetDialog::ChangeDrive(int driveId) {
  // A result of 0 is taken as no drive to move to, so nothing changes.
  if (driveId == 0) return;
  const int old = m_drive;
  m_drive = driveId;
  m_driveEdit->setText(QString::number(m_drive));
  Session().IoDrive = driveId;
  Session().ReadDrive = driveId;
  // The read is delayed by 15 ticks of 10 ms, about 150 ms. Each further change restarts the
  // count, so quick presses read only the last drive.
  if (driveId != old) m_reReadCountdown = kReReadTicks;
}

// ---- Timer 9997 ----

void IOSetDialog::OnTimer() {
  // -1 means no read is pending; otherwise the count reaches 0 on the 15th tick after a drive
  // change.
  if (m_reReadCountdown != -1 && --m_reReadCountdown == 0) {
    const PollingTimer::Hold hold(m_polling, PollingTimer::Hold::Then::Run);
    // A failed read has shown its message; what it left half read is not shown.
    const bool read = IOParaRead::Run(this) && ParaRead::Run(this, m_drive) == 1;
    if (!read) {
      // The id goes back to the last drive fully read, so the rows never carry another drive's
      // number.
      m_drive = m_readDrive;
      m_driveEdit->setText(QString::number(m_drive));
      Session().IoDrive = m_drive;
      Session().ReadDrive = m_drive;
    }
    m_readDrive = m_drive;
    Refresh();
    m_reReadCountdown = -1;
  }
  // While a send-all exists, no poll is made, so the two never share the link in one tick.
  if (Sending()) {
    SendTick();
  } else {
    PollTick();
  }
}

void IOSetDialog::SendTick() {
  // Each tick advances the sweep by one step.
  m_sendSweep->Tick();
  if (!m_sendSweep->Finished()) return;
  // The sweep is taken out before any message, so Sending() is already false, and it is freed when
  // this method returns.
  const std::unique_ptr<IoSendSweep> sweep = std::move(m_sendSweep);
  // A failure with result 0 counts as no answer and closes the window; any other failure only
  // shows its message.
  if (sweep->GetState() == StepMachine::State::Failed && sweep->LastResult() == 0) {
    EndWithNoAnswer();
    return;
  }
  const PollingTimer::Hold hold(m_polling);
  if (sweep->GetState() == StepMachine::State::Done)
    ShowNotice(this, QString::fromStdString(sweep->Message()));
  else
    ShowErrorMessage(QString::fromStdString(sweep->Message()));
}

void IOSetDialog::PollTick() {
  // Every successful poll is followed by one tick that only redraws, including the outputs.
  if (IoPollDisplayTick) {
    IoPollDisplayTick = false;
    DrawLevelCells(true);
    return;
  }
  if (!ValidDrive(m_drive)) return;
  const auto io = Darvix_GetIO(Session().DriveLink(), static_cast<std::uint8_t>(m_drive));
  // A result of 0 means the drive did not answer, which ends the window.
  if (io.result == 0) {
    EndWithNoAnswer();
    return;
  }
  if (io.result != 1) return;  // a damaged reply: the next poll asks again
  const std::uint32_t inputs = io.value.inputs;
  const std::uint32_t outputs = io.value.outputs;
  // The status word is stored as the drive's alarm in DriveTable.
  Session().DriveTable[m_drive].alarm = io.value.status;
  Session().DriveSettings[m_drive].inputBits = inputs;
  Session().DriveSettings[m_drive].outputBits = outputs;
  // Bit i feeds row i; for example, inputs 0b101 sets rows 0 and 2 to 1 and the other rows to 0.
  for (int i = 0; i < kInputRows; ++i) m_liveInputs[static_cast<std::size_t>(i)] = (inputs >> i) & 1u;
  for (int k = 0; k < kInputRows; ++k) m_liveOutputs[static_cast<std::size_t>(k)] = (outputs >> k) & 1u;
  // The inputs are drawn now, and the outputs on the next tick.
  IoPollDisplayTick = true;
  DrawLevelCells(false);
}

// The poll is not error-keeping, so LastError may still be 0 when the drive went away; the
// window never closes without saying why.
void IOSetDialog::EndWithNoAnswer() {
  m_polling.Fail([this] {
    const Link& link = Session().DriveLink();
    // A recorded link error is shown with the id that replied; otherwise kNoReplyError is shown
    // with this window's drive.
    if (link.LastError() != 0)
      ShowDriveError(link, link.LastError(), link.ReplyId());
    else
      ShowDriveError(link, kNoReplyError, m_drive);
  });
}

}  // namespace velmora
