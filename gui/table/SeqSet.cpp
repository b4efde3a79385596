/*
 * Edits the session's position table for one drive: a list of every item beside field groups for
 * the current item, with run/stop, teaching, ROM and file actions. Data moves entry to m_fields
 * (LoadFields) to controls (PushControls), and back from controls to m_fields (ReadControls) to
 * the entry (StoreFields) to its list row (FillRow). The table lives in Session().PosTable and is
 * shared with the teaching window and the transfer dialogs. A polling timer drives OnTimer, which
 * reads the drive's status, follows a running item and picks up SelectedTableItem and TeachSaved
 * as set elsewhere. An application-wide event filter stores the fields on a left press before the
 * press is handled.
 */
#include "gui/table/SeqSet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QValidator>
#include <QVBoxLayout>
#include <QWindow>
#include <limits>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/link/DriveError.h"
#include "core/link/Link.h"
#include "core/motion/StatusBits.h"
#include "core/motion/StatusPoll.h"
#include "core/table/MotionTableFile.h"
#include "core/table/PosTable.h"
#include "core/table/TableList.h"
#include "gui/app/AppSession.h"
#include "gui/common/DisplayFont.h"
#include "gui/common/DriveErrorBox.h"
#include "gui/common/LocalPath.h"
#include "gui/common/Prompts.h"
#include "gui/motion/TeachingPos.h"
#include "gui/params/ParaRead.h"
#include "gui/common/ReportList.h"
#include "gui/common/WindowLanguage.h"
#include "gui/table/PosTableRead.h"

namespace velmora {

namespace {

const QColor kCurrentRowColour(255, 255, 80);
const QString kFileFilter = QStringLiteral("Motion Table Files(*.cmt)");
// int32 bounds held as int64 so ReadNumber can clamp values from the edits without overflow.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Neither default nor auto-default, so pressing Enter in an edit does not click a button.
QPushButton* Button(QWidget* parent, int id, const char* text) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QStringLiteral("button%1").arg(id));
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// An edit that takes whole numbers within the range of its field.
QLineEdit* NumberEdit(QWidget* parent, int id, std::int64_t lower, std::int64_t upper) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QStringLiteral("edit%1").arg(id));
  edit->setValidator(new QIntValidator(static_cast<int>(lower), static_cast<int>(upper), edit));
  edit->setMaxLength(11);
  return edit;
}

QCheckBox* Check(QWidget* parent, int id, const char* text) {
  auto* box = new QCheckBox(QString::fromLatin1(text), parent);
  box->setObjectName(QStringLiteral("check%1").arg(id));
  return box;
}

QRadioButton* Radio(QWidget* parent, int id, const char* text) {
  auto* radio = new QRadioButton(QString::fromLatin1(text), parent);
  radio->setObjectName(QStringLiteral("radio%1").arg(id));
  return radio;
}

// The edit's number, bounded to [lower, upper]; 0 for an empty or unfinished entry.
std::int64_t ReadNumber(const QLineEdit* edit, std::int64_t lower, std::int64_t upper) {
  bool ok = false;
  const qlonglong value = edit->text().trimmed().toLongLong(&ok);
  if (!ok) return 0;
  return std::clamp<std::int64_t>(value, lower, upper);
}

void ShowNumber(QLineEdit* edit, std::int64_t value) { edit->setText(QString::number(value)); }

// Keeps the lowest 16 bits through an unsigned conversion: -1 becomes 0xFFFF and 65536 becomes 0.
std::uint16_t Low16(std::int64_t value) {
  return static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFF);
}

}  // namespace

