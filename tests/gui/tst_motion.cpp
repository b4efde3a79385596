// The moving test window and the two-axis test against the in-process simulator on its manual
// clock: opening, the lamps, RUN and the buttons that wait for "Inposition", servo-dependent
// buttons, press-and-hold jog, drive switching, alarms, failed polls, range checks, and the
// view's commands 32782 and 32800.

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include "gui/app/AppSession.h"
#include "core/drive/DriveOps.h"
#include "core/link/DriveError.h"
#include "core/motion/LinearMove.h"
#include "core/motion/StatusBits.h"
#include "core/params/DriveSettings.h"
#include "gui/app/CVelmoraView.h"
#include "gui/common/Prompts.h"
#include "gui/motion/LinearTest.h"
#include "gui/motion/MoveTest.h"
#include "gui/params/ParaRead.h"
#include "gui/table/SeqSet.h"
#include "tests/gui/ParamsTestSupport.h"

using namespace velmora;

namespace {

// Drives the moving-test window, the two-axis dialog and the view's openers against an in-process
// simulated bus whose clock advances only when a test calls AdvanceClock, so every poll and every
// motion step happens at a point the test chooses. Each test starts from init, which connects
// drives 1, 3 and 7, loads their parameter defaults and empties the request log; cleanup closes
// the link and restores the wait unit. Tests call OnTimer directly in place of the window's 50 ms
// timer, then check the requests the simulator recorded, decoding their little-endian payloads
// with S32. Prompts are captured by PromptRecorder rather than shown.
constexpr int kSetParameter = 32, kMoveInc = 50, kMoveAbs = 49, kJog = 51, kSlowStop = 66,
              kAlarmReset = 3, kGetParameter = 16, kSetLinear = 147, kStartLinear = 151;

// Opens the session's link to a fresh simulator holding the given drive ids and returns the bus
// that owns it, or nullptr when the simulator cannot start or Open does not return 1; stores are
// reset first so no earlier test's parameters survive.
std::unique_ptr<sim::SimBus> ConnectManualBus(std::vector<int> ids) {
  ResetAllStores();
  sim::SimOptions options = test::BusOptions(ids);
  // With the manual clock nothing moves until AdvanceClock, which is what lets the tests look at a
  // move halfway through.
  options.manualClock = true;
  auto bus = std::make_unique<sim::SimBus>(options);
  if (!bus->Start() || Session().DriveLink().Open(bus->SlavePath(), 115200) != 1) return nullptr;
  // Every listed drive is given type 1 and the session is marked connected, as the windows check
  // both before talking to a drive.
  for (int id : ids) Session().DriveTable[id].driveType = 1;
  Session().Connected = 1;
  return bus;
}

template <typename T>
T* Child(QWidget& window, const QString& name) {
  return window.findChild<T*>(name);
}
// Widgets are found by object name, "button" or "edit" followed by the numeric control id, so a
// renamed control makes these return null and the test dereference fails at once.
QPushButton* Button(QWidget& w, int id) { return Child<QPushButton>(w, QStringLiteral("button%1").arg(id)); }
QLineEdit* Edit(QWidget& w, int id) { return Child<QLineEdit>(w, QStringLiteral("edit%1").arg(id)); }

// Types a value into a field and leaves it, as the user does.
void Enter(QWidget& w, int id, const QString& text) {
  QLineEdit* edit = Edit(w, id);
  edit->setText(text);
  // setText alone does not emit editingFinished, and the window's field handlers run on that
  // signal, so it is emitted by hand to stand in for the user leaving the field.
  emit edit->editingFinished();
}

// Keeps, in the order recorded, only the requests of one command addressed to one drive, so counts
// and indexes below refer to that drive alone.
std::vector<sim::SimRequest> To(const sim::SimBus& bus, int command, int drive) {
  std::vector<sim::SimRequest> found;
  for (const sim::SimRequest& r : test::RequestsOf(bus, command))
    if (r.driveId == drive) found.push_back(r);
  return found;
}

// Reads four payload bytes from offset at as a little-endian signed 32-bit value; bytes E8 03 00
// 00 give 1000, and 60 F0 FF FF give -4000 through the final cast. The top byte is widened to
// unsigned before the 24-bit shift so a byte of 0x80 or more does not shift into the sign bit of
// an int.
std::int32_t S32(const std::vector<std::uint8_t>& p, std::size_t at) {
  return static_cast<std::int32_t>(p[at] | p[at + 1] << 8 | p[at + 2] << 16 |
                                   static_cast<std::uint32_t>(p[at + 3]) << 24);
}

// The buttons the tests expect to go dark while a move runs and to come back once the status word
// shows bit 18.
constexpr int kMotionButtons[] = {1033, 1034, 1035, 1036, 1078, 1079, 1027, 1028, 1041, 1080, 1037};
// The subset that also depends on servo state; the others in kMotionButtons stay enabled with the
// servo off.
constexpr int kServoButtons[] = {1033, 1034, 1035, 1036, 1041};

}  // namespace

