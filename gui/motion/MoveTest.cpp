/*
 * Implements the moving-test window. The constructor builds fixed-geometry controls, takes the
 * test drive, loads that drive's parameters into the fields and starts m_polling. Each OnTimer
 * tick counts down a pending drive switch, polls the axis status into m_model, clamps the speed
 * fields, refreshes the readouts and lamps, and checks the drive's alarm. Button handlers first
 * run ReadControls so that m_fields holds accepted values, then log each drive command before
 * issuing it. The jog is driven by an application-wide event filter, and Gone is the single way
 * out: it ends the timer, hides the window, tells the opener and schedules deletion.
 */
#include "gui/motion/MoveTest.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/motion/AlarmReport.h"
#include "core/motion/MotionEdits.h"
#include "core/motion/StatusBits.h"
#include "core/params/DriveSettings.h"
#include "gui/app/AppSession.h"
#include "gui/common/DisplayFont.h"
#include "gui/common/DriveErrorBox.h"
#include "gui/common/Prompts.h"
#include "gui/common/ReportList.h"
#include "gui/motion/MotionArt.h"
#include "gui/motion/MotionWidgets.h"
#include "gui/motion/ShowDriveAlarm.h"
#include "gui/params/ParaRead.h"
#include "gui/app/AppSession.h"

namespace velmora {

namespace {

// Motion buttons: disabled while a move or jog runs.
constexpr int kMotionButtons[] = {1033, 1034, 1035, 1036, 1078, 1079, 1027, 1028, 1041, 1080, 1037};
// Buttons that need the servo on.
constexpr int kServoButtons[] = {1033, 1034, 1035, 1036, 1041};
// Space between the longest lamp label and the right border of its group.
constexpr int kLampGroupPadding = 8;
// Control ids of the fields that the handlers read by name; they are keys into m_fields.
constexpr int kPosition = 1067, kPulse = 1022, kTargetSpeed = 1038, kStartSpeed = 1039,
              kJogSpeed = 1043;
const QColor kYellow(255, 255, 80);
const QColor kOrange(255, 150, 0);

// The picture and the lamps are drawn in client pixels over the group boxes, which some styles
// fill: a see-through layer on top of every control, blind to the mouse.
class PictureLayer : public QWidget {
 public:
  PictureLayer(QWidget* parent, std::function<void(QPainter&)> draw)
      : QWidget(parent), m_draw(std::move(draw)) {
    // Clicks pass through the layer to the buttons and edits beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Nothing is painted beneath what m_draw draws, so the controls stay visible.
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(parent->rect());
  }

 protected:
  // The layer keeps no state; MoveTest's callback decides what is painted on each repaint.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    m_draw(painter);
  }

 private:
  std::function<void(QPainter&)> m_draw;
};

}  // namespace

// BuildControls must run before LoadParameters and SetField, which look up m_fields and m_method.
// The pixmaps must exist before the first repaint of the picture layer.
MoveTest::MoveTest(QWidget* parent)
    : KeyGuardDialog(parent),
      m_polling(this, kTimerPeriodMs, [this] { OnTimer(); }, Qt::PreciseTimer),
      m_model(1) {
  setObjectName(QStringLiteral("moveTest"));
  setWindowTitle(QStringLiteral("Moving Test"));
  setModal(false);
  BuildControls();
  m_profile = SpeedProfilePicture();
  m_lampOn = LampPicture(true);
  m_lampOff = LampPicture(false);

  m_drive = UsableTestDrive(Session().TestDrive);
  // The window's drive also becomes the session's CurDrive, so session code addressing the current
  // drive uses this one.
  Session().CurDrive = m_drive;
  LoadParameters();
  // Position and pulse are not read from DriveSettings; they start from the fixed values 10000 and
  // 1000.
  SetField(kPosition, kInitialPosition);
  SetField(kPulse, kInitialPulse);
  m_motorEdit->setText(QString::number(m_drive));
  // The servo-dependent buttons are set from the shown status word before the first tick.
  ApplyStatus();
  ShowStatusFields();

  // The timer receives StopJog to halt a running jog and Gone to close the window.
  m_polling.SetStopMotion([this] { StopJog(); });
  m_polling.SetClose([this] { Gone(); });
  m_polling.Start();
  // The jog stops on a release anywhere, which only an application-wide filter sees.
  qApp->installEventFilter(this);
}