SeqSet::SeqSet(QWidget* parent, std::function<void()> onClosed)
    : KeyGuardDialog(parent),
      m_onClosed(std::move(onClosed)),
      m_polling(this, kTimerPeriodMs, [this] { OnTimer(); }) {
  setObjectName(QStringLiteral("seqSet"));
  setWindowTitle(QStringLiteral("PATTERN TABLE"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  // A window of its own beside the main window: the view owns it, but it is not held above the
  // main window and its toolbar (a transient window would be).
  create();
  if (QWindow* window = windowHandle()) window->setTransientParent(nullptr);
  BuildControls();

  // No item starts marked; FillRow marks each valid item it shows.
  Session().PosTable.marks.fill(0);
  m_drive = Session().SeqDrive;
  Session().CurDrive = m_drive;
  m_single->setChecked(true);
  m_followRunning = false;
  // FullRefresh fills every row before LoadFields reads item 0 into the fields.
  FullRefresh();
  LoadFields(0);
  m_currentItem = 0;
  ApplyEnabling();
  // PushControls shows m_shownItem in "Select No.", so it is set first.
  m_shownItem = 0;
  PushControls();
  ShowDrive();
  // m_runEnabled mirrors the RUN button's state; OnTimer changes the button only when the servo-on
  // bit differs from it.
  m_runEnabled = true;
  m_run->setEnabled(true);

  // A table run the window leaves is stopped; closing asks first (MayLeaveRun).
  m_polling.SetStopMotion([this] {
    if (m_tableRunning) SendStop();
  });
  // Clearing m_tableRunning first makes MayLeaveRun, reached through closeEvent, let the window go
  // without asking.
  m_polling.SetClose([this] {
    m_tableRunning = false;
    Close();
  });
  m_polling.Start();
  // Stores the fields on a left press anywhere in the window, before the press is handled.
  qApp->installEventFilter(this);
}

// Destroyed with its parent (the application ends) without a close: nobody is told then, but a
// table still running is stopped.
SeqSet::~SeqSet() {
  // The filter is application-wide and must not outlive the window. closeEvent has already ended
  // the polling, so End runs here only when no close happened.
  qApp->removeEventFilter(this);
  if (!m_closing) m_polling.End();
}

void SeqSet::BuildControls() {
  m_list = new QTableWidget(this);
  m_list->setObjectName(QStringLiteral("list1076"));
  m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_list->viewport()->setContextMenuPolicy(Qt::CustomContextMenu);
  // Remembers the row under the cursor (-1 below the last row) for the menu actions; popup returns
  // at once, and the action runs later with that row.
  connect(m_list->viewport(), &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    m_clickedItem = m_list->rowAt(at.y());
    m_menu->popup(m_list->viewport()->mapToGlobal(at));
  });
  m_menu = new QMenu(this);
  m_menu->setObjectName(QStringLiteral("menu182"));
  m_menu->addAction(tr("삽입(&I)"), this, &SeqSet::OnInsert)
      ->setObjectName(QStringLiteral("action32785"));
  m_menu->addAction(tr("잘라내기(&C)"), this, &SeqSet::OnCut)
      ->setObjectName(QStringLiteral("action32795"));
  m_menu->addAction(tr("지우기(&D)"), this, &SeqSet::OnDelete)
      ->setObjectName(QStringLiteral("action32786"));

  // Motion.
  auto* motion = new QGroupBox(QStringLiteral("Motion"), this);
  m_command = new QComboBox(motion);
  m_command->setObjectName(QStringLiteral("combo1077"));
  for (const char* text : TableCommandTexts) m_command->addItem(QString::fromLatin1(text));
  // activated fires only for the user's choices, so PushControls setting the index does not store
  // anything.
  connect(m_command, &QComboBox::activated, this, [this] { StoreFields(); });
  m_selectNo = new QLineEdit(motion);
  m_selectNo->setObjectName(QStringLiteral("edit1107"));
  // Shows m_shownItem, the item whose values the fields hold.
  m_selectNo->setReadOnly(true);
  m_position = NumberEdit(motion, 1106, kInt32Min, kInt32Max);
  m_lowSpeed = NumberEdit(motion, 1022, kInt32Min, kInt32Max);
  m_highSpeed = NumberEdit(motion, 1023, kInt32Min, kInt32Max);
  m_accel = NumberEdit(motion, 1024, 0, 65535);
  m_decel = NumberEdit(motion, 1025, 0, 65535);
  m_delay = NumberEdit(motion, 1026, 0, 65535);
  auto* motionGrid = new QGridLayout(motion);
  int row = 0;
  const auto addRow = [&](QGridLayout* grid, const char* label, QWidget* field, int& r) {
    grid->addWidget(new QLabel(QString::fromLatin1(label), grid->parentWidget()), r, 0);
    grid->addWidget(field, r, 1);
    ++r;
  };
  addRow(motionGrid, "Command", m_command, row);
  addRow(motionGrid, "Select No.", m_selectNo, row);
  addRow(motionGrid, "Position", m_position, row);
  addRow(motionGrid, "Low Speed", m_lowSpeed, row);
  addRow(motionGrid, "High Speed", m_highSpeed, row);
  addRow(motionGrid, "Accel Time", m_accel, row);
  addRow(motionGrid, "Decel Time", m_decel, row);
  addRow(motionGrid, "Delay Time", m_delay, row);

  // Jumps.
  auto* jumps = new QGroupBox(QStringLiteral("Jump"), this);
  // -1 means no jump; StoreFields stores it as kNoTableItem.
  m_jump = NumberEdit(jumps, 1027, -1, 65535);
  auto* jumpGrid = new QGridLayout(jumps);
  row = 0;
  addRow(jumpGrid, "Jump", m_jump, row);
  for (int k = 0; k < 3; ++k) {
    const QByteArray label = QByteArray("JPT ") + QByteArray::number(k);
    m_jpt[k] = Check(jumps, 1078 + k, label.constData());
    m_jptTarget[k] = NumberEdit(jumps, 1028 + k, 0, 65535);
    jumpGrid->addWidget(m_jpt[k], row, 0);
    jumpGrid->addWidget(m_jptTarget[k], row, 1);
    ++row;
    // Storing first and then enabling lets the target edit follow its checkbox at once.
    connect(m_jpt[k], &QCheckBox::clicked, this, [this] {
      StoreFields();
      ApplyEnabling();
    });
  }
  m_continuous = Check(this, 1084, "Continuous Action");
  m_inpos = Check(this, 1083, "INPOS");
  m_push = Check(this, 1085, "PUSH");
  // Hidden, but still read and shown along with the other fields.
  m_push->hide();
  // Writes only the current entry's chkInp; StoreFields does not touch that member.
  connect(m_inpos, &QCheckBox::clicked, this, [this] {
    ReadControls();
    Session().PosTable.items[m_currentItem].chkInp = m_fields.inpos ? 1 : 0;
    FillRow(m_currentItem);
  });
  connect(m_push, &QCheckBox::clicked, this, [this] {
    ReadControls();
    FillRow(m_currentItem);
    ApplyEnabling();
  });

  // Loop.
  auto* loop = new QGroupBox(QStringLiteral("Continue LOOP"), this);
  m_clrLoop = Check(loop, 1086, "CLR LOOP");
  m_loopCount = NumberEdit(loop, 1031, 0, 65535);
  m_loopJump = NumberEdit(loop, 1032, 0, 65535);
  connect(m_clrLoop, &QCheckBox::clicked, this, [this] {
    ReadControls();
    // CLR LOOP is stored as 1 when checked and 0xFFFF when not.
    Session().PosTable.items[m_currentItem].loopClr = m_fields.clrLoop ? 1 : 0xFFFF;
    FillRow(m_currentItem);
    ApplyEnabling();
  });
  auto* loopGrid = new QGridLayout(loop);
  row = 0;
  addRow(loopGrid, "Loop count", m_loopCount, row);
  addRow(loopGrid, "JP Table No.", m_loopJump, row);
  loopGrid->addWidget(new QLabel(QStringLiteral("at the end of loop"), loop), row++, 1);
  loopGrid->addWidget(m_clrLoop, row, 0, 1, 2);

  // PT output.
  auto* ptBox = new QGroupBox(QStringLiteral("PT Output"), this);
  // Button ids 0, 1 and 2 are Start, End and Pass; ReadControls takes checkedId as the trigger
  // mode.
  m_trigGroup = new QButtonGroup(ptBox);
  const char* trigTexts[3] = {"Start", "End", "Pass"};
  auto* ptGrid = new QGridLayout(ptBox);
  for (int k = 0; k < 3; ++k) {
    m_trig[k] = Radio(ptBox, 1103 + k, trigTexts[k]);
    m_trigGroup->addButton(m_trig[k], k);
    ptGrid->addWidget(m_trig[k], 0, k);
    connect(m_trig[k], &QRadioButton::clicked, this, [this] {
      StoreFields();
      ApplyEnabling();
    });
  }
  ptGrid->addWidget(new QLabel(QStringLiteral("OUTPUT"), ptBox), 1, 0);
  for (int k = 0; k < 3; ++k) {
    const QByteArray label = QByteArray("PT") + QByteArray::number(k);
    m_pt[k] = Check(ptBox, 1090 + k, label.constData());
    ptGrid->addWidget(m_pt[k], 2, k);
    connect(m_pt[k], &QCheckBox::clicked, this, [this] {
      StoreFields();
      ApplyEnabling();
    });
  }
  m_trigPos = NumberEdit(ptBox, 1034, kInt32Min, kInt32Max);
  m_trigTime = NumberEdit(ptBox, 1035, 0, 65535);
  ptGrid->addWidget(new QLabel(QStringLiteral("Trig Pos"), ptBox), 3, 0);
  ptGrid->addWidget(m_trigPos, 3, 1, 1, 2);
  ptGrid->addWidget(new QLabel(QStringLiteral("Trig Time"), ptBox), 4, 0);
  ptGrid->addWidget(m_trigTime, 4, 1, 1, 2);

  // Push motion.
  auto* push = new QGroupBox(QStringLiteral("Push Motion"), this);
  m_ratio = NumberEdit(push, 1036, 0, 65535);
  m_pushSpeed = NumberEdit(push, 1037, kInt32Min, kInt32Max);
  m_pushPosition = NumberEdit(push, 1038, kInt32Min, kInt32Max);
  m_nonStop = Check(push, 1093, "Non-Stop Mode");
  connect(m_nonStop, &QCheckBox::clicked, this, [this] {
    ReadControls();
    // Writes only pMode and leaves the row as it is.
    Session().PosTable.items[m_currentItem].pMode = m_fields.nonStop ? 1 : 0;
  });
  auto* pushGrid = new QGridLayout(push);
  row = 0;
  addRow(pushGrid, "Ratio [%]", m_ratio, row);
  addRow(pushGrid, "Speed [pps]", m_pushSpeed, row);
  addRow(pushGrid, "Position [pulse]", m_pushPosition, row);
  pushGrid->addWidget(m_nonStop, row, 0, 1, 2);

  // Drive, mode and buttons.
  auto* motor = new QGroupBox(QStringLiteral("Motor No."), this);
  m_driveEdit = new QLineEdit(motor);
  m_driveEdit->setObjectName(QStringLiteral("edit1021"));
  m_driveEdit->setReadOnly(true);
  m_driveEdit->setAlignment(Qt::AlignCenter);
  m_driveEdit->setFocusPolicy(Qt::ClickFocus);
  m_driveEdit->setFont(SharedDisplayFont());
  m_driveEdit->setFixedWidth(80);
  auto* previous = Button(motor, 1043, "<<");
  auto* next = Button(motor, 1044, ">>");
  connect(previous, &QPushButton::clicked, this, &SeqSet::OnPreviousDrive);
  connect(next, &QPushButton::clicked, this, &SeqSet::OnNextDrive);
  auto* motorRow = new QHBoxLayout(motor);
  motorRow->addWidget(previous);
  motorRow->addWidget(m_driveEdit, 1);
  motorRow->addWidget(next);

  auto* mode = new QGroupBox(QStringLiteral("Mode"), this);
  m_normal = Radio(mode, 1101, "Normal");
  m_single = Radio(mode, 1102, "Single");
  auto* modeRow = new QHBoxLayout(mode);
  modeRow->addWidget(m_normal);
  modeRow->addWidget(m_single);

  m_run = Button(this, 1100, "RUN");
  m_stop = Button(this, 1108, "STOP");
  connect(m_run, &QPushButton::clicked, this, &SeqSet::OnRun);
  connect(m_stop, &QPushButton::clicked, this, &SeqSet::OnStop);
  auto* teaching = Button(this, 1094, "Teaching");
  auto* refresh = Button(this, 1095, "ReFresh");
  auto* loadRom = Button(this, 1096, "Load ROM");
  auto* saveRom = Button(this, 1097, "Save to ROM");
  auto* loadFile = Button(this, 1098, "Load File");
  auto* saveFile = Button(this, 1099, "Save to File");
  connect(teaching, &QPushButton::clicked, this, &SeqSet::OnTeaching);
  connect(saveRom, &QPushButton::clicked, this, &SeqSet::OnSaveRom);
  connect(loadFile, &QPushButton::clicked, this, &SeqSet::OnLoadFile);
  connect(saveFile, &QPushButton::clicked, this, &SeqSet::OnSaveFile);
  // ReFresh and Load ROM have no function.

  // The list and two columns of fields side by side, the drive, run and table buttons in one
  // row below: all of it fits a 1366 x 768 screen.
  auto* column1 = new QVBoxLayout;
  column1->addWidget(motion);
  column1->addWidget(jumps);
  column1->addWidget(m_continuous);
  column1->addWidget(m_inpos);
  column1->addStretch(1);
  auto* column2 = new QVBoxLayout;
  column2->addWidget(loop);
  column2->addWidget(ptBox);
  column2->addWidget(push);
  column2->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(m_list, 1);
  top->addLayout(column1);
  top->addLayout(column2);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(motor);
  bottom->addWidget(mode);
  for (QPushButton* b : {m_run, m_stop}) bottom->addWidget(b);
  bottom->addStretch(1);
  for (QPushButton* b : {teaching, refresh, loadRom, saveRom, loadFile, saveFile})
    bottom->addWidget(b);
  for (QPushButton* b : {m_run, m_stop, teaching, refresh, loadRom, saveRom, loadFile, saveFile})
    b->setMinimumHeight(28);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);
}

