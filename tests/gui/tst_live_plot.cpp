// The live plot against the in-process simulator on its manual clock: a sample per poll during
// a move with one in-position marker, the saved CSV and PNG, no request of its own while the
// moving test polls (and its own polling once nobody does), and the two ways to open it.

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/drive/DriveOps.h"
#include "core/motion/StatusCsv.h"
#include "core/motion/StatusHistory.h"
#include "core/params/DriveSettings.h"
#include "gui/app/CVelmoraView.h"
#include "gui/common/Prompts.h"
#include "gui/motion/LivePlot.h"
#include "gui/motion/MoveTest.h"
#include "tests/gui/ParamsTestSupport.h"
#include "gui/app/AppSession.h"

using namespace velmora;

namespace {

constexpr int kGetAllStatus = 25;

std::unique_ptr<sim::SimBus> ConnectManualBus(std::vector<int> ids) {
  ResetAllStores();
  sim::SimOptions options = test::BusOptions(ids);
  options.manualClock = true;
  auto bus = std::make_unique<sim::SimBus>(options);
  if (!bus->Start() || Session().DriveLink().Open(bus->SlavePath(), 115200) != 1) return nullptr;
  for (int id : ids) Session().DriveTable[id].driveType = 1;
  Session().Connected = 1;
  return bus;
}

std::size_t StatusRequests(const sim::SimBus& bus) {
  return test::RequestsOf(bus, kGetAllStatus).size();
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class LivePlotTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_bus = ConnectManualBus({1, 3, 7});
    QVERIFY(m_bus);
    for (int id : {1, 3, 7}) ApplyParameterDefaults(Session().DriveSettings, id);
    Session().TestDrive = 3;
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    m_bus->ClearRequests();
  }
  void cleanup() {
    Session().DriveLink().Close();
    m_bus.reset();
    ResetAllStores();
  }

  // Alone, the plot polls its drive once a tick: each tick is one request and one sample, and
  // the move's end ("Inposition" rising) is marked once.
  void aloneItPollsAndGainsASamplePerTick() {
    PromptRecorder prompts;
    LivePlot plot(3);
    QCOMPARE(plot.SpanSeconds(), 10);
    plot.OnTimer();
    QVERIFY(plot.PolledLastTick());
    QCOMPARE(plot.SampleCount(), std::uint64_t{1});
    QCOMPARE(StatusRequests(*m_bus), std::size_t{1});

    QCOMPARE(Darvix_MoveSingleAxisIncPos(Session().DriveLink(), 3, 2000, 20000), 1);
    int ticks = 1;
    for (int step = 0; step < 40; ++step, ++ticks) {
      m_bus->AdvanceClock(50);
      plot.OnTimer();
      QCOMPARE(plot.SampleCount(), std::uint64_t(ticks + 1));
      QCOMPARE(StatusRequests(*m_bus), std::size_t(ticks + 1));
    }
    QCOMPARE(m_bus->Drive(3)->actualPos, 2000);
    plot.DrawNow();
    QCOMPARE(plot.VisiblePoints(), ticks);
    QCOMPARE(plot.VisibleSamples(), ticks);
    QCOMPARE(plot.VisibleMarkers(), 1);
    QVERIFY(prompts.Messages().empty());

    // Paused, the drawing stays while the samples keep coming; resumed, it catches up.
    plot.SetPaused(true);
    m_bus->AdvanceClock(50);
    plot.OnTimer();
    QCOMPARE(plot.SampleCount(), std::uint64_t(ticks + 1));
    QCOMPARE(plot.VisiblePoints(), ticks);
    plot.SetPaused(false);
    QCOMPARE(plot.VisiblePoints(), ticks + 1);
  }

  // Drawings come at most every 100 ms; those held back follow without another sample.
  void aHeldBackDrawingFollows() {
    LivePlot plot(3);
    for (int tick = 0; tick < 3; ++tick) plot.OnTimer();
    QTRY_VERIFY(plot.VisibleSamples() >= 3);
  }