MoveTest::~MoveTest() {
  qApp->removeEventFilter(this);
  // Destroyed with its parent while a button is held: the jog must not outlive the window.
  m_polling.End();
}

// Lays out every control in fixed client pixels. The helper lambdas register buttons in m_buttons
// and edits in m_fields by control id, which is how all other methods find them.
void MoveTest::BuildControls() {
  const QFont labelFont = MotionLabelFont();
  setFixedSize(775, 490);
  const auto group = [&](const char* title, int x, int y, int w, int h) {
    auto* box = new QGroupBox(QString::fromLatin1(title), this);
    box->setFont(labelFont);
    box->setGeometry(x, y, w, h);
    // Each group box is lowered so that it sits beneath the controls created over it.
    box->lower();
    return box;
  };
  const auto label = [&](const char* text, int x, int y, int w = 90) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setFont(labelFont);
    l->setGeometry(x, y, w, 18);
    return l;
  };
  const auto button = [&](int id, const char* text, int x, int y, int w, int h) {
    QPushButton* b = MakeButton(this, id, text);
    b->setGeometry(x, y, w, h);
    m_buttons[id] = b;
    return b;
  };
  // An edit is created only for an id listed in kMoveTestEdits, and it copies that entry's
  // parameter number and accepted range.
  const auto field = [&](int id, int x, int y, int w = 70) {
    for (const MotionEdit& e : kMoveTestEdits) {
      if (e.controlId != id) continue;
      Field f;
      f.edit = MakeMotionEdit(this, id);
      f.edit->setGeometry(x, y, w, 22);
      f.parameter = e.parameter;
      f.min = e.min;
      f.max = e.max;
      m_fields[id] = f;
      // A field tied to a drive parameter is validated and sent when editing finishes; a field
      // without one is only validated into m_fields.
      connect(f.edit, &QLineEdit::editingFinished, this, [this, id] {
        if (m_fields[id].parameter >= 0) {
          OnParameterEdited(id);
        } else {
          ReadControls();
        }
      });
    }
  };

  group("Move Parameter", 10, 8, 440, 152);
  label("Target PPS", 20, 30);
  field(1038, 20, 50, 75);
  label("Start PPS", 20, 78);
  field(1039, 20, 96, 75);
  label("Accel / Decel", 100, 110, 120);
  field(1040, 100, 128);
  field(1042, 175, 128);
  label("[msec]", 250, 131, 60);
  label("POSITION", 262, 30);
  field(kPosition, 262, 50, 112);
  button(1033, "RUN", 380, 49, 60, 24);
  label("PULSE", 262, 80);
  field(kPulse, 262, 100, 86);
  button(1032, "+", 351, 99, 24, 24);
  button(1034, "RUN", 380, 99, 60, 24);

  group("Jog Parameter", 10, 165, 440, 75);
  label("JOG SPEED", 20, 185, 100);
  field(1043, 122, 183);
  label("[pps]", 196, 186, 60);
  label("JOG Accel", 20, 212, 100);
  field(1044, 122, 210);
  label("[msec]", 196, 213, 60);
  m_cw = button(1035, "CW", 262, 183, 86, 48);
  m_ccw = button(1036, "CCW", 354, 183, 86, 48);

  group("Origin", 10, 245, 440, 100);
  label("SEARCH", 20, 265, 100);
  field(1045, 122, 263);
  label("[pps]", 196, 266, 60);
  label("SPEED", 20, 292, 100);
  field(1046, 122, 290);
  label("[pps]", 196, 293, 60);
  label("Accel/Decel", 20, 319, 100);
  field(1047, 122, 317);
  label("[msec]", 196, 320, 60);
  label("Method", 262, 263);
  m_method = new QComboBox(this);
  m_method->setObjectName(QStringLiteral("combo1075"));
  m_method->addItems({QStringLiteral("Origin"), QStringLiteral("Z Origin"),
                      QStringLiteral("Limit Origin"), QStringLiteral("Torque Origin"),
                      QStringLiteral("Torque Z Origin")});
  m_method->setGeometry(262, 283, 178, 24);
  connect(m_method, &QComboBox::activated, this, [this] { OnMethodChanged(); });
  button(1041, "ORIGIN", 262, 311, 178, 30);

  group("Status", 10, 350, 440, 130);
  const struct {
    int id;
    const char* name;
    const char* unit;
  } readouts[] = {{1066, "Cmd Pos", "[pulse]"},
                  {1026, "Actual Pos", "[pulse]"},
                  {1029, "Actual Vel", "[pps]"},
                  {1030, "Pos Error", "[pulse]"}};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto& r = readouts[k];
    // Rows are 27 pixels apart, so the four readouts sit at y 372, 399, 426 and 453.
    const int y = 372 + 27 * static_cast<int>(k);
    label(r.name, 20, y + 2, 100);
    QLineEdit* edit = MakeMotionEdit(this, r.id);
    edit->setReadOnly(true);
    edit->setGeometry(122, y, 140, 22);
    // The yellow base marks these read-only status readouts.
    SetBackground(edit, kYellow);
    label(r.unit, 268, y + 3, 70);
    m_readouts[k] = edit;
  }

  group("Motor No.", 460, 8, 150, 75);
  button(1027, "<<", 468, 34, 32, 34);
  m_motorEdit = MakeMotionEdit(this, 1021);
  m_motorEdit->setReadOnly(true);
  m_motorEdit->setAlignment(Qt::AlignCenter);
  m_motorEdit->setFont(SharedDisplayFont());
  m_motorEdit->setGeometry(503, 32, 70, 38);
  button(1028, ">>", 576, 34, 28, 34);

  label("Read Status", 620, 14, 140);
  m_statusEdit = MakeMotionEdit(this, 1077);
  m_statusEdit->setReadOnly(true);
  m_statusEdit->setFont(labelFont);
  m_statusEdit->setGeometry(620, 36, 145, 28);
  SetBackground(m_statusEdit, kOrange);

  QGroupBox* lamps = group("Error && Status", 460, 90, 305, 330);
  // The lamps sit where they must; the group and the window grow until the longest label of
  // the right column ("Motion Constatnt") keeps clear of the group's border in this font.
  int lampsRight = 765;
  const QFontMetrics metrics(labelFont);
  // Labels of bits up to 12 get a fixed width of 118. Labels of later bits get their measured
  // width plus 4, and they push lampsRight out. For example, a lamp at x 700 with a 100-pixel
  // label needs 700 + 16 + 100 + 8 = 824.
  for (int bit = 0; bit < kStatusBitCount; ++bit) {
    if (!HasLamp(bit)) continue;
    const LampPoint at = LampPosition(bit);
    const QString text = QString::fromLatin1(StatusBitLabels[bit]);
    const int width = metrics.horizontalAdvance(text) + 4;
    QLabel* l = label(StatusBitLabels[bit], at.x + 16, at.y - 3, bit <= 12 ? 118 : width);
    l->setObjectName(QStringLiteral("lamp%1").arg(bit));
    if (bit > 12) lampsRight = std::max(lampsRight, at.x + 16 + width + kLampGroupPadding);
  }
  lamps->resize(lampsRight - lamps->x(), lamps->height());
  // The window keeps at least its 775-pixel width and grows with a 10-pixel margin past the lamp
  // group.
  setFixedSize(std::max(775, lampsRight + 10), 490);

  button(1078, "SERVO ON", 460, 426, 100, 27);
  button(1079, "SERVO OFF", 563, 426, 100, 27);
  button(1080, "ALARM RESET", 666, 426, 99, 27);
  button(1084, "STOP", 460, 456, 100, 27);
  button(1085, "E-STOP", 563, 456, 100, 27);
  button(1037, "CLEAR", 666, 456, 99, 27);
  // CAPTURE exists only as a registered, hidden button.
  button(1081, "CAPTURE", 0, 0, 10, 10)->hide();
  // The layer is created last and raised so that it paints over every control. It copies the
  // parent's rectangle, so it has to come after the final setFixedSize to cover a widened window.
  m_pictures = new PictureLayer(this, [this](QPainter& painter) { DrawPictures(painter); });
  m_pictures->raise();

  connect(m_buttons[1033], &QPushButton::clicked, this, &MoveTest::OnRunAbsolute);
  connect(m_buttons[1034], &QPushButton::clicked, this, &MoveTest::OnRunRelative);
  connect(m_buttons[1032], &QPushButton::clicked, this, &MoveTest::OnPlus);
  connect(m_buttons[1037], &QPushButton::clicked, this, &MoveTest::OnClear);
  connect(m_buttons[1041], &QPushButton::clicked, this, &MoveTest::OnOrigin);
  connect(m_buttons[1078], &QPushButton::clicked, this, [this] { OnServo(true); });
  connect(m_buttons[1079], &QPushButton::clicked, this, [this] { OnServo(false); });
  connect(m_buttons[1084], &QPushButton::clicked, this, &MoveTest::OnStop);
  connect(m_buttons[1085], &QPushButton::clicked, this, &MoveTest::OnEmergencyStop);
  connect(m_buttons[1080], &QPushButton::clicked, this, &MoveTest::OnAlarmReset);
  connect(m_buttons[1027], &QPushButton::clicked, this, &MoveTest::OnPrevious);
  connect(m_buttons[1028], &QPushButton::clicked, this, &MoveTest::OnNext);

  // The context menu adds the live plot of this drive; the window's controls stay as they are.
  m_contextMenu = new QMenu(this);
  QAction* livePlot = m_contextMenu->addAction(tr("실시간 그래프(&G)"));
  livePlot->setObjectName(QStringLiteral("cmd32810"));
  // Nothing happens unless the opener set a live-plot callback.
  connect(livePlot, &QAction::triggered, this, [this] {
    if (m_onLivePlot) m_onLivePlot(m_drive);
  });
}