bool SeqSet::TimerActive() const { return m_polling.Active(); }

// Sets up 13 columns from TableListColumns, then makes the minimum width the sum of all columns
// plus frames and the scroll bar, which is always on, so every column shows without horizontal
// scrolling.
void SeqSet::RebuildList(int rows) {
  const auto& c = TableListColumns;
  SetUpReportList(m_list,
                  {{c[0].title, c[0].width},   {c[1].title, c[1].width},
                   {c[2].title, c[2].width},   {c[3].title, c[3].width},
                   {c[4].title, c[4].width},   {c[5].title, c[5].width},
                   {c[6].title, c[6].width},   {c[7].title, c[7].width},
                   {c[8].title, c[8].width},   {c[9].title, c[9].width},
                   {c[10].title, c[10].width}, {c[11].title, c[11].width},
                   {c[12].title, c[12].width}},
                  rows, kRowHeight);
  // The yellow row is the highlight; a selection colour would hide it.
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setFocusPolicy(Qt::NoFocus);
  // The widths were made for another font: a column whose title would be cut ("Low/High Spd")
  // gets the room its title needs.
  QHeaderView* header = m_list->horizontalHeader();
  for (int col = 0; col < m_list->columnCount(); ++col)
    m_list->setColumnWidth(col, std::max(m_list->columnWidth(col), header->sectionSizeHint(col)));
  int width = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
  for (int col = 0; col < m_list->columnCount(); ++col) width += m_list->columnWidth(col);
  m_list->setMinimumWidth(width);
  for (int r = 0; r < rows; ++r) ClearRow(r);
}

