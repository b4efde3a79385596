// The polling windows' shared timer: ticks wait while another modal window owns the link, a
// Hold gives the timer back as it found it, a failure stops the motion before its box and
// closes after it, and every ending stops the motion.

#include <QDialog>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "gui/common/PollingTimer.h"

using namespace velmora;

namespace {

// A window with a counting timer and hooks that write what they did into one log.
struct Poller {
  explicit Poller(PollingTimer::UnderModal underModal = PollingTimer::UnderModal::Wait)
      : poll(&window, 1, [this] { ++ticks; }, Qt::PreciseTimer, underModal) {
    poll.SetStopMotion([this] { log.push_back("stop"); });
    poll.SetClose([this] { log.push_back("close"); });
  }
  QDialog window;
  int ticks = 0;
  std::vector<std::string> log;
  PollingTimer poll;
};

}  // namespace

class PollingTimerTest : public QObject {
  Q_OBJECT

 private slots:
  // A sweep, a download or another test window is modal: the window's ticks are skipped until
  // it has gone. The plot keeps ticking (it only reads then) and is told the link is taken.
  void ticksWaitWhileAnotherModalWindowIsUp() {
    Poller waiting;
    Poller reading(PollingTimer::UnderModal::Tick);
    waiting.window.show();
    reading.window.show();
    QDialog other;
    other.setModal(true);
    other.show();
    waiting.poll.Start();
    reading.poll.Start();
    QTRY_VERIFY(reading.ticks >= 5);
    QCOMPARE(waiting.ticks, 0);
    QVERIFY(waiting.poll.ModalOwnsLink());
    QVERIFY(waiting.poll.Active());
    other.hide();
    QVERIFY(!waiting.poll.ModalOwnsLink());
    QTRY_VERIFY(waiting.ticks >= 1);
  }

  // A modal polling window (the two-axis test, the I/O setting) polls under its own modality.
  void aModalWindowTicksItself() {
    Poller poller;
    poller.window.setModal(true);
    poller.window.show();
    poller.poll.Start();
    QVERIFY(!poller.poll.ModalOwnsLink());
    QTRY_VERIFY(poller.ticks >= 1);
  }

  void holdGivesTheTimerBack_data() {
    QTest::addColumn<bool>("runningBefore");
    QTest::addColumn<bool>("thenRun");
    QTest::addColumn<bool>("endedUnder");
    QTest::addColumn<bool>("runningAfter");
    QTest::newRow("box over a running timer") << true << false << false << true;
    QTest::newRow("box over a stopped timer") << false << false << false << false;
    QTest::newRow("re-read started by a tick") << false << true << false << true;
    QTest::newRow("window closed under the box") << true << false << true << false;
    QTest::newRow("window closed under the re-read") << true << true << true << false;
  }
  void holdGivesTheTimerBack() {
    QFETCH(bool, runningBefore);
    QFETCH(bool, thenRun);
    QFETCH(bool, endedUnder);
    QFETCH(bool, runningAfter);
    Poller poller;
    poller.poll.Start();
    if (!runningBefore) poller.poll.Stop();
    {
      const PollingTimer::Hold hold(poller.poll, thenRun ? PollingTimer::Hold::Then::Run
                                                         : PollingTimer::Hold::Then::AsBefore);
      QVERIFY(!poller.poll.Active());
      if (endedUnder) poller.poll.End();
    }
    QCOMPARE(poller.poll.Active(), runningAfter);
  }

  // The motion stops before the box, not after the user has read it; the close comes last.
  void failStopsTheMotionBeforeTheBoxThenCloses() {
    Poller poller;
    poller.poll.Start();
    poller.poll.Fail([&] {
      QVERIFY(!poller.poll.Active());
      poller.log.push_back("box");
    });
    QCOMPARE(poller.log, (std::vector<std::string>{"stop", "box", "close"}));
  }

  // Close, cancel, destruction: each ending stops the motion; a window shown again polls again.
  void everyEndingStopsTheMotion() {
    Poller poller;
    poller.poll.Start();
    poller.poll.End();
    QVERIFY(poller.poll.Ended());
    QVERIFY(!poller.poll.Active());
    poller.poll.End();
    QCOMPARE(poller.log, (std::vector<std::string>{"stop", "stop"}));
    poller.poll.Start();
    QVERIFY(!poller.poll.Ended());
    QTRY_VERIFY(poller.ticks >= 1);
  }
};

QTEST_MAIN(PollingTimerTest)
#include "tst_polling_timer.moc"