void MoveTest::contextMenuEvent(QContextMenuEvent* event) {
  m_contextMenu->popup(event->globalPos());
}

// Only fields with a parameter number are loaded. An origin method outside 0 to kOriginMethodCount
// - 1 leaves the combo blank (index -1), while m_methodValue keeps the raw value read.
void MoveTest::LoadParameters() {
  for (auto& [id, f] : m_fields)
    if (f.parameter >= 0)
      SetField(id, ReadParameterValue(Session().DriveSettings, m_drive, f.parameter));
  m_methodValue = ReadParameterValue(Session().DriveSettings, m_drive, kOriginMethodParameter);
  if (m_methodValue >= 0 && m_methodValue < kOriginMethodCount) {
    m_method->setCurrentIndex(m_methodValue);
  } else {
    m_method->setCurrentIndex(-1);
  }
}

// The text is replaced only when it differs, so an unchanged value does not touch the edit.
void MoveTest::SetField(int controlId, std::int32_t value) {
  Field& f = m_fields[controlId];
  f.value = value;
  const QString text = QString::number(value);
  if (f.edit->text() != text) f.edit->setText(text);
}

// This is a const lookup: unknown ids give 0 and insert nothing.
std::int32_t MoveTest::FieldValue(int controlId) const {
  const auto found = m_fields.find(controlId);
  return found == m_fields.end() ? 0 : found->second.value;
}