void SeqSet::ClearRow(int row) {
  for (int col = 0; col < kTableListColumnCount; ++col) SetCellText(m_list, row, col, QString());
  // The current item's row is yellow; every other row is white.
  const QColor colour = row == m_currentItem ? kCurrentRowColour : QColor(Qt::white);
  for (int col = 0; col < kTableListColumnCount; ++col) {
    m_list->item(row, col)->setBackground(colour);
    m_list->item(row, col)->setForeground(Qt::black);
  }
}

void SeqSet::FullRefresh() {
  // The count goes back to the full table size and every row is refilled, whatever count the table
  // had before.
  Session().PosTable.count = static_cast<std::int32_t>(kPosTableSize);
  m_currentItem = 0;
  RebuildList(Session().PosTable.count);
  for (int i = 0; i < Session().PosTable.count; ++i) FillRow(i);
}

void SeqSet::FillRow(int item) {
  // The list can have fewer rows than the table after a file load, so both bounds are checked.
  if (item < 0 || item >= static_cast<int>(kPosTableSize) || item >= m_list->rowCount()) return;
  PosTableItem& entry = Session().PosTable.items[item];
  const auto texts = TableRowTexts(item, entry);
  SetCellText(m_list, item, 0, QString::fromStdString(texts[0]));
  // An invalid item gets only its first column; the other columns are left as they are and it is
  // not marked as shown.
  if (!IsValidItem(entry)) return;
  Session().PosTable.marks[item] = kItemMarkShown;
  for (int col = 1; col < kTableListColumnCount; ++col)
    SetCellText(m_list, item, col, QString::fromStdString(texts[col]));
  // The list shows "no loop jump" as 0 and keeps it so.
  if (entry.loopJpt == kNoTableItem || entry.loopJpt == 0) entry.loopJpt = 0;
}

// Only the old and the new row are recoloured, then the list scrolls to the new one.
void SeqSet::SetCurrentItem(int item) {
  if (item < 0 || item >= static_cast<int>(kPosTableSize)) return;
  const int old = m_currentItem;
  m_currentItem = item;
  for (int row : {old, item}) {
    if (row < 0 || row >= m_list->rowCount()) continue;
    const QColor colour = row == m_currentItem ? kCurrentRowColour : QColor(Qt::white);
    for (int col = 0; col < kTableListColumnCount; ++col)
      if (QTableWidgetItem* cell = m_list->item(row, col)) cell->setBackground(colour);
  }
  if (item < m_list->rowCount()) m_list->scrollToItem(m_list->item(item, 0));
}