class MotionTest : public QObject {
  Q_OBJECT

 private slots:
  // Parameters 1 and 6 of drive 3 are set to 20000 and 5000 so the speed and jog fields, and the
  // speeds in sent moves and jogs, show these values; TestDrive 3 makes drive 3 the window's
  // drive.
  void init() {
    m_bus = ConnectManualBus({1, 3, 7});
    QVERIFY(m_bus);
    for (int id : {1, 3, 7}) ApplyParameterDefaults(Session().DriveSettings, id);
    StoreParameterValue(Session().DriveSettings, 3, 1, 20000);  // Target PPS
    StoreParameterValue(Session().DriveSettings, 3, 6, 5000);   // JOG SPEED
    Session().TestDrive = 3;
    // Clearing here drops the connection's own traffic, so request counts in each test cover only
    // what the test caused.
    m_bus->ClearRequests();
  }
  void cleanup() {
    // The link is closed while the bus still exists, since the link's port belongs to the bus.
    Session().DriveLink().Close();
    m_bus.reset();
    // Several tests shorten the wait unit to 0.05 ms so a dropped reply times out at once; this
    // puts the normal 2.0 back for the next test.
    Session().DriveLink().SetWaitUnitMilliseconds(2.0);
  }

  void openingShowsTheStartValuesAndOnlyTheErrorLamp() {
    PromptRecorder prompts;
    MoveTest window;
    window.show();
    QCOMPARE(window.DriveId(), 3);
    QCOMPARE(Session().CurDrive, 3);
    QCOMPARE(Edit(window, 1067)->text(), QStringLiteral("10000"));
    QCOMPARE(Edit(window, 1022)->text(), QStringLiteral("1000"));
    QCOMPARE(Edit(window, 1038)->text(), QStringLiteral("20000"));
    QCOMPARE(Edit(window, 1043)->text(), QStringLiteral("5000"));
    // The status field shows only bit 0 set, which is why only lamp 0 is expected red below.
    QCOMPARE(Edit(window, 1077)->text(), QStringLiteral("0x00000001"));
    QCOMPARE(Edit(window, 1021)->text(), QStringLiteral("3"));
    QVERIFY(window.TimerActive());
    QCOMPARE(window.TimerPeriod(), 50);

    // Each lamp is judged by the pixel 6 pixels in from its position, counted red when its red
    // channel is above 200 and green below 60.
    const QImage shot = window.grab().toImage();
    for (int bit = 0; bit < 32; ++bit) {
      if (!HasLamp(bit)) continue;
      const LampPoint at = LampPosition(bit);
      const QColor centre = shot.pixelColor(at.x + 6, at.y + 6);
      const bool red = centre.red() > 200 && centre.green() < 60;
      QVERIFY2(red == (bit == 0), qPrintable(QStringLiteral("lamp %1").arg(bit)));
    }
    QVERIFY(prompts.Messages().empty());
  }

  // Every lamp label, "Motion Constatnt" the longest, ends clear of its group's border.
  void lampLabelsKeepClearOfTheirGroup() {
    MoveTest window;
    window.show();
    QGroupBox* group = nullptr;
    for (QGroupBox* box : window.findChildren<QGroupBox*>())
      if (box->title() == QStringLiteral("Error && Status")) group = box;
    QVERIFY(group);
    for (int bit = 0; bit < 32; ++bit) {
      if (!HasLamp(bit)) continue;
      auto* label = Child<QLabel>(window, QStringLiteral("lamp%1").arg(bit));
      QVERIFY(label);
      const int textRight = label->x() + label->fontMetrics().horizontalAdvance(label->text());
      // A 4-pixel margin is required between the end of each label's text and the group's right
      // edge.
      QVERIFY2(textRight + 4 <= group->geometry().right(), qPrintable(label->text()));
      QVERIFY(group->geometry().right() < window.width());
    }
  }

  void runKeepsTheButtonsDisabledUntilInPosition() {
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    MoveTest window;
    // The first poll reads the servo as on, which is what enables the motion buttons.
    window.OnTimer();
    for (int id : kMotionButtons) QVERIFY(Button(window, id)->isEnabled());

    QTest::mouseClick(Button(window, 1034), Qt::LeftButton);
    const auto moves = To(*m_bus, kMoveInc, 3);
    QCOMPARE(moves.size(), std::size_t{1});
    // The incremental move carries the distance field's 1000 at offset 0 and the speed 20000 at
    // offset 4.
    QCOMPARE(S32(moves[0].payload, 0), 1000);
    QCOMPARE(S32(moves[0].payload, 4), 20000);
    for (int id : kMotionButtons) QVERIFY(!Button(window, id)->isEnabled());

    // At 20000 pps a 1000-pulse move needs at least 50 ms, so after 20 ms it has not ended and bit
    // 18 is still clear.
    m_bus->AdvanceClock(20);
    window.OnTimer();
    QVERIFY((window.StatusWord() >> 18 & 1u) == 0);
    for (int id : kMotionButtons) QVERIFY(!Button(window, id)->isEnabled());

    m_bus->AdvanceClock(2000);
    window.OnTimer();
    QVERIFY((window.StatusWord() >> 18 & 1u) != 0);
    for (int id : kMotionButtons) QVERIFY(Button(window, id)->isEnabled());
    QVERIFY(!window.MoveRunning());
    // After the move the position field reads back 1000, the distance just travelled from zero.
    QCOMPARE(Edit(window, 1026)->text(), QStringLiteral("1000"));
  }