// Walks the fields in ascending control-id order (std::map). Each refused field raises its own
// prompt, so two bad fields produce two prompts. The first refusal does not stop the walk.
bool MoveTest::ReadControls() {
  bool all = true;
  for (auto& [id, f] : m_fields) {
    std::int32_t value = 0;
    if (ParseEditValue(f.edit->text().toStdString(), f.min, f.max, value)) {
      f.value = value;
      continue;
    }
    // Back to the last accepted value before the prompt, so that the focus change of the box
    // finds nothing left to refuse.
    f.edit->setText(QString::number(f.value));
    all = false;
    const Field shown = f;
    // The prompt runs inside m_polling.Held. If the timer ended meanwhile, the method returns at
    // once and leaves m_methodValue untouched.
    m_polling.Held([&] { ShowRangePrompt(this, shown.min, shown.max); });
    if (m_polling.Ended()) return false;
  }
  // A blank combo gives -1, which the origin handlers treat as "send no method".
  m_methodValue = m_method->currentIndex();
  return all;
}

void MoveTest::ShowStatusFields() {
  const AxisStatus& s = m_model.Shown();
  // The order matches m_readouts: command position, actual position, actual velocity, position
  // error.
  const std::int32_t values[] = {s.commandPos, s.actualPos, s.actualVel, s.posError};
  for (std::size_t k = 0; k < m_readouts.size(); ++k) {
    const QString text = QString::number(values[k]);
    if (m_readouts[k]->text() != text) m_readouts[k]->setText(text);
  }
  const QString status = QString::fromStdString(StatusWordText(s.statusWord));
  if (m_statusEdit->text() != status) m_statusEdit->setText(status);
  m_motorEdit->setText(QString::number(m_drive));
}

