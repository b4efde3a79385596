/*
 * The two-drive linear interpolation test dialog. Two axis panels map edit-field control ids to
 * drive parameters; the fields are loaded from the session's drive settings, and edited values are
 * sent to the drive. A 50 ms polling timer reads one axis's status per tick, alternating through
 * the session's LinearPollToggle, and shows the actual positions. Picking another axis-2 drive
 * arms a countdown, and when it ends Reload reads both drives' parameters. START, STOP and the
 * axis-2 edits are only enabled once a reload leaves axis 2 on a drive other than axis 1.
 */
#include "gui/motion/LinearTest.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/motion/LinearMove.h"
#include "core/motion/MotionEdits.h"
#include "core/motion/StatusPoll.h"
#include "core/params/DriveSettings.h"
#include "gui/app/AppSession.h"
#include "gui/common/DisplayFont.h"
#include "gui/common/DriveErrorBox.h"
#include "gui/common/ReportList.h"
#include "gui/common/WindowLanguage.h"
#include "gui/motion/MotionWidgets.h"
#include "gui/params/ParaRead.h"

namespace velmora {

namespace {
// Enabled only once a second drive is chosen and read.
constexpr int kAxis2Controls[] = {1163, 1164, 1165, 1166};
// The four motion edits of each axis, which OnStart reads through FieldValue; axis 2's ids are the
// same ones listed in kAxis2Controls.
constexpr int kPulse1 = 1156, kSpeed1 = 1157, kAccel1 = 1158, kDecel1 = 1159;
constexpr int kPulse2 = 1163, kSpeed2 = 1164, kAccel2 = 1165, kDecel2 = 1166;
}  // namespace

LinearTest::LinearTest(QWidget* parent)
    : KeyGuardDialog(parent),
      m_polling(this, kTimerPeriodMs, [this] { OnTimer(); }, Qt::PreciseTimer) {
  setObjectName(QStringLiteral("linearTest"));
  setWindowTitle(tr("직선보간테스트"));
  BuildControls();
  // Axis 1 comes from the session's TestDrive through UsableTestDrive and is not reassigned later.
  // Axis 2 starts on the same drive, and m_readAxis2 records that drive as the one whose values
  // are about to be loaded.
  m_axis1 = UsableTestDrive(Session().TestDrive);
  Session().TestDrive2 = m_readAxis2 = m_axis1;
  m_motor1->setText(QString::number(m_axis1));
  m_motor2->setText(QString::number(Session().TestDrive2));
  LoadParameters();
  // Whatever LoadParameters put in the move-pulse fields, both start at 0.
  SetField(kPulse1, 0);
  SetField(kPulse2, 0);
  ShowPositions();
  // The polling timer is given reject() as its way to close the dialog, and this is set before the
  // timer starts.
  m_polling.SetClose([this] { reject(); });
  m_polling.Start();
  // While both axes are the same drive, starting a move and the axis-2 edits stay disabled; only
  // Reload enables them.
  for (int id : {1129, 1128}) m_buttons[id]->setEnabled(false);
  for (int id : kAxis2Controls) m_fields[id].edit->setEnabled(false);
}

LinearTest::~LinearTest() = default;

void LinearTest::BuildControls() {
  setFixedSize(520, 330);
  const auto label = [&](const char* text, int x, int y, int w = 90) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setGeometry(x, y, w, 20);
    return l;
  };
  const auto button = [&](int id, const char* text, int x, int y, int w, int h) {
    QPushButton* b = MakeButton(this, id, text);
    b->setGeometry(x, y, w, h);
    m_buttons[id] = b;
    return b;
  };
  // Builds one MOTOR n panel: "<<" and ">>" around a read-only drive number, a read-only
  // current-position field, and four edits. Each edit is registered in m_fields under its control
  // id with its axis, parameter and range. The drive-number edit is returned.
  const auto axis = [&](int n, int x, const MotionEdit (&edits)[4], int currentId, int numberId,
                        int previousId, int nextId) {
    auto* box = new QGroupBox(QStringLiteral("MOTOR %1").arg(n), this);
    box->setGeometry(x, 8, 240, 240);
    // The group box is created after nothing but is a sibling of the controls placed over it, so
    // it is lowered behind them.
    box->lower();
    button(previousId, "<<", x + 12, 36, 40, 36);
    QLineEdit* number = MakeMotionEdit(this, numberId);
    number->setReadOnly(true);
    number->setAlignment(Qt::AlignCenter);
    number->setFont(SharedDisplayFont());
    number->setGeometry(x + 58, 32, 124, 44);
    button(nextId, ">>", x + 188, 36, 40, 36);
    label("Current Pos", x + 12, 92);
    QLineEdit* current = MakeMotionEdit(this, currentId);
    current->setReadOnly(true);
    current->setGeometry(x + 110, 90, 118, 24);
    // Axis n writes m_current[n - 1], so axis 1 is index 0, matching m_position and the poll
    // toggle in OnTimer.
    m_current[static_cast<std::size_t>(n - 1)] = current;
    const char* names[] = {"Move Pulse", "SPEED", "Accel Time", "Decel Time"};
    for (int k = 0; k < 4; ++k) {
      const MotionEdit& e = edits[k];
      label(names[k], x + 12, 126 + 28 * k);
      Field f;
      f.edit = MakeMotionEdit(this, e.controlId);
      f.edit->setGeometry(x + 110, 124 + 28 * k, 118, 24);
      f.axis = n;
      f.parameter = e.parameter;
      f.min = e.min;
      f.max = e.max;
      m_fields[e.controlId] = f;
      const int id = e.controlId;
      // Each edit captures its own id, so finishing an edit reaches OnFieldEdited with that
      // field's control id.
      connect(f.edit, &QLineEdit::editingFinished, this, [this, id] { OnFieldEdited(id); });
    }
    return number;
  };
  m_motor1 = axis(1, 10, kLinearAxis1Edits, 1154, 1202, 1200, 1201);
  m_motor2 = axis(2, 270, kLinearAxis2Edits, 1155, 1160, 1161, 1162);