  void servoOffDisablesTheMotionStartsAtTheNextRepaint() {
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    MoveTest window;
    window.OnTimer();
    for (int id : kServoButtons) QVERIFY(Button(window, id)->isEnabled());
    QTest::mouseClick(Button(window, 1079), Qt::LeftButton);
    // The servo-off click by itself changes no button; only the next poll, which reads the servo
    // state back, disables the servo buttons.
    QVERIFY(Button(window, 1033)->isEnabled());  // not before the drive says so
    window.OnTimer();
    for (int id : kServoButtons) QVERIFY(!Button(window, id)->isEnabled());
    for (int id : {1078, 1079, 1080, 1037, 1027, 1028}) QVERIFY(Button(window, id)->isEnabled());
    QTest::mouseClick(Button(window, 1078), Qt::LeftButton);
    window.OnTimer();
    for (int id : kServoButtons) QVERIFY(Button(window, id)->isEnabled());
  }

  void jogStopsOnAReleaseOutsideItsButton() {
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    MoveTest window;
    window.show();
    window.OnTimer();
    // Holding the button starts one jog request: direction byte 1 and the jog speed 5000 from
    // parameter 6 at offset 1.
    QTest::mousePress(Button(window, 1035), Qt::LeftButton);
    QVERIFY(window.JogRunning());
    const auto jogs = To(*m_bus, kJog, 3);
    QCOMPARE(jogs.size(), std::size_t{1});
    QCOMPARE(int(jogs[0].payload[0]), 1);
    QCOMPARE(S32(jogs[0].payload, 1), 5000);
    m_bus->AdvanceClock(200);
    QVERIFY(m_bus->Drive(3)->velocity > 0);

    // The release lands on another widget, yet the jog still ends with exactly one slow stop.
    QTest::mouseRelease(Edit(window, 1077), Qt::LeftButton);
    QVERIFY(!window.JogRunning());
    QCOMPARE(To(*m_bus, kSlowStop, 3).size(), std::size_t{1});
    m_bus->AdvanceClock(1000);
    QCOMPARE(m_bus->Drive(3)->velocity, 0);
    for (int id : {1078, 1079, 1027, 1028, 1080, 1037}) QVERIFY(Button(window, id)->isEnabled());
  }

  void closingDuringAJogStopsIt() {
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    // Held through a QPointer because the window is expected to destroy itself after closing,
    // which the final QTRY_VERIFY waits for.
    QPointer<MoveTest> window = new MoveTest;
    window->show();
    window->OnTimer();
    QTest::mousePress(Button(*window, 1036), Qt::LeftButton);
    QVERIFY(window->JogRunning());
    window->close();
    QCOMPARE(To(*m_bus, kSlowStop, 3).size(), std::size_t{1});
    m_bus->AdvanceClock(1000);
    QCOMPARE(m_bus->Drive(3)->velocity, 0);
    QTRY_VERIFY(window.isNull());
  }

  // A poll failure or an alarm under a held jog: the jog is stopped before the box, which still
  // reports the poll's own failure.
  void endingUnderAHeldJogStopsItFirst_data() {
    QTest::addColumn<bool>("alarm");
    QTest::newRow("failed poll") << false;
    QTest::newRow("alarm") << true;
  }
  void endingUnderAHeldJogStopsItFirst() {
    QFETCH(bool, alarm);
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    PromptRecorder prompts;
    QPointer<MoveTest> window = new MoveTest;
    window->show();
    window->OnTimer();
    QTest::mousePress(Button(*window, 1036), Qt::LeftButton);
    QVERIFY(window->JogRunning());
    // Cleared after the jog started, so the first two logged requests are this tick's poll and the
    // stop that follows it.
    m_bus->ClearRequests();
    if (alarm) {
      QVERIFY(m_bus->RaiseAlarm(3, 2));
    } else {
      // A 0.05 ms wait unit with the next reply dropped makes the poll fail at once instead of
      // after a long timeout.
      Session().DriveLink().SetWaitUnitMilliseconds(0.05);
      m_bus->DropNext(1);
    }
    window->OnTimer();
    // With short waits the stop may have given up before the simulator read it.
    QTRY_VERIFY(To(*m_bus, kSlowStop, 3).size() == 1);
    const auto requests = m_bus->Requests();
    // Command 25 is the poll; the slow stop comes right after it, before the prompt is shown.
    QCOMPARE(int(requests[0].command), 25);
    QCOMPARE(int(requests[1].command), kSlowStop);
    QCOMPARE(prompts.Messages().size(), std::size_t{1});
    QVERIFY(prompts.Texts()[0].startsWith(alarm ? QStringLiteral("Error No.2")
                                                : QStringLiteral("통신 에러입니다.")));
    m_bus->AdvanceClock(1000);
    QCOMPARE(m_bus->Drive(3)->velocity, 0);
    QTRY_VERIFY(window.isNull());
  }