void MoveTest::SendParameter(int number, std::int32_t value) {
  // A value equal to the stored setting is neither stored nor sent. Otherwise the settings copy is
  // updated first, then the command is logged and issued. Drive and parameter numbers are narrowed
  // to 8 bits.
  if (value == ReadParameterValue(Session().DriveSettings, m_drive, number)) return;
  StoreParameterValue(Session().DriveSettings, m_drive, number, value);
  const auto drive = static_cast<std::uint8_t>(m_drive);
  LogSetParameter(Session().DriveLink(), drive, static_cast<std::uint8_t>(number), value);
  Darvix_SetParameter(Session().DriveLink(), drive, static_cast<std::uint8_t>(number), value);
}

void MoveTest::OnParameterEdited(int controlId) {
  // A refused value is neither stored nor sent.
  if (!ReadControls()) return;
  const Field& f = m_fields[controlId];
  // The field is looked up again after ReadControls, so the value sent is the one just accepted.
  if (f.parameter >= 0) SendParameter(f.parameter, f.value);
}

void MoveTest::OnMethodChanged() {
  if (!ReadControls() || m_methodValue < 0) return;
  SendParameter(kOriginMethodParameter, m_methodValue);
}

// The in-position bit re-enables the motion buttons only when they were disabled, which ends a
// move's lockout. The servo-dependent buttons change only when the servo bit differs from the last
// applied state.
void MoveTest::ApplyStatus() {
  const std::uint32_t status = m_model.Shown().statusWord;
  if ((status >> kStatusBitInPosition & 1u) != 0 && !m_motionIdle) EnableMotion();
  const bool servoOn = (status >> kStatusBitServoOn & 1u) != 0;
  if (servoOn != m_servoButtonsOn) {
    for (int id : kServoButtons) m_buttons[id]->setEnabled(servoOn);
    m_servoButtonsOn = servoOn;
  }
}

void MoveTest::DrawPictures(QPainter& painter) {
  // The profile is drawn at client (100, 50). Each lamp shows m_lampOn when its bit in the shown
  // status word is set.
  painter.drawPixmap(100, 50, m_profile);
  const std::uint32_t status = m_model.Shown().statusWord;
  for (int bit = 0; bit < kStatusBitCount; ++bit) {
    if (!HasLamp(bit)) continue;
    const LampPoint at = LampPosition(bit);
    painter.drawPixmap(at.x, at.y, (status >> bit & 1u) != 0 ? m_lampOn : m_lampOff);
  }
}

