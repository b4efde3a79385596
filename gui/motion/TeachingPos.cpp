/*
 * Dialog for teaching positions on one drive: it jogs, moves and servo-controls the drive and
 * copies the polled actual position into the selected pattern-table item. A PollingTimer calls
 * OnTimer every kTimerPeriodMs. OnTimer reads the axis status, shows it, re-enables the motion
 * buttons when a RUN move reaches position, and hands any poll failure or alarm to the timer,
 * which ends the window. CW and CCW have no clicked handlers; an application-wide event filter
 * starts the jog on press and stops it on release or deactivation. The edits and the m_position
 * and m_pulse members are kept in step through ReadControls and PushControls.
 */
#include "gui/motion/TeachingPos.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>
#include <limits>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/motion/StatusBits.h"
#include "core/motion/StatusPoll.h"
#include "core/params/DriveSettings.h"
#include "core/table/PosTable.h"
#include "gui/app/AppSession.h"
#include "gui/common/DisplayFont.h"
#include "gui/common/DriveErrorBox.h"
#include "gui/common/Prompts.h"
#include "gui/motion/ShowDriveAlarm.h"

namespace velmora {

namespace {

// These bounds serve both the edit validator and ReadNumber's clamp, so every position and pulse
// passed to the drive calls fits an int32 after the cast.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr int kItems = static_cast<int>(kPosTableSize);

QPushButton* Button(QWidget* parent, int id, const char* text) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QStringLiteral("button%1").arg(id));
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// Read-only edits only display values and get no validator. Editable ones accept int32 text, and
// 11 characters is just enough for "-2147483648".
QLineEdit* Edit(QWidget* parent, int id, bool readOnly) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QStringLiteral("edit%1").arg(id));
  edit->setReadOnly(readOnly);
  if (!readOnly) {
    edit->setValidator(new QIntValidator(static_cast<int>(kInt32Min), static_cast<int>(kInt32Max), edit));
    edit->setMaxLength(11);
  }
  return edit;
}

// Empty or unparseable text gives 0. A parsed value is clamped to the int32 range, so
// "99999999999" reads as 2147483647.
std::int64_t ReadNumber(const QLineEdit* edit) {
  bool ok = false;
  const qlonglong value = edit->text().trimmed().toLongLong(&ok);
  return ok ? std::clamp<std::int64_t>(value, kInt32Min, kInt32Max) : 0;
}

// An item counts for navigation only when its cmd differs from kNoTableCommand.
bool HasCommand(int item) { return Session().PosTable.items[item].cmd != kNoTableCommand; }

}  // namespace