  void speedsAboveTheirLimitAreClampedAndSent() {
    // Parameter 1 is stored at 600000 and parameter 2 at 40000, both above the values the window
    // keeps.
    StoreParameterValue(Session().DriveSettings, 3, 1, 600000);
    StoreParameterValue(Session().DriveSettings, 3, 2, 40000);
    MoveTest window;
    // Opening shows the stored value unchanged; the limit applies at the first tick.
    QCOMPARE(Edit(window, 1038)->text(), QStringLiteral("600000"));
    window.OnTimer();
    QCOMPARE(Edit(window, 1038)->text(), QStringLiteral("50000"));
    QCOMPARE(Edit(window, 1039)->text(), QStringLiteral("100"));
    const auto sets = To(*m_bus, kSetParameter, 3);
    // That tick sends both corrected values, parameter 1 before parameter 2, and writes 50000 back
    // to the stored settings.
    QCOMPARE(sets.size(), std::size_t{2});
    QCOMPARE(int(sets[0].payload[0]), 1);
    QCOMPARE(S32(sets[0].payload, 1), 50000);
    QCOMPARE(int(sets[1].payload[0]), 2);
    QCOMPARE(S32(sets[1].payload, 1), 100);
    QCOMPARE(ReadParameterValue(Session().DriveSettings, 3, 1), 50000);
  }

  void failedJogStartStopsReportsAndCloses() {
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    PromptRecorder prompts;
    QPointer<MoveTest> window = new MoveTest;
    bool gone = false;
    window->SetOnGone([&] { gone = true; });
    window->show();
    window->OnTimer();
    // The dropped reply is the one to the jog start, so the start fails inside the press itself.
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    m_bus->DropNext(1);
    QTest::mousePress(Button(*window, 1036), Qt::LeftButton);
    // SetOnGone's callback has run by the time the press returns, with the slow stop already sent
    // and one box shown.
    QVERIFY(gone);
    QCOMPARE(To(*m_bus, kSlowStop, 3).size(), std::size_t{1});
    QCOMPARE(prompts.Messages().size(), std::size_t{1});
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Error Message"));
    QTRY_VERIFY(window.isNull());
  }

  void driveSwitchHappensOnceSixTicksAfterTheLastPress() {
    MoveTest window;
    QTest::mouseClick(Button(window, 1028), Qt::LeftButton);
    QCOMPARE(window.PendingDrive(), 7);
    // At 50 ms per tick, the countdown of 6 is the 300 ms the window waits after the last press.
    QCOMPARE(window.SwitchCountdown(), 6);
    window.OnTimer();
    window.OnTimer();
    QTest::mouseClick(Button(window, 1028), Qt::LeftButton);  // within 300 ms: same choice
    QCOMPARE(window.PendingDrive(), 7);
    QCOMPARE(window.SwitchCountdown(), 6);
    // Two ticks passed, then the press reset the countdown to 6, so five ticks leave it at 1 and
    // no parameter of drive 7 has been read yet.
    for (int tick = 0; tick < 5; ++tick) window.OnTimer();
    QCOMPARE(window.DriveId(), 3);
    QVERIFY(To(*m_bus, kGetParameter, 7).empty());
    window.OnTimer();
    QCOMPARE(window.DriveId(), 7);
    QCOMPARE(Session().TestDrive, 7);
    QCOMPARE(Session().ReadDrive, 7);
    QCOMPARE(Session().CurDrive, 7);
    // The sixth tick makes the switch: the 32 parameters of drive 7 are read, all three session
    // drive fields follow, and the countdown goes back to -1.
    QCOMPARE(To(*m_bus, kGetParameter, 7).size(), std::size_t{32});
    QCOMPARE(window.SwitchCountdown(), -1);
    QCOMPARE(Edit(window, 1021)->text(), QStringLiteral("7"));
    QVERIFY(window.TimerActive());
    // "<<" from 7 goes down to 3.
    QTest::mouseClick(Button(window, 1027), Qt::LeftButton);
    QCOMPARE(window.PendingDrive(), 3);
  }