void MoveTest::DisableMotion() {
  for (int id : kMotionButtons) m_buttons[id]->setEnabled(false);
  m_motionIdle = false;
}

void MoveTest::EnableMotion() {
  for (int id : kMotionButtons) m_buttons[id]->setEnabled(true);
  // Clearing m_moveRunning here is what tells m_model.Update that the move has finished.
  m_moveRunning = false;
  m_motionIdle = true;
  // The servo-dependent buttons keep following bit 19.
  if (!m_servoButtonsOn)
    for (int id : kServoButtons) m_buttons[id]->setEnabled(false);
}

// The buttons stay locked after the move command until the in-position bit, STOP or E-STOP
// re-enables them. m_moveRunning is passed to m_model on each tick.
void MoveTest::OnRunAbsolute() {
  if (!ReadControls()) return;
  const auto drive = static_cast<std::uint8_t>(m_drive);
  const std::int32_t position = FieldValue(kPosition), speed = FieldValue(kTargetSpeed);
  LogMoveSingleAxisAbsPos(Session().DriveLink(), drive, position, speed);
  Darvix_MoveSingleAxisAbsPos(Session().DriveLink(), drive, position, speed);
  DisableMotion();
  m_moveRunning = true;
}

void MoveTest::OnRunRelative() {
  if (!ReadControls()) return;
  const auto drive = static_cast<std::uint8_t>(m_drive);
  const std::int32_t pulse = FieldValue(kPulse), speed = FieldValue(kTargetSpeed);
  LogMoveSingleAxisIncPos(Session().DriveLink(), drive, pulse, speed);
  Darvix_MoveSingleAxisIncPos(Session().DriveLink(), drive, pulse, speed);
  DisableMotion();
  m_moveRunning = true;
}

void MoveTest::OnPlus() {
  if (!ReadControls()) return;
  // The "+" button flips the sign of the pulse: 1000 becomes -1000, and a second press gives 1000
  // again.
  SetField(kPulse, -FieldValue(kPulse));
}

void MoveTest::OnClear() {
  const auto drive = static_cast<std::uint8_t>(m_drive);
  LogClearPosition(Session().DriveLink(), drive);
  Darvix_ClearPosition(Session().DriveLink(), drive);
}

void MoveTest::OnOrigin() {
  if (!ReadControls()) return;
  // The combo's method is sent before the search starts so that the drive searches with it.
  // SendParameter skips the send when the drive already has this method.
  if (m_methodValue >= 0) SendParameter(kOriginMethodParameter, m_methodValue);
  const auto drive = static_cast<std::uint8_t>(m_drive);
  LogMoveOriginSingleAxis(Session().DriveLink(), drive);
  Darvix_MoveOriginSingleAxis(Session().DriveLink(), drive);
}

void MoveTest::OnServo(bool on) {
  const auto drive = static_cast<std::uint8_t>(m_drive);
  LogServoEnable(Session().DriveLink(), drive, on ? 1 : 0);
  const int result = Darvix_ServoEnable(Session().DriveLink(), drive, on ? 1 : 0);
  // A result of 1 is success; any other value is reported through the held failure box.
  if (result != 1) ReportFailure(result);
}

void MoveTest::OnStop() {
  const auto drive = static_cast<std::uint8_t>(m_drive);
  LogSlowStop(Session().DriveLink(), drive);
  const int result = Darvix_SlowStop(Session().DriveLink(), drive);
  if (result != 1) ReportFailure(result);
  // STOP re-enables the motion buttons even when the stop command failed, unless that failure
  // ended the window.
  if (!m_polling.Ended()) EnableMotion();
}