  button(1129, "START", 10, 262, 94, 56);
  button(1128, "STOP", 112, 262, 94, 56);
  button(1199, "SERVO ON", 214, 262, 94, 56);
  button(1130, "SERVO OFF", 316, 262, 94, 56);
  button(1131, "CLOSE", 418, 262, 92, 56);
  connect(m_buttons[1129], &QPushButton::clicked, this, &LinearTest::OnStart);
  connect(m_buttons[1128], &QPushButton::clicked, this, &LinearTest::OnStop);
  connect(m_buttons[1199], &QPushButton::clicked, this, [this] { OnServo(true); });
  connect(m_buttons[1130], &QPushButton::clicked, this, [this] { OnServo(false); });
  connect(m_buttons[1161], &QPushButton::clicked, this, &LinearTest::OnPrevious2);
  connect(m_buttons[1162], &QPushButton::clicked, this, &LinearTest::OnNext2);
  connect(m_buttons[1131], &QPushButton::clicked, this, &QDialog::accept);
}

// Each field with a parameter takes that parameter from the session's drive settings, for axis 1's
// drive or the current TestDrive2; fields with parameter < 0 keep their value.
void LinearTest::LoadParameters() {
  for (auto& [id, f] : m_fields) {
    if (f.parameter < 0) continue;
    SetField(id, ReadParameterValue(Session().DriveSettings,
                                    f.axis == 1 ? m_axis1 : Session().TestDrive2, f.parameter));
  }
}

void LinearTest::SetField(int controlId, std::int32_t value) {
  Field& f = m_fields[controlId];
  f.value = value;
  const QString text = QString::number(value);
  // The text is rewritten only when it differs, so an edit already showing the value is left
  // alone.
  if (f.edit->text() != text) f.edit->setText(text);
}

// Uses find so an unknown id gives 0 instead of inserting an empty Field.
std::int32_t LinearTest::FieldValue(int controlId) const {
  const auto found = m_fields.find(controlId);
  return found == m_fields.end() ? 0 : found->second.value;
}