  void alarmFiveIsPassedOverAlarmTwoIsReportedResetAndCloses() {
    PromptRecorder prompts;
    QPointer<MoveTest> window = new MoveTest;
    bool gone = false;
    window->SetOnGone([&] { gone = true; });
    window->show();
    // Alarm 5 goes unreported: no box, the window stays and its timer keeps running.
    QVERIFY(m_bus->RaiseAlarm(3, 5));
    window->OnTimer();
    QVERIFY(prompts.Messages().empty());
    QVERIFY(!gone);
    QVERIFY(window->TimerActive());

    QVERIFY(m_bus->RaiseAlarm(3, 2));
    window->OnTimer();
    QCOMPARE(prompts.Texts(),
             QStringList{QStringLiteral("Error No.2\n\n OVERTEMP Error\nDrive ID : 3")});
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Error Message"));
    QCOMPARE(prompts.Messages()[0].icon, PromptIcon::None);
    // Alarm 2 is reported once, then one alarm reset is sent, clearing the alarm both in the
    // simulator and in the session's drive table before the window goes away.
    QCOMPARE(To(*m_bus, kAlarmReset, 3).size(), std::size_t{1});
    QCOMPARE(m_bus->Drive(3)->alarm, 0);
    QCOMPARE(Session().DriveTable[3].alarm, 0);
    QVERIFY(gone);
    QTRY_VERIFY(window.isNull());
  }

  void statusReadWithoutAnswerClosesWithTheErrorReport() {
    PromptRecorder prompts;
    QPointer<MoveTest> window = new MoveTest;
    bool gone = false;
    window->SetOnGone([&] { gone = true; });
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    // The reply to the window's first poll is dropped, so the very first tick fails.
    m_bus->DropNext(1);
    window->OnTimer();
    QVERIFY(gone);
    QCOMPARE(prompts.Messages().size(), std::size_t{1});
    QVERIFY(prompts.Texts()[0].startsWith(QStringLiteral("통신 에러입니다.")));
    QTRY_VERIFY(window.isNull());
  }

  void editsSendChangedValuesAndRefuseOutOfRange() {
    PromptRecorder prompts;
    MoveTest window;
    Enter(window, 1038, QStringLiteral("25000"));
    auto sets = To(*m_bus, kSetParameter, 3);
    // A changed speed goes out as parameter 1 with the new value and is stored in the settings.
    QCOMPARE(sets.size(), std::size_t{1});
    QCOMPARE(int(sets[0].payload[0]), 1);
    QCOMPARE(S32(sets[0].payload, 1), 25000);
    QCOMPARE(ReadParameterValue(Session().DriveSettings, 3, 1), 25000);
    // The entry is compared with the stored value, so the same 25000 again sends nothing.
    Enter(window, 1038, QStringLiteral("25000"));  // unchanged: nothing sent
    QCOMPARE(To(*m_bus, kSetParameter, 3).size(), std::size_t{1});

    // Out of range: one prompt, the field goes back to the last accepted 25000, and neither the
    // drive nor the store changes.
    Enter(window, 1038, QStringLiteral("600000"));
    QCOMPARE(prompts.Texts(),
             QStringList{QStringLiteral("1에서 500000 사이의 정수를 입력하십시오.")});
    QCOMPARE(Edit(window, 1038)->text(), QStringLiteral("25000"));
    QCOMPARE(To(*m_bus, kSetParameter, 3).size(), std::size_t{1});
    QCOMPARE(ReadParameterValue(Session().DriveSettings, 3, 1), 25000);

    // A refused POSITION moves nothing.
    prompts.Clear();
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    window.OnTimer();
    // The position field is set without editingFinished, so the value is first checked when the
    // button uses it; the refusal restores the field's 10000.
    Edit(window, 1067)->setText(QStringLiteral("134217728"));
    QTest::mouseClick(Button(window, 1033), Qt::LeftButton);
    QCOMPARE(prompts.Messages().size(), std::size_t{1});
    QVERIFY(To(*m_bus, kMoveAbs, 3).empty());
    QCOMPARE(Edit(window, 1067)->text(), QStringLiteral("10000"));
    QVERIFY(window.MotionIdle());

    // The origin method goes out as parameter 20 before the search.
    auto* method = Child<QComboBox>(window, QStringLiteral("combo1075"));
    // Index 2 of the method list is sent as the value of parameter 20, then one request 48 starts
    // the search.
    method->setCurrentIndex(2);
    QTest::mouseClick(Button(window, 1041), Qt::LeftButton);
    sets = To(*m_bus, kSetParameter, 3);
    QCOMPARE(int(sets.back().payload[0]), 20);
    QCOMPARE(S32(sets.back().payload, 1), 2);
    QCOMPARE(test::RequestsOf(*m_bus, 48).size(), std::size_t{1});
  }