// The polling timer is built here with OnTimer as its tick, but it starts only near the end of the
// constructor, after the fields it reads are set.
TeachingPos::TeachingPos(QWidget* parent)
    : KeyGuardDialog(parent), m_polling(this, kTimerPeriodMs, [this] { OnTimer(); }) {
  setObjectName(QStringLiteral("teachingPos"));
  setWindowTitle(QStringLiteral("Teaching Position"));

  auto* first = Button(this, 1110, "<<");
  auto* previous = Button(this, 1111, "<");
  auto* next = Button(this, 1112, ">");
  auto* last = Button(this, 1113, ">>");
  m_item = Edit(this, 1114, true);
  m_item->setAlignment(Qt::AlignCenter);
  m_item->setFont(SharedDisplayFont());
  m_item->setFixedWidth(90);
  connect(first, &QPushButton::clicked, this, &TeachingPos::OnFirst);
  connect(previous, &QPushButton::clicked, this, &TeachingPos::OnPrevious);
  connect(next, &QPushButton::clicked, this, &TeachingPos::OnNext);
  connect(last, &QPushButton::clicked, this, &TeachingPos::OnLast);
  auto* navigation = new QHBoxLayout;
  navigation->addWidget(first);
  navigation->addWidget(previous);
  navigation->addWidget(m_item);
  navigation->addWidget(next);
  navigation->addWidget(last);

  // The jog row's CW and CCW buttons get no clicked connection: eventFilter drives them on press
  // and release.
  auto* move = new QGroupBox(QStringLiteral("MOVE"), this);
  m_positionEdit = Edit(move, 1067, false);
  m_pulseEdit = Edit(move, 1022, false);
  auto* sign = Button(move, 1124, "+");
  auto* runAbs = Button(move, 1123, "RUN");
  auto* runInc = Button(move, 1122, "RUN");
  m_cw = Button(move, 1120, "CW");
  m_ccw = Button(move, 1121, "CCW");
  connect(sign, &QPushButton::clicked, this, &TeachingPos::OnSign);
  connect(runAbs, &QPushButton::clicked, this, &TeachingPos::OnRunAbsolute);
  connect(runInc, &QPushButton::clicked, this, &TeachingPos::OnRunRelative);
  auto* moveGrid = new QGridLayout(move);
  moveGrid->addWidget(new QLabel(QStringLiteral("POSITION"), move), 0, 0);
  moveGrid->addWidget(m_positionEdit, 0, 1, 1, 2);
  moveGrid->addWidget(runAbs, 0, 3);
  moveGrid->addWidget(new QLabel(QStringLiteral("PULSE"), move), 1, 0);
  moveGrid->addWidget(sign, 1, 1);
  moveGrid->addWidget(m_pulseEdit, 1, 2);
  moveGrid->addWidget(runInc, 1, 3);
  moveGrid->addWidget(new QLabel(QStringLiteral("JOG"), move), 2, 0);
  moveGrid->addWidget(m_cw, 2, 1, 1, 2);
  moveGrid->addWidget(m_ccw, 2, 3);

  auto* status = new QGroupBox(QStringLiteral("STATUS"), this);
  m_commandPosEdit = Edit(status, 1066, true);
  m_actualPosEdit = Edit(status, 1026, true);
  m_actualVelEdit = Edit(status, 1029, true);
  m_posErrorEdit = Edit(status, 1030, true);
  auto* statusGrid = new QGridLayout(status);
  const char* labels[4] = {"Cmd Pos", "Actual Pos", "Actual Vel", "Pos Error"};
  QLineEdit* shown[4] = {m_commandPosEdit, m_actualPosEdit, m_actualVelEdit, m_posErrorEdit};
  for (int k = 0; k < 4; ++k) {
    statusGrid->addWidget(new QLabel(QString::fromLatin1(labels[k]), status), k, 0);
    statusGrid->addWidget(shown[k], k, 1);
    // Light yellow: the polled values.
    QPalette palette = shown[k]->palette();
    palette.setColor(QPalette::Base, QColor(255, 255, 80));
    shown[k]->setPalette(palette);
  }

  auto* servoOn = Button(this, 1117, "SERVO ON");
  auto* servoOff = Button(this, 1118, "SERVO OFF");
  auto* stop = Button(this, 1119, "STOP");
  auto* save = Button(this, 1115, "SAVE");
  auto* posClear = Button(this, 1127, "Pos Clear");
  auto* close = Button(this, 1085, "CLOSE");
  connect(servoOn, &QPushButton::clicked, this, &TeachingPos::OnServoOn);
  connect(servoOff, &QPushButton::clicked, this, &TeachingPos::OnServoOff);
  connect(stop, &QPushButton::clicked, this, &TeachingPos::OnStop);
  connect(save, &QPushButton::clicked, this, &TeachingPos::OnSave);
  connect(posClear, &QPushButton::clicked, this, &TeachingPos::OnPosClear);
  connect(close, &QPushButton::clicked, this, &TeachingPos::OnClose);
  auto* buttons = new QGridLayout;
  buttons->addWidget(servoOn, 0, 0);
  buttons->addWidget(servoOff, 0, 1);
  buttons->addWidget(stop, 0, 2);
  buttons->addWidget(save, 1, 0);
  buttons->addWidget(posClear, 1, 1);
  buttons->addWidget(close, 1, 2);

  // These seven buttons are disabled while a RUN move is in progress. STOP, SAVE, CLOSE, the sign
  // button and navigation stay usable.
  m_motionButtons = {runAbs, runInc, m_cw, m_ccw, servoOn, servoOff, posClear};

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(navigation);
  auto* middle = new QHBoxLayout;
  middle->addWidget(move);
  middle->addWidget(status);
  layout->addLayout(middle);
  layout->addLayout(buttons);

  // CurDrive is set as well because ShowDriveAlarm reports the alarm of CurDrive, not of this
  // dialog's drive.
  m_drive = Session().SeqDrive;
  Session().CurDrive = m_drive;
  // The selected item may be out of range, so it is clamped before it indexes the table. Only the
  // position is taken from it; SelectedTableItem itself is left as it was.
  const int selected = std::clamp(Session().SelectedTableItem, 0, kItems - 1);
  m_position = Session().PosTable.items[selected].pos;
  m_pulse = 1000;
  // Both speeds are read once, from the drive's settings, and are used by every later move and jog
  // of this window.
  m_moveSpeed = ReadParameterValue(Session().DriveSettings, m_drive, 1);
  m_jogSpeed = ReadParameterValue(Session().DriveSettings, m_drive, 6);
  m_status = 1;
  m_jogRunning = false;
  PushControls();

  // The timer is given a jog stop and accept() as callbacks for the cases where it ends the window
  // itself.
  m_polling.SetStopMotion([this] { StopJog(); });
  m_polling.SetClose([this] { accept(); });
  m_polling.Start();
  m_motionIdle = true;
  // Press and release of the jog buttons are seen before the buttons handle them.
  qApp->installEventFilter(this);
}