// Every field is parsed, not only the edited one. Text that ParseEditValue refuses for the field's
// min and max is replaced by the last stored value, and the range is shown for that field. The
// result is false if any field was refused.
bool LinearTest::ReadControls() {
  bool all = true;
  for (auto& [id, f] : m_fields) {
    std::int32_t value = 0;
    if (ParseEditValue(f.edit->text().toStdString(), f.min, f.max, value)) {
      f.value = value;
      continue;
    }
    f.edit->setText(QString::number(f.value));
    all = false;
    // The range is copied to locals before it is shown through m_polling.Held, as every message in
    // this dialog is.
    const std::int32_t min = f.min, max = f.max;
    m_polling.Held([&] { ShowRangePrompt(this, min, max); });
  }
  return all;
}

void LinearTest::ShowPositions() {
  for (std::size_t k = 0; k < 2; ++k) {
    const QString text = QString::number(m_position[k]);
    if (m_current[k]->text() != text) m_current[k]->setText(text);
  }
  // Axis 2's drive number is refreshed here too, since ChooseAxis2 and Reload change TestDrive2
  // and then call this.
  m_motor2->setText(QString::number(Session().TestDrive2));
}

void LinearTest::OnFieldEdited(int controlId) {
  // A refused value is neither stored nor sent.
  if (!ReadControls()) return;
  const Field& f = m_fields[controlId];
  // Fields without a parameter, such as the move pulses if they have none, are only kept locally
  // for OnStart.
  if (f.parameter < 0) return;
  const int drive = f.axis == 1 ? m_axis1 : Session().TestDrive2;
  // A value equal to what the settings already hold is not stored, logged or sent again.
  if (f.value == ReadParameterValue(Session().DriveSettings, drive, f.parameter)) return;
  StoreParameterValue(Session().DriveSettings, drive, f.parameter, f.value);
  const auto id = static_cast<std::uint8_t>(drive);
  // The change is logged and then sent, with drive id and parameter narrowed to the uint8_t the
  // link calls take. For example, speed 1200 on drive 3 goes out as id 3 with that parameter
  // number.
  LogSetParameter(Session().DriveLink(), id, static_cast<std::uint8_t>(f.parameter), f.value);
  Darvix_SetParameter(Session().DriveLink(), id, static_cast<std::uint8_t>(f.parameter), f.value);
}

void LinearTest::ReportFailure(int result) {
  m_polling.Held([result] { ReportDriveFailure(Session().DriveLink(), result); });
}

void LinearTest::OnStart() {
  // Any refused field cancels the start before anything is sent.
  if (!ReadControls()) return;
  const auto axis = [&](int drive, int pulse, int speed, int accel, int decel) {
    LinearAxis a;
    a.drive = static_cast<std::uint8_t>(drive);
    a.pulse = FieldValue(pulse);
    a.speed = FieldValue(speed);
    // Accel and decel times are passed as unsigned values; negative field values would wrap if the
    // ranges allowed them.
    a.accelTime = static_cast<std::uint32_t>(FieldValue(accel));
    a.decelTime = static_cast<std::uint32_t>(FieldValue(decel));
    return a;
  };
  const LinearStartOutcome outcome =
      StartLinearPair(Session().DriveLink(), axis(m_axis1, kPulse1, kSpeed1, kAccel1, kDecel1),
                      axis(Session().TestDrive2, kPulse2, kSpeed2, kAccel2, kDecel2), UiLanguage());
  // The text was taken before the stops that follow a failed start.
  if (outcome.result != 1)
    m_polling.Held([&] { ShowDriveFailureText(outcome.failureText); });
}

void LinearTest::OnStop() {
  // Both axes get a stop; when axis 2 is still axis 1's drive, that drive is stopped twice.
  Darvix_StopLinearMove(Session().DriveLink(), static_cast<std::uint8_t>(m_axis1));
  Darvix_StopLinearMove(Session().DriveLink(), static_cast<std::uint8_t>(Session().TestDrive2));
}