  void enterAndEscapeLeaveTheWindowOpen() {
    MoveTest window;
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Return);
    QVERIFY(window.isVisible());
  }

  void viewOpensTheMovingTestOnceAndFreesItsFlag() {
    PromptRecorder prompts;
    CVelmoraView view;
    Session().TestDrive = 100;
    // TestDrive 100 names no drive on the bus and comes back as 1; drive 1's 32 parameters are
    // read before the window shows.
    view.OnMovingTest();
    QCOMPARE(Session().TestDrive, 1);
    QVERIFY(view.MovingTestOpen());
    QCOMPARE(To(*m_bus, kGetParameter, 1).size(), std::size_t{32});
    auto* window = view.findChild<MoveTest*>();
    QVERIFY(window && window->isVisible());
    // A second call while the window is open opens no second one.
    view.OnMovingTest();
    QCOMPARE(view.findChildren<MoveTest*>().size(), 1);
    window->close();
    // Closing the window clears the view's open flag, so the menu can open it again.
    QVERIFY(!view.MovingTestOpen());
    QVERIFY(prompts.Messages().empty());
  }

  // Escape on the parameter read, or its close box: the window that would show the values opens
  // not, and nothing is reported, since nothing failed.
  void cancelledReadOpensNothing_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("escape");  // else the close box
    // Each of the three windows is tried with both ways of cancelling the read.
    for (const char* window : {"moving test", "pattern table", "two-axis test"}) {
      QTest::newRow(qPrintable(QStringLiteral("%1, Escape").arg(window))) << window << true;
      QTest::newRow(qPrintable(QStringLiteral("%1, close box").arg(window))) << window << false;
    }
  }
  void cancelledReadOpensNothing() {
    QFETCH(QString, window);
    QFETCH(bool, escape);
    PromptRecorder prompts;
    CVelmoraView view;
    Session().TestDrive = Session().SeqDrive = 3;
    test::WhenModal<ParaRead>([escape](ParaRead* read) {
      // The read dialog is stepped 24 times by hand before it is cancelled, enough for the four
      // reads checked below.
      for (int tick = 0; tick < 20 + 4; ++tick) read->Step();
      if (escape) {
        QTest::keyClick(read, Qt::Key_Escape);
      } else {
        read->close();
      }
    });
    bool linearOpened = false;
    QPointer<QTimer> linearWatch;
    // The watcher timer is deleted at scope end so a LinearTest watcher cannot fire during a later
    // test; QPointer leaves it null if it was already deleted.
    const auto endWatch = qScopeGuard([&linearWatch] { delete linearWatch; });
    if (window == "two-axis test") {
      // Should the two-axis dialog open, it is flagged and rejected at once instead of blocking
      // the test.
      linearWatch = test::WhenModal<LinearTest>([&linearOpened](LinearTest* dialog) {
        linearOpened = true;
        dialog->reject();
      });
    }
    if (window == "moving test") view.OnMovingTest();
    if (window == "pattern table") view.OnPatternTable();
    if (window == "two-axis test") view.OnLinearTest();
    // At least the four read here; the read's own timer may have added some.
    const std::size_t read = To(*m_bus, kGetParameter, 3).size();
    QVERIFY(read >= 4 && read < 32);
    QVERIFY(!view.MovingTestOpen());
    QVERIFY(!view.PatternTableOpen());
    QVERIFY(!view.findChild<MoveTest*>());
    QVERIFY(!view.findChild<SeqSet*>());
    // A 20 ms wait gives a pending watcher its chance to see a two-axis dialog before the flag is
    // checked.
    QTest::qWait(20);
    QVERIFY(!linearOpened);
    QVERIFY(prompts.Messages().empty());
    // Nothing but the parameters read: no table read either.
    QCOMPARE(m_bus->Requests().size(), read);
  }

  // A drive switch whose read is cut short keeps the window on its drive and its values.
  void cancelledReadOfASwitchKeepsTheDrive() {
    PromptRecorder prompts;
    MoveTest window;
    QTest::mouseClick(Button(window, 1028), Qt::LeftButton);
    QCOMPARE(window.PendingDrive(), 7);
    test::WhenModal<ParaRead>([](ParaRead* read) {
      // 22 steps before Escape yield at least the two reads of drive 7 checked below.
      for (int tick = 0; tick < 20 + 2; ++tick) read->Step();
      QTest::keyClick(read, Qt::Key_Escape);
    });
    // kSwitchTicks ticks run the countdown out, so the last one starts the switch and its
    // cut-short read.
    for (int tick = 0; tick < MoveTest::kSwitchTicks; ++tick) window.OnTimer();
    const std::size_t read = To(*m_bus, kGetParameter, 7).size();
    QVERIFY(read >= 2 && read < 32);
    QCOMPARE(window.DriveId(), 3);
    QCOMPARE(Session().TestDrive, 3);
    QCOMPARE(Edit(window, 1021)->text(), QStringLiteral("3"));
    // The speed field still shows drive 3's 20000, not a value from the partial read of drive 7.
    QCOMPARE(Edit(window, 1038)->text(), QStringLiteral("20000"));
    QVERIFY(window.TimerActive());
    QVERIFY(prompts.Messages().empty());
    // The poll of that tick went to the drive the window kept.
    QVERIFY(To(*m_bus, 25, 7).empty());
  }

  void linearTestSecondMotorStartAndEdits() {
    PromptRecorder prompts;
    Session().TestDrive = 1;
    Session().LinearPollToggle = 0;
    LinearTest dialog;
    // The second axis starts on the same drive as the first, and start, stop and field 1166 stay
    // disabled until its parameters are read.
    QCOMPARE(Session().TestDrive2, 1);
    QVERIFY(!Button(dialog, 1129)->isEnabled());
    QVERIFY(!Button(dialog, 1128)->isEnabled());
    QVERIFY(!Edit(dialog, 1166)->isEnabled());

    // 1162 steps the second axis up through the bus's drives, 1 to 3 to 7, and 1161 steps back to
    // 3.
    QTest::mouseClick(Button(dialog, 1162), Qt::LeftButton);
    QCOMPARE(Session().TestDrive2, 3);
    QTest::mouseClick(Button(dialog, 1162), Qt::LeftButton);
    QCOMPARE(Session().TestDrive2, 7);
    QTest::mouseClick(Button(dialog, 1161), Qt::LeftButton);
    QCOMPARE(Session().TestDrive2, 3);
    QCOMPARE(Edit(dialog, 1160)->text(), QStringLiteral("3"));
    // Five ticks after the last press read nothing; the sixth reads all 32 parameters of both axes
    // and enables the controls.
    for (int tick = 0; tick < 5; ++tick) dialog.OnTimer();
    QVERIFY(!Button(dialog, 1129)->isEnabled());
    QVERIFY(To(*m_bus, kGetParameter, 3).empty());
    dialog.OnTimer();
    QVERIFY(Button(dialog, 1129)->isEnabled());
    QVERIFY(Edit(dialog, 1166)->isEnabled());
    QCOMPARE(To(*m_bus, kGetParameter, 1).size(), std::size_t{32});
    QCOMPARE(To(*m_bus, kGetParameter, 3).size(), std::size_t{32});

    Enter(dialog, 1166, QStringLiteral("250"));
    const auto sets = To(*m_bus, kSetParameter, 3);
    QCOMPARE(sets.size(), std::size_t{1});
    // Field 1166 writes parameter 4 to the second axis only; drive 1 gets no set-parameter
    // request.
    QCOMPARE(int(sets[0].payload[0]), 4);
    QCOMPARE(S32(sets[0].payload, 1), 250);
    QVERIFY(To(*m_bus, kSetParameter, 1).empty());

    QTest::mouseClick(Button(dialog, 1199), Qt::LeftButton);
    QVERIFY(m_bus->Drive(1)->servoOn && m_bus->Drive(3)->servoOn);
    Enter(dialog, 1156, QStringLiteral("1000"));
    Enter(dialog, 1163, QStringLiteral("-4000"));
    QTest::mouseClick(Button(dialog, 1129), Qt::LeftButton);
    // START loads both axes, drive 1 before drive 3, each load carrying -4000 at offset 8, then
    // sends two start requests.
    const auto loads = test::RequestsOf(*m_bus, kSetLinear);
    QCOMPARE(loads.size(), std::size_t{2});
    QCOMPARE(int(loads[0].driveId), 1);
    QCOMPARE(int(loads[1].driveId), 3);
    for (const auto& load : loads) QCOMPARE(S32(load.payload, 8), -4000);
    QCOMPARE(test::RequestsOf(*m_bus, kStartLinear).size(), std::size_t{2});
    // Within 5000 ms of simulated time each axis reaches its own target: 1000 for drive 1, -4000
    // for drive 3.
    m_bus->AdvanceClock(5000);
    QCOMPARE(m_bus->Drive(1)->actualPos, 1000);
    QCOMPARE(m_bus->Drive(3)->actualPos, -4000);
    QTest::mouseClick(Button(dialog, 1128), Qt::LeftButton);
    // STOP sends request 152 to drive 1, then drive 3; button 1130 turns both servos off.
    const auto stops = test::RequestsOf(*m_bus, 152);
    QCOMPARE(stops.size(), std::size_t{2});
    QCOMPARE(int(stops[0].driveId), 1);
    QCOMPARE(int(stops[1].driveId), 3);
    QTest::mouseClick(Button(dialog, 1130), Qt::LeftButton);
    QVERIFY(!m_bus->Drive(1)->servoOn && !m_bus->Drive(3)->servoOn);
    QVERIFY(prompts.Messages().empty());
  }

  // START refused at each of its four requests: the box carries the refusal's own text and
  // code, read before the stops that follow a refused start could replace them.
  void linearRefusalIsReportedWithItsOwnText_data() {
    QTest::addColumn<int>("refusedDrive");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("speedField");  // made too fast for its drive, or 0
    QTest::addColumn<bool>("servo1");
    QTest::addColumn<bool>("servo3");
    // The load rows make one axis's speed too fast and expect code 129; the start rows leave one
    // servo off and expect code 131.
    QTest::newRow("load 1") << 1 << 129 << 1157 << true << true;
    QTest::newRow("load 2") << 3 << 129 << 1164 << true << true;
    QTest::newRow("start 1") << 1 << 131 << 0 << false << true;
    QTest::newRow("start 2") << 3 << 131 << 0 << true << false;
  }
  void linearRefusalIsReportedWithItsOwnText() {
    QFETCH(int, refusedDrive);
    QFETCH(int, code);
    QFETCH(int, speedField);
    QFETCH(bool, servo1);
    QFETCH(bool, servo3);
    PromptRecorder prompts;
    Session().TestDrive = 1;
    LinearTest dialog;
    QTest::mouseClick(Button(dialog, 1162), Qt::LeftButton);
    // kReloadTicks ticks complete the switch to drive 3, so START is enabled before the refusal is
    // staged.
    for (int tick = 0; tick < LinearTest::kReloadTicks; ++tick) dialog.OnTimer();
    QVERIFY(Button(dialog, 1129)->isEnabled());
    if (servo1) QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 1, 1), 1);
    if (servo3) QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    // Resolution index 0 (500 pulses per revolution) allows 25000 pps.
    if (speedField != 0) {
      // Parameter 0 of the refused drive is set to 0, the resolution the comment above ties to a
      // 25000 pps limit, which the 30000 typed next exceeds.
      QCOMPARE(Darvix_SetParameter(Session().DriveLink(), static_cast<std::uint8_t>(refusedDrive), 0, 0), 1);
      Edit(dialog, speedField)->setText(QStringLiteral("30000"));
    }
    Edit(dialog, 1156)->setText(QStringLiteral("1000"));
    Edit(dialog, 1163)->setText(QStringLiteral("-4000"));
    QTest::mouseClick(Button(dialog, 1129), Qt::LeftButton);

    QCOMPARE(prompts.Messages().size(), std::size_t{1});
    const QString text = prompts.Texts()[0];
    QVERIFY2(text.startsWith(QString::fromUtf8(DriveErrorMessage(code))), qPrintable(text));
    // The code appears in hex after the drive id: drive 3 refused with 129 gives "3,81 [".
    QVERIFY2(text.contains(QStringLiteral("드라이버 ID 번호: %1,%2 [").arg(refusedDrive).arg(code, 0, 16)),
             qPrintable(text));
    // A refusal leaves the dialog polling, and after 3000 ms neither drive is still moving.
    QVERIFY(dialog.TimerActive());
    m_bus->AdvanceClock(3000);
    QCOMPARE(m_bus->Drive(1)->velocity, 0);
    QCOMPARE(m_bus->Drive(3)->velocity, 0);
  }

  // The toggle that picks which axis a poll reads lives in the session, so it outlives the dialog
  // that flipped it.
  void linearPollToggleSurvivesTheDialog() {
    Session().TestDrive = 1;
    Session().LinearPollToggle = 0;
    {
      LinearTest dialog;
      dialog.OnTimer();
      QCOMPARE(Session().LinearPollToggle, 1);
    }
    m_bus->ClearRequests();
    LinearTest again;
    again.OnTimer();
    // The first poll of the new dialog reads the axis the toggle names: axis 2 (= TestDrive2).
    QCOMPARE(Session().LinearPollToggle, 0);
    // The new dialog's first tick takes the toggle from 1 back to 0 and sends exactly one poll.
    QCOMPARE(test::RequestsOf(*m_bus, 25).size(), std::size_t{1});
  }

  void linearPollWithoutAnswerEndsTheDialog() {
    PromptRecorder prompts;
    Session().TestDrive = 1;
    LinearTest dialog;
    dialog.show();
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    m_bus->DropNext(1);
    dialog.OnTimer();
    // A dropped poll reply with the short wait hides the dialog, stops its timer and shows one
    // box.
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.TimerActive());
    QCOMPARE(prompts.Messages().size(), std::size_t{1});
  }

 private:
  // Owns the simulator for one test: created in init, destroyed in cleanup after the link is
  // closed.
  std::unique_ptr<sim::SimBus> m_bus;
};

// QTEST_MAIN creates the application object the widgets need; the moc include supplies the
// Q_OBJECT code for a class declared in this file.
QTEST_MAIN(MotionTest)
#include "tst_motion.moc"