TeachingPos::~TeachingPos() {
  qApp->removeEventFilter(this);
  // Destroyed with its opener while a button is held: the jog must not outlive the window.
  m_polling.End();
}

// done() ends the polling, so a second exec() on the same dialog restarts it first.
int TeachingPos::exec() {
  if (!m_polling.Active()) m_polling.Start();
  return QDialog::exec();
}

bool TeachingPos::TimerActive() const { return m_polling.Active(); }

// Only the two editable fields are read back. The status fields flow one way, from the poll to the
// screen.
void TeachingPos::ReadControls() {
  m_position = ReadNumber(m_positionEdit);
  m_pulse = ReadNumber(m_pulseEdit);
}

// Writes every member into its edit. Callers run ReadControls first so that typed text is not
// overwritten with stale members.
void TeachingPos::PushControls() {
  m_item->setText(QString::number(Session().SelectedTableItem));
  m_positionEdit->setText(QString::number(m_position));
  m_pulseEdit->setText(QString::number(m_pulse));
  m_commandPosEdit->setText(QString::number(m_commandPos));
  m_actualPosEdit->setText(QString::number(m_actualPos));
  m_actualVelEdit->setText(QString::number(m_actualVel));
  m_posErrorEdit->setText(QString::number(m_posError));
}

// m_motionIdle follows the enabled state, so OnTimer knows whether a RUN move is waiting for the
// in-position bit.
void TeachingPos::SetMotionButtons(bool enabled) {
  for (QPushButton* button : m_motionButtons) button->setEnabled(enabled);
  m_motionIdle = enabled;
}

// Navigation keeps what the edits show unless it loads the item's position.
void TeachingPos::SelectItem(int item, bool loadPosition) {
  Session().SelectedTableItem = item;
  // "<" and ">" pass true and replace POSITION with the item's stored position; "<<" and ">>" pass
  // false and keep what was typed.
  if (loadPosition) m_position = Session().PosTable.items[item].pos;
  PushControls();
}

// Selects the first item that has a command without loading its position. When no item has one,
// the selection stays and the edits are simply redrawn.
void TeachingPos::OnFirst() {
  ReadControls();
  for (int i = 0; i < kItems; ++i) {
    if (HasCommand(i)) return SelectItem(i, false);
  }
  PushControls();
}

// Unlike "<<", this falls back to item 0 when no item has a command.
void TeachingPos::OnLast() {
  ReadControls();
  int found = 0;
  for (int i = kItems - 1; i >= 0; --i) {
    if (HasCommand(i)) {
      found = i;
      break;
    }
  }
  SelectItem(found, false);
}