void LinearTest::OnServo(bool on) {
  const std::uint8_t state = on ? 1 : 0;
  auto drive = static_cast<std::uint8_t>(m_axis1);
  LogServoEnable(Session().DriveLink(), drive, state);
  int result = Darvix_ServoEnable(Session().DriveLink(), drive, state);
  // Axis 2 is switched only after axis 1 answered 1, and only if it is a different drive. The
  // first result other than 1 is reported once.
  if (result == 1 && Session().TestDrive2 != m_axis1) {
    drive = static_cast<std::uint8_t>(Session().TestDrive2);
    LogServoEnable(Session().DriveLink(), drive, state);
    result = Darvix_ServoEnable(Session().DriveLink(), drive, state);
  }
  if (result != 1) ReportFailure(result);
}

void LinearTest::ChooseAxis2(int found) {
  // A search result of 0 means no other drive was found, and axis 2 stays where it is.
  if (found == 0) return;
  Session().TestDrive2 = found;
  ShowPositions();
  // Each choice re-arms the countdown to kReloadTicks, 6 ticks × 50 ms = 300 ms. Clicking ">>"
  // three times within that time leads to one parameter read, for the last drive.
  m_reloadCountdown = kReloadTicks;
}

void LinearTest::OnPrevious2() {
  // The search skips axis 1's drive, so these buttons never put axis 2 on it.
  ChooseAxis2(PreviousPresentDriveExcept(Session().DriveTable, Session().TestDrive2, m_axis1));
}
void LinearTest::OnNext2() {
  ChooseAxis2(NextPresentDriveExcept(Session().DriveTable, Session().TestDrive2, m_axis1));
}

void LinearTest::Reload() {
  // The polling timer is held for the whole read, so no status poll runs between the two parameter
  // reads.
  const PollingTimer::Hold hold(m_polling, PollingTimer::Hold::Then::Run);
  // ReadDrive is set to each drive before its read; axis 2 is read only after axis 1's read
  // returned 1.
  Session().ReadDrive = m_axis1;
  bool read = ParaRead::Run(this, m_axis1) == 1;
  if (read) {
    Session().ReadDrive = Session().TestDrive2;
    read = ParaRead::Run(this, Session().TestDrive2) == 1;
  }
  // A read that failed or was cut short leaves values never read: axis 2 goes back to the
  // drive it had, whose values were read (a failed read has shown its message).
  if (!read) Session().TestDrive2 = m_readAxis2;
  // From here on, axis 2's drive is the one whose values are complete, whether it is the new one
  // or the one restored above.
  m_readAxis2 = Session().TestDrive2;
  LoadParameters();
  ShowPositions();
  if (Session().TestDrive2 != m_axis1) {
    for (int id : {1129, 1128}) m_buttons[id]->setEnabled(true);
    for (int id : kAxis2Controls) m_fields[id].edit->setEnabled(true);
  }
  // Disarms the countdown so OnTimer does not call Reload again.
  m_reloadCountdown = -1;
}

void LinearTest::OnTimer() {
  if (m_polling.Ended()) return;
  // The countdown is decremented only while armed. Armed at 6, it reaches 0 on the sixth tick, and
  // Reload runs before that tick's poll.
  if (m_reloadCountdown != -1 && --m_reloadCountdown == 0) Reload();
  const int toggle = Session().LinearPollToggle;
  // Toggle 1 reads axis 2 and anything else reads axis 1. The toggle is flipped only after a
  // successful read, so a failed poll leaves it as it was.
  const int drive = toggle == 1 ? Session().TestDrive2 : m_axis1;
  AxisStatus reading;
  const int result = PollAxisStatus(Session().DriveLink(), Session().DriveTable,
                                    static_cast<std::uint8_t>(drive), reading);
  if (result != 1) {
    m_polling.Fail(Session().DriveLink(), result);
    return;
  }
  const std::size_t k = toggle == 1 ? 1 : 0;
  Session().LinearPollToggle = toggle == 1 ? 0 : 1;
  // Only a changed position rewrites the fields.
  if (m_position[k] != reading.actualPos) {
    m_position[k] = reading.actualPos;
    ShowPositions();
  }
}

void LinearTest::done(int result) {
  // Ends the polling before the dialog closes, so a later tick returns at OnTimer's Ended check.
  m_polling.End();
  KeyGuardDialog::done(result);
}

bool LinearTest::TimerActive() const { return m_polling.Active(); }
int LinearTest::TimerPeriod() const { return m_polling.Period(); }

}  // namespace velmora