// Turns the entry's kNoTableItem markers into field values: -1 for Jump, an unchecked box with
// target 0 for each JPT, and 0 for the loop jump.
void SeqSet::LoadFields(int item) {
  if (item < 0 || item >= static_cast<int>(kPosTableSize)) return;
  PosTableItem& entry = Session().PosTable.items[item];
  Fields& f = m_fields;
  f.command = TableCommandIndex(entry.cmd);
  f.position = entry.pos;
  f.lowSpeed = entry.lowPps;
  f.highSpeed = entry.highPps;
  f.accel = entry.accel;
  f.decel = entry.decel;
  f.delay = entry.delay;
  f.trigPos = entry.trigP;
  f.trigTime = entry.trigT;
  f.loopCount = entry.loopCnt;
  f.ratio = entry.pRatio;
  f.pushSpeed = entry.pSpeed;
  f.pushPosition = entry.pPos;
  f.nonStop = entry.pMode != 0;
  f.jump = entry.jpTable == kNoTableItem ? -1 : entry.jpTable;
  const std::uint16_t targets[3] = {entry.conJpt0, entry.conJpt1, entry.conJpt2};
  for (int k = 0; k < 3; ++k) {
    f.jpt[k] = targets[k] != kNoTableItem;
    f.jptTarget[k] = targets[k] == kNoTableItem ? 0 : targets[k];
  }
  f.loopJump = entry.loopJpt == kNoTableItem ? 0 : entry.loopJpt;
  f.clrLoop = entry.loopClr == 1;
  // Reading also normalises the entry: any loopClr other than 1 becomes 0xFFFF.
  if (!f.clrLoop) entry.loopClr = 0xFFFF;
  f.continuous = entry.continu != 0;
  for (int k = 0; k < 3; ++k) f.pt[k] = (entry.ptMode >> k) & 1u;
  // End takes precedence over Pass; with neither bit set the mode is 0 (Start).
  f.trigMode = (entry.ptMode & ptmode::End) ? 1 : ((entry.ptMode & ptmode::Pass) ? 2 : 0);
  PushControls();
}

void SeqSet::ReadControls() {
  Fields& f = m_fields;
  f.command = m_command->currentIndex();
  f.position = ReadNumber(m_position, kInt32Min, kInt32Max);
  f.lowSpeed = ReadNumber(m_lowSpeed, kInt32Min, kInt32Max);
  f.highSpeed = ReadNumber(m_highSpeed, kInt32Min, kInt32Max);
  f.accel = ReadNumber(m_accel, 0, 65535);
  f.decel = ReadNumber(m_decel, 0, 65535);
  f.delay = ReadNumber(m_delay, 0, 65535);
  // An empty Jump edit means "no jump" (-1), unlike the other edits, where empty reads as 0.
  f.jump = m_jump->text().trimmed().isEmpty() ? -1 : ReadNumber(m_jump, -1, 65535);
  for (int k = 0; k < 3; ++k) {
    f.jpt[k] = m_jpt[k]->isChecked();
    f.jptTarget[k] = ReadNumber(m_jptTarget[k], 0, 65535);
    f.pt[k] = m_pt[k]->isChecked();
  }
  f.continuous = m_continuous->isChecked();
  f.inpos = m_inpos->isChecked();
  f.push = m_push->isChecked();
  f.clrLoop = m_clrLoop->isChecked();
  f.nonStop = m_nonStop->isChecked();
  f.loopCount = ReadNumber(m_loopCount, 0, 65535);
  f.loopJump = ReadNumber(m_loopJump, 0, 65535);
  // checkedId is -1 when no trigger button is checked, which is read as Start.
  f.trigMode = std::max(0, m_trigGroup->checkedId());
  f.trigPos = ReadNumber(m_trigPos, kInt32Min, kInt32Max);
  f.trigTime = ReadNumber(m_trigTime, 0, 65535);
  f.ratio = ReadNumber(m_ratio, 0, 65535);
  f.pushSpeed = ReadNumber(m_pushSpeed, kInt32Min, kInt32Max);
  f.pushPosition = ReadNumber(m_pushPosition, kInt32Min, kInt32Max);
}

void SeqSet::PushControls() {
  const Fields& f = m_fields;
  m_command->setCurrentIndex(f.command);
  m_selectNo->setText(QString::number(m_shownItem));
  ShowNumber(m_position, f.position);
  ShowNumber(m_lowSpeed, f.lowSpeed);
  ShowNumber(m_highSpeed, f.highSpeed);
  ShowNumber(m_accel, f.accel);
  ShowNumber(m_decel, f.decel);
  ShowNumber(m_delay, f.delay);
  ShowNumber(m_jump, f.jump);
  for (int k = 0; k < 3; ++k) {
    m_jpt[k]->setChecked(f.jpt[k]);
    ShowNumber(m_jptTarget[k], f.jptTarget[k]);
    m_pt[k]->setChecked(f.pt[k]);
  }
  m_continuous->setChecked(f.continuous);
  m_inpos->setChecked(f.inpos);
  m_push->setChecked(f.push);
  m_clrLoop->setChecked(f.clrLoop);
  m_nonStop->setChecked(f.nonStop);
  ShowNumber(m_loopCount, f.loopCount);
  ShowNumber(m_loopJump, f.loopJump);
  // The clamp keeps the index within m_trig's three buttons.
  m_trig[std::clamp(f.trigMode, 0, 2)]->setChecked(true);
  ShowNumber(m_trigPos, f.trigPos);
  ShowNumber(m_trigTime, f.trigTime);
  ShowNumber(m_ratio, f.ratio);
  ShowNumber(m_pushSpeed, f.pushSpeed);
  ShowNumber(m_pushPosition, f.pushPosition);
}