// "<" and ">" search round the table once; with no item that has a command the selection stays.
void TeachingPos::OnPrevious() {
  ReadControls();
  const int from = std::clamp(Session().SelectedTableItem, 0, kItems - 1);
  for (int step = 1; step <= kItems; ++step) {
    // C++ keeps the sign in %, so the + kItems is needed: from 0, step 1 gives ((-1) % kItems +
    // kItems) % kItems = kItems - 1, the last item.
    const int i = ((from - step) % kItems + kItems) % kItems;
    if (HasCommand(i)) return SelectItem(i, true);
  }
  PushControls();
}

void TeachingPos::OnNext() {
  ReadControls();
  const int from = std::clamp(Session().SelectedTableItem, 0, kItems - 1);
  for (int step = 1; step <= kItems; ++step) {
    // From the last item, step 1 wraps to 0. The step limit of kItems ends the search back at the
    // starting item.
    const int i = (from + step) % kItems;
    if (HasCommand(i)) return SelectItem(i, true);
  }
  PushControls();
}

// The clamped position is cast to int32 and sent. The motion buttons stay disabled until OnTimer
// sees the in-position bit.
void TeachingPos::OnRunAbsolute() {
  ReadControls();
  Darvix_MoveSingleAxisAbsPos(Session().DriveLink(), static_cast<std::uint8_t>(m_drive),
                              static_cast<std::int32_t>(m_position), m_moveSpeed);
  SetMotionButtons(false);
}

// Moves by PULSE relative to the current position; PULSE is signed, and "+" flips its sign.
void TeachingPos::OnRunRelative() {
  ReadControls();
  Darvix_MoveSingleAxisIncPos(Session().DriveLink(), static_cast<std::uint8_t>(m_drive),
                              static_cast<std::int32_t>(m_pulse), m_moveSpeed);
  SetMotionButtons(false);
}

// Reading first makes the flip apply to the number now typed, so "1000" becomes "-1000".
void TeachingPos::OnSign() {
  ReadControls();
  m_pulse = -m_pulse;
  PushControls();
}

// Stores the last polled actual position, not the POSITION edit, into the selected item.
// TeachSaved marks that the table changed.
void TeachingPos::OnSave() {
  ReadControls();
  const int selected = std::clamp(Session().SelectedTableItem, 0, kItems - 1);
  Session().PosTable.items[selected].pos = m_actualPos;
  Session().TeachSaved = true;
}

// end selects between ending the window through Fail and reporting through Held while the window
// stays open.
void TeachingPos::Report(int result, bool end) {
  if (end) {
    m_polling.Fail(Session().DriveLink(), result);
    return;
  }
  m_polling.Held([result] { ReportDriveFailure(Session().DriveLink(), result); });
}

// Does nothing when no jog runs. The flag is cleared before the stop is sent, so a second call
// sends nothing.
void TeachingPos::StopJog() {
  if (!m_jogRunning) return;
  m_jogRunning = false;
  const auto id = static_cast<std::uint8_t>(m_drive);
  LogSlowStop(Session().DriveLink(), id);
  Darvix_SlowStop(Session().DriveLink(), id);
}

// Every way of closing passes through done, so the polling is ended before the dialog itself
// closes.
void TeachingPos::done(int result) {
  m_polling.End();
  KeyGuardDialog::done(result);
}

// A result of 1 is success. Any other result is reported and the window stays open.
void TeachingPos::OnServoOn() {
  const auto id = static_cast<std::uint8_t>(m_drive);
  LogServoEnable(Session().DriveLink(), id, 1);
  const int result = Darvix_ServoEnable(Session().DriveLink(), id, 1);
  if (result != 1) Report(result, false);
}

void TeachingPos::OnServoOff() {
  const auto id = static_cast<std::uint8_t>(m_drive);
  LogServoEnable(Session().DriveLink(), id, 0);
  const int result = Darvix_ServoEnable(Session().DriveLink(), id, 0);
  if (result != 1) Report(result, false);
}