  void saveCsvWritesWhatTheHistoryHoldsAndPngAPicture() {
    QTemporaryDir dir;
    PromptRecorder prompts;
    LivePlot plot(3);
    plot.show();
    QCOMPARE(Darvix_MoveSingleAxisIncPos(Session().DriveLink(), 3, -700, 20000), 1);
    for (int tick = 0; tick < 10; ++tick) {
      m_bus->AdvanceClock(50);
      plot.OnTimer();
    }
    prompts.QueueFile(dir.filePath(QStringLiteral("move")));
    plot.OnSaveCsv();
    std::vector<StatusSample> held;
    QCOMPARE(Session().DriveLink().History().CopySince(3, 0, held), std::uint64_t{10});
    const QByteArray csv = ReadFile(dir.filePath(QStringLiteral("move.csv")));
    QCOMPARE(csv, QByteArray::fromStdString(StatusCsvText(held)));
    QCOMPARE(csv.count('\n'), 11);

    prompts.QueueFile(dir.filePath(QStringLiteral("move.png")));
    plot.OnSavePng();
    const QImage png(dir.filePath(QStringLiteral("move.png")));
    QVERIFY(!png.isNull());
    QVERIFY(png.width() > 300);
    QVERIFY(prompts.Messages().empty());

    // A folder that does not exist: one notice naming the file, nothing written.
    prompts.QueueFile(dir.filePath(QStringLiteral("gone/x.csv")));
    plot.OnSaveCsv();
    QCOMPARE(prompts.Messages().size(), std::size_t{1});
    QCOMPARE(prompts.Messages()[0].caption, NoticeCaption());
    QVERIFY(prompts.Messages()[0].text.startsWith(QStringLiteral("파일을 저장할 수 없습니다.\n")));
    QVERIFY(prompts.Messages()[0].text.contains(QStringLiteral("gone/x.csv")));

    // Cancelled: nothing.
    plot.OnSavePng();
    QCOMPARE(prompts.Messages().size(), std::size_t{1});
  }

  // The moving test polls every 50 ms; the plot follows its readings and sends nothing, so each
  // tick is still exactly one status request. Once the moving test is gone the plot polls.
  void withTheMovingTestOpenOnlyItsPollsGoOut() {
    PromptRecorder prompts;
    QPointer<MoveTest> window = new MoveTest;
    window->OnTimer();
    LivePlot plot(3);
    const std::uint64_t before = plot.SampleCount();
    m_bus->ClearRequests();
    QCOMPARE(Darvix_MoveSingleAxisIncPos(Session().DriveLink(), 3, 1500, 20000), 1);
    for (int tick = 1; tick <= 30; ++tick) {
      m_bus->AdvanceClock(50);
      window->OnTimer();
      plot.OnTimer();
      QVERIFY(!plot.PolledLastTick());
      QCOMPARE(StatusRequests(*m_bus), std::size_t(tick));
      QCOMPARE(plot.SampleCount(), before + tick);
    }
    QTRY_COMPARE(plot.VisibleMarkers(), 1);

    window->close();
    QTRY_VERIFY(window.isNull());
    // After the moving test's last reading has aged, the plot takes over.
    QTRY_VERIFY((plot.OnTimer(), plot.PolledLastTick()));
    QVERIFY(prompts.Messages().empty());
  }

  // A plot of another drive than the moving test's stays quiet too, and says why it is empty.
  void anotherDriveIsNotReadWhileTheMovingTestPolls() {
    PromptRecorder prompts;
    MoveTest window;
    window.OnTimer();
    LivePlot plot(7);
    m_bus->ClearRequests();
    for (int tick = 1; tick <= 5; ++tick) {
      window.OnTimer();
      plot.OnTimer();
      QCOMPARE(StatusRequests(*m_bus), std::size_t(tick));
    }
    QCOMPARE(plot.SampleCount(), std::uint64_t{0});
    QCOMPARE(plot.findChild<QLabel*>(QStringLiteral("plotSource"))->text(),
             QStringLiteral("모터 7: 다른 창이 통신 중이라 읽지 않음"));
  }

  void openedFromTheMenuAndFromTheMovingTest() {
    PromptRecorder prompts;
    CVelmoraView view;
    Session().TestDrive = 7;
    view.OnLivePlot();
    QPointer<LivePlot> plot = view.LivePlotWindow();
    QVERIFY(plot && plot->isVisible());
    QCOMPARE(plot->DriveId(), 7);
    QCOMPARE(plot->windowTitle(), QStringLiteral("실시간 그래프"));
    view.OnLivePlot();
    QCOMPARE(view.findChildren<LivePlot*>().size(), 1);

    // The moving test's context menu brings the same window to its drive.
    Session().TestDrive = 3;
    view.OnMovingTest();
    auto* window = view.findChild<MoveTest*>();
    QVERIFY(window);
    auto* item = window->findChild<QAction*>(QStringLiteral("cmd32810"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("실시간 그래프(&G)"));
    item->trigger();
    QCOMPARE(view.LivePlotWindow(), plot.data());
    QCOMPARE(plot->DriveId(), 3);

    // A switch of the moving test's drive takes the open plot along.
    auto* next = window->findChild<QPushButton*>(QStringLiteral("button1028"));
    QVERIFY(next);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(window->PendingDrive(), 7);
    while (window->SwitchCountdown() != -1) window->OnTimer();
    QCOMPARE(window->DriveId(), 7);
    QCOMPARE(plot->DriveId(), 7);
    window->close();

    plot->close();
    QTRY_VERIFY(plot.isNull());
    QVERIFY(prompts.Messages().empty());
  }

 private:
  std::unique_ptr<sim::SimBus> m_bus;
};

QTEST_MAIN(LivePlotTest)
#include "tst_live_plot.moc"