void SeqSet::StoreFields() {
  ReadControls();
  PosTableItem& entry = Session().PosTable.items[m_currentItem];
  const Fields& f = m_fields;
  // With no command only cmd is cleared: the rest of the entry, the enabling and the list row stay
  // as they were.
  if (f.command == kNone) {
    entry.cmd = kNoTableCommand;
    return;
  }
  // A combo with no selection (index -1) also stores no command.
  entry.cmd = f.command < 0 ? kNoTableCommand : static_cast<std::uint16_t>(f.command);
  const bool push = entry.cmd == kCmdPushAbsMove;
  for (QWidget* w : std::initializer_list<QWidget*>{m_ratio, m_pushSpeed, m_pushPosition, m_nonStop})
    w->setEnabled(push);
  entry.pos = static_cast<std::int32_t>(f.position);
  entry.lowPps = static_cast<std::int32_t>(f.lowSpeed);
  entry.highPps = static_cast<std::int32_t>(f.highSpeed);
  entry.accel = Low16(f.accel);
  entry.decel = Low16(f.decel);
  entry.delay = Low16(f.delay);
  entry.jpTable = f.jump == -1 ? kNoTableItem : Low16(f.jump);
  std::uint16_t* targets[3] = {&entry.conJpt0, &entry.conJpt1, &entry.conJpt2};
  for (int k = 0; k < 3; ++k) *targets[k] = f.jpt[k] ? Low16(f.jptTarget[k]) : kNoTableItem;
  entry.trigP = static_cast<std::int32_t>(f.trigPos);
  entry.trigT = Low16(f.trigTime);
  entry.loopCnt = Low16(f.loopCount);
  // A loop jump of 0 is stored as kNoTableItem, matching LoadFields, which shows kNoTableItem as
  // 0.
  entry.loopJpt = f.loopJump == 0 ? kNoTableItem : Low16(f.loopJump);
  entry.loopClr = f.clrLoop ? 1 : 0xFFFF;
  entry.pRatio = Low16(f.ratio);
  entry.pSpeed = static_cast<std::int32_t>(f.pushSpeed);
  entry.pPos = static_cast<std::int32_t>(f.pushPosition);
  // Example: PT0 and PT2 checked with Pass gives Pt0 | Pt2 | Pass; Start adds no trigger bit.
  entry.ptMode = static_cast<std::uint16_t>((f.pt[0] ? ptmode::Pt0 : 0) | (f.pt[1] ? ptmode::Pt1 : 0) |
                                            (f.pt[2] ? ptmode::Pt2 : 0) |
                                            (f.trigMode == 1 ? ptmode::End : 0) |
                                            (f.trigMode == 2 ? ptmode::Pass : 0));
  FillRow(m_currentItem);
}

void SeqSet::ApplyEnabling() {
  for (int k = 0; k < 3; ++k) m_jptTarget[k]->setEnabled(m_jpt[k]->isChecked());
  m_loopCount->setEnabled(true);
  m_loopJump->setEnabled(true);
  // The push fields follow the command stored in the entry, not the combo.
  const bool push = Session().PosTable.items[m_currentItem].cmd == kCmdPushAbsMove;
  for (QWidget* w : std::initializer_list<QWidget*>{m_ratio, m_pushSpeed, m_pushPosition, m_nonStop})
    w->setEnabled(push);
  // Trig Pos and Trig Time apply only to the Pass trigger.
  const bool pass = m_trig[2]->isChecked();
  m_trigPos->setEnabled(pass);
  m_trigTime->setEnabled(pass);
  // Any edit that reaches here stops the list from following a running item until the next RUN.
  m_followRunning = false;
}

void SeqSet::ShowDrive() { m_driveEdit->setText(QString::number(m_drive)); }

// A click below the last row (-1) keeps the current item but still reloads and shows its fields.
void SeqSet::OnListClick(int row) {
  if (row >= 0 && row < static_cast<int>(kPosTableSize)) {
    SetCurrentItem(row);
    Session().SelectedTableItem = row;
  }
  LoadFields(m_currentItem);
  ApplyEnabling();
  m_shownItem = m_currentItem;
  PushControls();
  update();
}

void SeqSet::OnInsert() {
  const int size = static_cast<int>(kPosTableSize);
  // The count stops at the table size; when the table is full, the shift below overwrites the last
  // item.
  Session().PosTable.count = std::min(Session().PosTable.count + 1, size);
  if (m_list->rowCount() < Session().PosTable.count) {
    const int first = m_list->rowCount();
    m_list->setRowCount(Session().PosTable.count);
    for (int r = first; r < Session().PosTable.count; ++r) ClearRow(r);
  }
  // Opened below the rows: the new last slot becomes a copy of the item before it.
  if (m_clickedItem < 0) {
    const int last = Session().PosTable.count - 1;
    if (last >= 1) Session().PosTable.items[last] = Session().PosTable.items[last - 1];
    FillRow(last);
    return;
  }
  // Item 0 has nothing before it: it stays, and the items from it on move down one place.
  const int from = std::max(m_clickedItem, 1);
  // Example: count 5 becomes 6 and item 3 was clicked: items 5 and 4 take the values of 4 and 3,
  // leaving items 3 and 4 equal as the place for the new entry.
  for (int k = Session().PosTable.count - 1; k >= from; --k) {
    Session().PosTable.items[k] = Session().PosTable.items[k - 1];
    FillRow(k);
  }
}

void SeqSet::OnCut() {
  const int c = m_clickedItem;
  // Item 0 and rows past the count are never cut.
  if (c <= 0 || c >= Session().PosTable.count) return;
  SetCurrentItem(c);
  // Removing the row and adding an empty one at the end keeps the row count; the rows from c on
  // are then refilled from the shifted items.
  m_list->removeRow(c);
  const int rows = m_list->rowCount();
  m_list->insertRow(rows);
  ClearRow(rows);
  // Example: count 5 and item 2 cut: items 2 and 3 take the values of 3 and 4, and item 4 loses
  // its command.
  for (int k = c; k <= Session().PosTable.count - 2; ++k) {
    Session().PosTable.items[k] = Session().PosTable.items[k + 1];
    FillRow(k);
  }
  Session().PosTable.items[Session().PosTable.count - 1].cmd = kNoTableCommand;
  FillRow(Session().PosTable.count - 1);
  // Rows moved: the highlight goes with the row of the current item.
  for (int r = 0; r < m_list->rowCount(); ++r) {
    const QColor colour = r == m_currentItem ? kCurrentRowColour : QColor(Qt::white);
    for (int col = 0; col < kTableListColumnCount; ++col)
      if (QTableWidgetItem* cell = m_list->item(r, col)) cell->setBackground(colour);
  }
}