void MoveTest::OnEmergencyStop() {
  const auto drive = static_cast<std::uint8_t>(m_drive);
  LogQuickStop(Session().DriveLink(), drive);
  const int result = Darvix_QuickStop(Session().DriveLink(), drive);
  if (result != 1) ReportFailure(result);
  if (!m_polling.Ended()) EnableMotion();
}

void MoveTest::OnAlarmReset() {
  const auto drive = static_cast<std::uint8_t>(m_drive);
  LogServoAlarmReset(Session().DriveLink(), drive);
  Darvix_ServoAlarmReset(Session().DriveLink(), drive);
}

void MoveTest::ChooseDrive(int found) {
  // A result of 0 means no other present drive was found. Otherwise the switch waits kSwitchTicks
  // ticks (6 x 50 ms = 300 ms), and a further press restarts the wait with the newer drive.
  if (found == 0) return;
  m_pendingDrive = found;
  m_switchCountdown = kSwitchTicks;
}

void MoveTest::OnPrevious() { ChooseDrive(PreviousPresentDrive(Session().DriveTable, m_drive)); }
void MoveTest::OnNext() { ChooseDrive(NextPresentDrive(Session().DriveTable, m_drive)); }

void MoveTest::OnJogPressed(int direction) {
  // A second press during a jog is ignored, and so is a press while any field holds a refused
  // value.
  if (m_jogRunning || !ReadControls()) return;
  const auto drive = static_cast<std::uint8_t>(m_drive);
  const std::int32_t speed = FieldValue(kJogSpeed);
  LogMoveVelocity(Session().DriveLink(), drive, direction, speed);
  const int result = Darvix_MoveVelocity(Session().DriveLink(), drive,
                                         static_cast<std::uint8_t>(direction), speed);
  if (result == 1) {
    m_jogRunning = true;
    DisableMotion();
    return;
  }
  // Without an answer the drive may still have started: it counts as a jog, so that the
  // failure path stops it (after taking the start's failure text, before the box) and closes.
  m_jogRunning = true;
  m_polling.Fail(Session().DriveLink(), result);
}

void MoveTest::OnJogReleased() {
  if (!m_jogRunning) return;
  const auto drive = static_cast<std::uint8_t>(m_drive);
  LogSlowStop(Session().DriveLink(), drive);
  Darvix_SlowStop(Session().DriveLink(), drive);
  // The buttons unlock only after the slow stop has been sent.
  EnableMotion();
  m_jogRunning = false;
}

// Never consumes an event (it always returns false), so the buttons still receive their clicks.
// Once the timer has ended, the filter does nothing.
bool MoveTest::eventFilter(QObject* watched, QEvent* event) {
  if (m_polling.Ended()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      // Only an enabled CW or CCW button starts a jog, so a press during a move or with the servo
      // off is ignored.
      if (watched == m_cw && m_cw->isEnabled()) OnJogPressed(1);
      if (watched == m_ccw && m_ccw->isEnabled()) OnJogPressed(0);
      break;
    }
    case QEvent::MouseButtonRelease:
      // Wherever the release lands, even outside this window, the jog ends with it.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_jogRunning)
        OnJogReleased();
      break;
    case QEvent::WindowDeactivate:
      // A release that happens while another window has the mouse never reaches us.
      if (watched == this && m_jogRunning) OnJogReleased();
      break;
    default:
      break;
  }
  return false;
}

bool MoveTest::TimerActive() const { return m_polling.Active(); }
int MoveTest::TimerPeriod() const { return m_polling.Period(); }

void MoveTest::ReportFailure(int result) {
  // Runs inside Held, the same way as the range prompt.
  m_polling.Held([result] { ReportDriveFailure(Session().DriveLink(), result); });
}

// Unlike OnJogReleased, this leaves the buttons disabled, because the window is going away.
void MoveTest::StopJog() {
  if (!m_jogRunning) return;
  const auto drive = static_cast<std::uint8_t>(m_drive);
  LogSlowStop(Session().DriveLink(), drive);
  Darvix_SlowStop(Session().DriveLink(), drive);
  m_jogRunning = false;
}