void TeachingPos::OnStop() {
  const auto id = static_cast<std::uint8_t>(m_drive);
  LogSlowStop(Session().DriveLink(), id);
  const int result = Darvix_SlowStop(Session().DriveLink(), id);
  if (result != 1) Report(result, false);
}

// A failed position clear is reported with end set, so it closes the window, unlike the servo and
// stop buttons.
void TeachingPos::OnPosClear() {
  const auto id = static_cast<std::uint8_t>(m_drive);
  LogClearPosition(Session().DriveLink(), id);
  const int result = Darvix_ClearPosition(Session().DriveLink(), id);
  if (result != 1) Report(result, true);
}

void TeachingPos::OnClose() { accept(); }

// Direction 1 is clockwise and 0 counter-clockwise, and the jog runs at the speed read in the
// constructor.
void TeachingPos::OnJogPressed(bool clockwise) {
  ReadControls();
  Darvix_MoveVelocity(Session().DriveLink(), static_cast<std::uint8_t>(m_drive), clockwise ? 1 : 0,
                      m_jogSpeed);
  // A failed start still counts as a jog, so that the release sends a stop.
  m_jogRunning = true;
}

// The flag makes repeated releases, and releases of other buttons, send at most one stop per jog.
void TeachingPos::OnJogReleased() {
  if (!m_jogRunning) return;
  Darvix_SlowStop(Session().DriveLink(), static_cast<std::uint8_t>(m_drive));
  m_jogRunning = false;
}

// A failed status read ends the window through Report. A successful one updates the shown values,
// checks the alarm, then checks whether a RUN move has finished.
void TeachingPos::OnTimer() {
  AxisStatus reading;
  const int result = PollAxisStatus(Session().DriveLink(), Session().DriveTable,
                                    static_cast<std::uint8_t>(m_drive), reading);
  if (result != 1) {
    Report(result, true);
    return;
  }
  // !m_motionIdle tells the model whether a RUN move is in progress. The returned change decides
  // below whether the edits are redrawn.
  const StatusChange change = m_poll.Update(reading, !m_motionIdle);
  m_actualPos = reading.actualPos;
  m_posError = reading.posError;
  m_commandPos = reading.commandPos;
  m_actualVel = reading.actualVel;
  m_status = reading.statusWord;
  // The status fields are already copied at this point. The return keeps the in-position check
  // from touching buttons of a window that is ending.
  if (Session().DriveTable[m_drive].alarm != 0) {
    // The report (ShowDriveAlarm) always ends the window, with the jog stopped first.
    m_polling.Fail([this] {
      Session().CurDrive = m_drive;
      ShowDriveAlarm();
    });
    return;
  }
  if (change.Any()) {
    // What the user is typing into POSITION and PULSE stays.
    ReadControls();
    PushControls();
  }
  // The in-position bit re-enables the motion buttons only after a RUN move. While idle, the bit
  // changes nothing.
  if (((m_status >> kStatusBitInPosition) & 1u) && !m_motionIdle) SetMotionButtons(true);
}

// Installed on the application, so it sees mouse events for every widget, including releases
// outside this dialog.
bool TeachingPos::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The enabled check keeps a jog from starting while CW and CCW are disabled during a RUN
      // move.
      if (mouse->button() == Qt::LeftButton && (watched == m_cw || watched == m_ccw) &&
          static_cast<QWidget*>(watched)->isEnabled())
        OnJogPressed(watched == m_cw);
      break;
    }
    case QEvent::MouseButtonRelease:
      // Wherever the release lands, even outside this window, the jog ends with it.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) OnJogReleased();
      break;
    case QEvent::WindowDeactivate:
      // A release that happens while another window has the mouse never reaches us.
      if (watched == this) OnJogReleased();
      break;
    default:
      break;
  }
  // The event is still handed on to the base filter, so the buttons go on receiving their own
  // press and release.
  return KeyGuardDialog::eventFilter(watched, event);
}

}  // namespace velmora