void SeqSet::OnDelete() {
  const int c = m_clickedItem;
  if (c < 0 || c >= static_cast<int>(kPosTableSize)) return;
  // Only the command field is changed; the other fields still show the deleted item's values.
  m_fields.command = kNone;
  PushControls();
  Session().PosTable.marks[c] = kItemMarkDeleted;
  Session().PosTable.items[c].cmd = kNoTableCommand;
  SetCurrentItem(c);
  if (c < m_list->rowCount()) {
    ClearRow(c);
    // The cleared row keeps just its item number.
    SetCellText(m_list, c, 0, QString::number(c));
  }
}

void SeqSet::OnRun() {
  ReadControls();
  Session().SelectedTableItem = m_currentItem;
  // The drive id is cut to 8 bits and the item to 16 bits for the call; mode 0 is Single and 1 is
  // Normal.
  const auto id = static_cast<std::uint8_t>(m_drive);
  const auto item = static_cast<std::uint16_t>(m_currentItem);
  const bool single = m_single->isChecked();
  const std::uint8_t mode = single ? 0 : 1;
  LogRunPosTableItem(Session().DriveLink(), id, item, mode);
  const int result = Darvix_RunPosTableItem(Session().DriveLink(), id, item, mode);
  // Only a refusal says for sure that nothing started; the next poll tells the rest.
  if (result != kDriveRefused) m_tableRunning = true;
  // "Normal" keeps quiet about a CRC failure only; a refusal is shown in both modes.
  if (result != 1 && (single || result != -1))
    m_polling.Held([result] { ReportDriveFailure(Session().DriveLink(), result); });
  // From now on OnTimer moves the highlight to whatever item the drive reports as running.
  m_followRunning = true;
}

void SeqSet::OnStop() {
  const int result = SendStop();
  if (result != 1) m_polling.Held([result] { ReportDriveFailure(Session().DriveLink(), result); });
}

int SeqSet::SendStop() {
  const auto id = static_cast<std::uint8_t>(m_drive);
  LogSlowStop(Session().DriveLink(), id);
  const int result = Darvix_SlowStop(Session().DriveLink(), id);
  // m_tableRunning is cleared only on a confirmed stop, so a failed stop still counts as a run.
  if (result == 1) m_tableRunning = false;
  return result;
}

void SeqSet::OnTeaching() {
  Session().SelectedTableItem = m_currentItem;
  // Cleared before the teaching window opens, so only a save made in that window sets it; OnTimer
  // then marks that item as an absolute move.
  Session().TeachSaved = false;
  {
    // The modal teaching window is destroyed at the end of this scope, before the list is
    // refreshed.
    TeachingPos teaching(this);
    teaching.exec();
  }
  if (m_closing) return;
  for (int i = 0; i < Session().PosTable.count; ++i) FillRow(i);
  // The teaching window may have changed SelectedTableItem; the next tick moves the highlight and
  // m_currentItem to it.
  LoadFields(Session().SelectedTableItem);
}

void SeqSet::OnSaveRom() {
  // The status poll pauses while the table goes out, so that a failure box stands alone.
  const PollingTimer::Hold hold(m_polling, PollingTimer::Hold::Then::Run);
  // The window's own drive, whatever else has used the link since it read its table.
  const bool written =
      PosTableRead::Run(this, m_drive, PosTableTransfer::Mode::Write, Session().PosTable);
  // A table that did not reach the drive has shown its error: "saved" would be a lie.
  if (written) ShowNotice(this, tr("저장되었습니다."));
}

void SeqSet::OnSaveFile() {
  const QString chosen = GetSaveFileName(this, QString(), QString(), kFileFilter);
  if (chosen.isEmpty()) return;
  const MotionTableFileWriteResult written =
      WriteMotionTableFile(LocalPath(chosen), Session().PosTable.items.data(),
                           Session().PosTable.count, UiLanguage());
  // The notice runs with the status poll paused.
  m_polling.Held([&] {
    ShowNotice(this, written.ok ? tr("테이블을 저장하였습니다. !")
                                : QString::fromStdString(written.message));
  });
}

void SeqSet::OnLoadFile() {
  const QString chosen = GetOpenFileName(this, QString(), QString(), kFileFilter);
  if (chosen.isEmpty()) return;
  const MotionTableFileReadResult read = ReadMotionTableFile(LocalPath(chosen), UiLanguage());
  // A file that cannot be opened ends the load silently and leaves the table unchanged; a damaged
  // one shows its message and also leaves it unchanged.
  if (read.status == MotionTableFileStatus::CannotOpen) return;
  if (read.status == MotionTableFileStatus::Damaged) {
    m_polling.Held([&] { ShowNotice(this, QString::fromStdString(read.message)); });
    return;
  }
  ApplyMotionTableFile(read.data, Session().PosTable.items);
  // The count comes from the file, so the list is rebuilt with exactly that many rows.
  Session().PosTable.count = read.count;
  m_currentItem = 0;
  RebuildList(Session().PosTable.count);
  for (int i = 0; i < Session().PosTable.count; ++i) FillRow(i);
  ApplyEnabling();
  LoadFields(0);
  m_shownItem = 0;
  PushControls();
  m_polling.Held([this] { ShowNotice(this, tr("테이블을 읽어 왔습니다 !")); });
}

void SeqSet::OnPreviousDrive() { ChangeDrive(PreviousPresentDrive(Session().DriveTable, m_drive)); }

void SeqSet::OnNextDrive() { ChangeDrive(NextPresentDrive(Session().DriveTable, m_drive)); }