// The timer is held for the whole switch, including the parameter read. The displays are refreshed
// first so that the old drive's values show while the read runs.
void MoveTest::SwitchDrive() {
  ShowStatusFields();
  m_pictures->update();
  const PollingTimer::Hold hold(m_polling, PollingTimer::Hold::Then::Run);
  const int previous = m_drive;
  m_drive = m_pendingDrive;
  Session().TestDrive = Session().ReadDrive = Session().CurDrive = m_drive;
  // Only a result of 1 counts as a completed read; any other result keeps the previous drive.
  if (ParaRead::Run(this, m_drive) != 1) {
    // The new drive's fields would show values that were never read: the window stays on the
    // drive it had (a failed read has shown its message, a cancelled one needs none).
    m_drive = Session().TestDrive = Session().CurDrive = previous;
    m_switchCountdown = -1;
    ShowStatusFields();
    return;
  }
  LoadParameters();
  SetField(kPosition, kInitialPosition);
  SetField(kPulse, kInitialPulse);
  ShowStatusFields();
  // The countdown returns to -1 on both paths, so the switch does not repeat on later ticks.
  m_switchCountdown = -1;
  if (m_onDriveSwitched) m_onDriveSwitched(m_drive);
}

void MoveTest::OnTimer() {
  if (m_polling.Ended()) return;
  // -1 means no switch is pending. After kSwitchTicks = 6, the switch runs on the sixth tick after
  // the last arrow press.
  if (m_switchCountdown != -1 && --m_switchCountdown == 0) SwitchDrive();

  AxisStatus reading;
  const int result = PollAxisStatus(Session().DriveLink(), Session().DriveTable,
                                    static_cast<std::uint8_t>(m_drive), reading);
  if (result != 1) {
    // A held jog is stopped before the box, so that it does not run on while the box waits.
    m_polling.Fail(Session().DriveLink(), result);
    return;
  }
  // The move flag lets the model decide what changed, and the result drives the refreshes below.
  const StatusChange change = m_model.Update(reading, m_moveRunning);

  MoveSpeeds speeds{FieldValue(kJogSpeed), FieldValue(kTargetSpeed), FieldValue(kStartSpeed)};
  // A positive result means at least one speed was clamped. Only the fields whose values actually
  // changed are updated and sent.
  if (ClampMoveSpeeds(speeds) > 0) {
    // A clamped value is shown and sent like an edit of its field.
    const std::pair<int, std::int32_t> clamped[] = {
        {kJogSpeed, speeds.jogSpeed}, {kTargetSpeed, speeds.targetSpeed},
        {kStartSpeed, speeds.startSpeed}};
    for (auto [id, value] : clamped) {
      if (FieldValue(id) == value) continue;
      SetField(id, value);
      SendParameter(m_fields[id].parameter, value);
    }
  }
  if (change.Any()) ShowStatusFields();
  if (change.repaint) {
    ApplyStatus();
    m_pictures->update();
  }

  // The alarm comes from the session's drive table entry for this drive, which is checked on each
  // successful poll.
  const int alarm = Session().DriveTable[m_drive].alarm;
  if (!MoveTestIgnoresAlarm(alarm)) {
    // The report (ShowDriveAlarm) always ends the window, with a held jog stopped first.
    m_polling.Fail([this] {
      Session().CurDrive = m_drive;
      ShowDriveAlarm();
    });
  }
}

void MoveTest::Gone() {
  // Calling this again does nothing, because the first call ends the timer. deleteLater defers
  // deletion until control returns to the event loop.
  if (m_polling.Ended()) return;
  m_polling.End();
  hide();
  if (m_onGone) m_onGone();
  deleteLater();
}

void MoveTest::closeEvent(QCloseEvent* event) {
  // The close is accepted here; Gone then hides the window and schedules its deletion.
  event->accept();
  Gone();
}

}  // namespace velmora