void SeqSet::ChangeDrive(int driveId) {
  // 0 means there is no drive to change to.
  if (driveId == 0) return;
  const bool same = driveId == m_drive;
  // Another drive with a table running asks first; staying on the same drive only rewrites the
  // session's drive ids.
  if (!same && !MayLeaveRun()) return;
  const int previous = m_drive;
  m_drive = driveId;
  Session().SeqDrive = Session().PosTable.readDrive = Session().ReadDrive = driveId;
  Session().CurDrive = driveId;
  ShowDrive();
  if (same) return;
  // The poll pauses for both reads and resumes when the hold goes out of scope.
  const PollingTimer::Hold hold(m_polling, PollingTimer::Hold::Then::Run);
  // Any result other than 1 counts as a failure or a cancel.
  if (ParaRead::Run(this, driveId) != 1) {
    // Without the new drive's parameters its table is not read either: the window stays on the
    // drive and table it had (a failed read has shown its message, a cancelled one needs none).
    m_drive = Session().SeqDrive = Session().PosTable.readDrive = Session().CurDrive = previous;
    ShowDrive();
    return;
  }
  // The result of the table read is not checked; the list is refilled from whatever
  // Session().PosTable holds afterwards.
  PosTableRead::Run(this, m_drive, PosTableTransfer::Mode::Read, Session().PosTable);
  // A close during the modal transfer leaves nothing to refresh.
  if (m_closing) return;
  m_currentItem = 0;
  FullRefresh();
  ApplyEnabling();
  LoadFields(0);
  m_shownItem = 0;
  PushControls();
}

void SeqSet::OnTimer() {
  AxisStatus reading;
  const int result = PollAxisStatus(Session().DriveLink(), Session().DriveTable,
                                    static_cast<std::uint8_t>(m_drive), reading);
  const std::uint32_t status = reading.statusWord;
  const std::uint32_t runningItem = reading.tableItem;
  if (result != 1) {
    // The window goes away without a question: a table it may have left running is stopped.
    m_polling.Fail(Session().DriveLink(), result);
    return;
  }
  // Any run of the drive's table counts, whoever started it and in either mode.
  m_tableRunning = runningItem != kNoTableItem;
  if (m_followRunning && runningItem != kNoTableItem &&
      static_cast<int>(runningItem) != m_currentItem && runningItem < kPosTableSize) {
    SetCurrentItem(static_cast<int>(runningItem));
    // Setting SelectedTableItem to the same item keeps the check below from reloading the fields
    // while the list follows a run.
    Session().SelectedTableItem = m_currentItem;
    update();
  }
  // RUN is enabled only while the drive reports the servo on.
  const bool servoOn = (status >> kStatusBitServoOn) & 1u;
  if (servoOn != m_runEnabled) {
    m_runEnabled = servoOn;
    m_run->setEnabled(servoOn);
  }
  // A save in the teaching window turns its item into an absolute move.
  if (Session().TeachSaved) {
    if (Session().SelectedTableItem >= 0 && Session().SelectedTableItem < static_cast<int>(kPosTableSize)) {
      Session().PosTable.items[Session().SelectedTableItem].cmd = kCmdAbsMove;
      FillRow(Session().SelectedTableItem);
    }
    Session().TeachSaved = false;
  }
  // Picks up a selection made elsewhere, such as in the teaching window, and loads that item's
  // fields.
  if (Session().SelectedTableItem != m_currentItem && Session().SelectedTableItem >= 0 &&
      Session().SelectedTableItem < static_cast<int>(kPosTableSize)) {
    SetCurrentItem(Session().SelectedTableItem);
    LoadFields(m_currentItem);
    m_shownItem = m_currentItem;
    PushControls();
    update();
  }
}

void SeqSet::Close() {
  // Once closing has begun, a second close request does nothing.
  if (m_closing) return;
  close();
}

// Closing the window or switching it to another drive during a run asks first: Yes stops the
// table and goes on, No keeps the window, its drive and the run. A stop that fails is shown and
// the window stays, since the table may still run.
bool SeqSet::MayLeaveRun() {
  // With no run, or once closing has begun, the window may go without asking.
  if (m_closing || !m_tableRunning) return true;
  bool mayClose = false;
  m_polling.Held([&] {
    if (!AskYesNo(this, tr("테이블 운전 중입니다. 정지하시겠습니까 ?"))) return;
    const int result = SendStop();
    mayClose = result == 1;
    if (!mayClose) ReportDriveFailure(Session().DriveLink(), result);
  });
  // Leaving: no tick until the close or the drive switch that follows is done.
  if (mayClose) m_polling.Stop();
  return mayClose;
}

void SeqSet::closeEvent(QCloseEvent* event) {
  if (!MayLeaveRun()) {
    event->ignore();
    return;
  }
  // Polling ends before m_closing is set, and the destructor then skips End. With m_closing set
  // the filter ignores presses, and Close and OnTeaching return early.
  m_polling.End();
  m_closing = true;
  qApp->removeEventFilter(this);
  if (m_onClosed) m_onClosed();
  event->accept();
  QDialog::closeEvent(event);
}

bool SeqSet::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && !m_closing) {
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Only left presses on widgets of this window count, and never on RUN.
    if (widget && mouse->button() == Qt::LeftButton && widget->window() == this &&
        widget != m_run) {
      // Stores only when the fields show the current item, so one item's values are never written
      // into another.
      if (m_shownItem == m_currentItem) StoreFields();
      // The filter sees the press before the list does, so the old item's fields are stored before
      // the click picks the new one.
      if (widget == m_list->viewport()) OnListClick(m_list->rowAt(mouse->position().toPoint().y()));
    }
  }
  // The press is still passed on to the base filter and then to its widget.
  return KeyGuardDialog::eventFilter(watched, event);
}

}  // namespace velmora
