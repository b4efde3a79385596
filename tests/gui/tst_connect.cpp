// The connect dialog against the in-process simulator: the bus scan with its messages and
// selections, the command-view lines it writes, the failure paths, DISCONNECT and BootLoader.

#include <QAction>
#include <algorithm>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "tests/gui/ParamsTestSupport.h"
#include "gui/app/CCommandViewDlg.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/CVelmoraView.h"
#include "gui/app/CommandIds.h"
#include "gui/common/Prompts.h"
#include "gui/connect/CConnectDialog.h"
#include "core/platform/SerialPortFactory.h"
#include "gui/firmware/QubixBootLoader.h"
#include "gui/app/AppSession.h"
#include "tests/common/OpsOut.h"

using namespace velmora;

// Registers std::vector<int> with Qt's type system, so that QTest data columns can hold drive
// lists.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Buttons are found by object name: 1127 becomes "button1127". Null is returned when no child has
// that name.
QPushButton* Button(QWidget& dialog, int id) {
  return dialog.findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}

}  // namespace

// Each test builds a fresh simulator and main frame through OpenDialog. In these tests, 1127 acts
// as CONNECT and scans, 1128 opens the boot loader, and 1130 disconnects.
class ConnectTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { ResetAllStores(); }
  // Teardown runs in this order: the frame is destroyed, the application's end of the port is
  // closed, and only then is the simulator removed. The leading ports are also cleared, so a stale
  // slave path does not lead the port list of the next test.
  void cleanup() {
    m_frame.reset();
    Session().DriveLink().Close();
    m_bus.reset();
    CConnectDialog::SetLeadingPorts({});
    ResetAllStores();
  }

  void scanFindsTheDrivesAndSeedsTheSelections_data() {
    QTest::addColumn<std::vector<int>>("drives");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("seeded");
    // The seeded column is the lowest drive ID found. The second row lists 7 before 3 and still
    // expects 3, so the selection does not depend on the order given to the bus.
    QTest::newRow("1, 3, 7") << std::vector<int>{1, 3, 7}
                             << QStringLiteral("3개의 드라이버가 연결되었습니다. ![1]") << 1;
    QTest::newRow("3 and 7") << std::vector<int>{7, 3}
                             << QStringLiteral("2개의 드라이버가 연결되었습니다. ![3]") << 3;
  }
  void scanFindsTheDrivesAndSeedsTheSelections() {
    QFETCH(std::vector<int>, drives);
    QFETCH(QString, message);
    QFETCH(int, seeded);
    CConnectDialog& dialog = OpenDialog(drives);
    QVERIFY(!m_frame->Action(kCmdDriverInfo)->isEnabled());
    PromptRecorder prompts;

    // The click runs the whole scan before returning, and the recorder catches its message box in
    // place of a real one.
    QTest::mouseClick(Button(dialog, 1127), Qt::LeftButton);

    QCOMPARE(prompts.Texts(), QStringList{message});
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Velmora "));
    QCOMPARE(prompts.Messages()[0].owner, &dialog);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The bar ends at 99, one step for each probed ID.
    QCOMPARE(dialog.findChild<QProgressBar*>("progress1142")->value(), 99);
    QCOMPARE(Session().Connected, 1);
    QCOMPARE(Session().DriveLink().PortOpen(), 1);
    // Exactly the simulated IDs get a drive type; every other ID from 1 to 99 stays at 0.
    for (int id = 1; id <= 99; ++id)
      QCOMPARE(Session().DriveTable[id].driveType != 0,
               std::find(drives.begin(), drives.end(), id) != drives.end());
    for (std::int32_t selection : {Session().CurDrive, Session().SeqDrive, Session().TestDrive,
                                   Session().ReadDrive, Session().ParamDrive, Session().IoDrive})
      QCOMPARE(selection, seeded);

    m_frame->UpdateCommandUI();
    for (int command : {kCmdDriverInfo, kCmdParameters, kCmdIoSetting, kCmdMovingTest,
                        kCmdPatternTable})
      QVERIFY(m_frame->Action(command)->isEnabled());
  }

  void scanWritesTwoLinesPerProbeToTheCommandView() {
    CConnectDialog& dialog = OpenDialog({1, 3, 7});
    m_frame->View()->OnCommandView();
    PromptRecorder prompts;
    QTest::mouseClick(Button(dialog, 1127), Qt::LeftButton);

    // Expected log: two opening lines, then two lines for every ID from 1 to 99. All IDs are
    // probed even after the drives are found.
    const int port = PortNumberFromPath(m_bus->SlavePath());
    QStringList expected = {"Velmora", QStringLiteral("Darvix_Connect(%1, 115200);").arg(port)};
    for (int id = 1; id <= 99; ++id) {
      expected << QStringLiteral("Darvix_GetSlaveInfo(%1,%2,&ver,&sub_ver1,&sub_ver2,&motor);")
                      .arg(port)
                      .arg(id)
               << QStringLiteral(
                      "Darvix_GetSlaveInfo(%1, %2, &DrvInfo,&MainVer,&SubVer1,&SubVer2,&Motor);")
                      .arg(port)
                      .arg(id);
    }
    QCOMPARE(m_frame->View()->CommandView()->Lines(), expected);
  }

  void silentLinkDeviceFailsAfterSixProbes() {
    CConnectDialog& dialog = OpenDialog({1, 3, 7});
    // The link device stops answering, and the wait unit is cut to half a millisecond so the
    // timed-out probes end quickly.
    m_bus->Console("link off");
    Session().DriveLink().SetWaitUnitMilliseconds(0.5);
    m_frame->View()->OnCommandView();
    PromptRecorder prompts;
    QTest::mouseClick(Button(dialog, 1127), Qt::LeftButton);

    QCOMPARE(prompts.Texts(),
             QStringList{"QUBIX 통신 에러입니다.\nQUBIX의 전원이나 연결상태를 확인하세요."});
    const PromptCall& box = prompts.Messages()[0];
    QCOMPARE(box.caption, QStringLiteral("Error Message"));
    QVERIFY(box.icon == PromptIcon::Warning);
    // A null owner means this failure box has no parent, unlike the success box, which belongs to
    // the dialog.
    QCOMPARE(box.owner, nullptr);
    // Six probes of ID 1 (each repeated probe logs its lines again), then the port is closed.
    const QStringList lines = m_frame->View()->CommandView()->Lines();
    // 2 opening lines plus 6 probes of 2 lines each gives 14.
    QCOMPARE(lines.size(), 2 + 6 * 2);
    QCOMPARE(lines.filter(QStringLiteral(",1,&ver,")).size(), 6);
    QCOMPARE(Session().DriveLink().PortOpen(), 0);
    QCOMPARE(Session().Connected, 0);
    QVERIFY(!dialog.isVisible());
  }

  void noDriveOnTheBusClosesThePort() {
    // An empty bus answers no probe: the port is closed again and CurDrive stays 0.
    CConnectDialog& dialog = OpenDialog({});
    PromptRecorder prompts;
    QTest::mouseClick(Button(dialog, 1127), Qt::LeftButton);
    QCOMPARE(prompts.Texts(), QStringList{"연결된 드라이버가 없습니다."});
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Error Message"));
    QVERIFY(prompts.Messages()[0].icon == PromptIcon::Warning);
    QCOMPARE(Session().DriveLink().PortOpen(), 0);
    QCOMPARE(Session().Connected, 0);
    QCOMPARE(Session().CurDrive, 0);
    QVERIFY(!dialog.isVisible());
  }

  void reopeningWhileConnectedThenDisconnect() {
    CConnectDialog& dialog = OpenDialog({3, 7});
    PromptRecorder prompts;
    QTest::mouseClick(Button(dialog, 1127), Qt::LeftButton);
    QCOMPARE(Session().Connected, 1);

    dialog.show();
    // While connected, CONNECT and BOOT LOADER are disabled and only DISCONNECT is enabled.
    QVERIFY(!Button(dialog, 1127)->isEnabled());
    QVERIFY(!Button(dialog, 1128)->isEnabled());
    QVERIFY(Button(dialog, 1130)->isEnabled());
    prompts.Clear();
    // OnConnect is called directly because its button is disabled; the refusal must come from the
    // handler itself.
    dialog.OnConnect();  // a second CONNECT is refused even when reached
    QCOMPARE(prompts.Texts(), QStringList{"이미 연결되어 있습니다."});

    QTest::mouseClick(Button(dialog, 1130), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(Session().DriveLink().PortOpen(), 0);
    QCOMPARE(Session().Connected, 0);
    QCOMPARE(Session().ReadDrive, 0);
    // DISCONNECT clears the connection and ReadDrive but keeps the drive records of the last scan.
    QCOMPARE(Session().DriveTable[3].driveType, 1);  // the records of the last scan stay
    QCOMPARE(Session().DriveTable[7].driveType, 1);
    m_frame->UpdateCommandUI();
    QVERIFY(!m_frame->Action(kCmdDriverInfo)->isEnabled());

    dialog.show();
    QVERIFY(Button(dialog, 1127)->isEnabled());
    QVERIFY(!Button(dialog, 1130)->isEnabled());
  }

  void portThatCannotBeOpened_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("portNo");
    QTest::addColumn<QString>("notice");
    QTest::newRow("missing device")
        << "/dev/velmora-missing-tty12" << 12
        << "포트 초기화 실패\n/dev/velmora-missing-tty12: no such device";
    QTest::newRow("not a serial device") << "/dev/null" << 0
                                         << "포트 초기화 실패\n/dev/null: not a serial device";
    // An empty entry gives the notice with no path after it and leaves the port number at 0.
    QTest::newRow("empty entry") << "" << 0 << "포트 초기화 실패";
  }
  void portThatCannotBeOpened() {
    QFETCH(QString, typed);
    QFETCH(int, portNo);
    QFETCH(QString, notice);
    CConnectDialog& dialog = OpenDialog({1});
    dialog.findChild<QComboBox*>("combo1107")->setEditText(typed);
    PromptRecorder prompts;
    // Both CONNECT and BOOT LOADER try to open the port; each fails with the same notice, and the
    // dialog stays open.
    for (int button : {1127, 1128}) {
      QTest::mouseClick(Button(dialog, button), Qt::LeftButton);
      QVERIFY(dialog.isVisible());
    }
    QStringList texts = prompts.Texts();
#ifdef Q_OS_WIN
    // Windows adds the system's own words for an open it refused: "(... (error 50))".
    for (QString& text : texts)
      if (text.startsWith(notice + QStringLiteral(" ("))) text.truncate(notice.size());
#endif
    // After any system text is trimmed, the same notice appears once for each of the two buttons.
    QCOMPARE(texts, QStringList(2, notice));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("메세지"));
    QCOMPARE(Session().DriveLink().PortNo(), portNo);
    QCOMPARE(Session().DriveLink().PortOpen(), 0);
    QCOMPARE(Session().Connected, 0);
  }

  void portHeldByAnotherProgram() {
#ifdef Q_OS_WIN
    QSKIP("wine does not refuse a second open of a COM port, and the holder's name comes from "
          "the POSIX lock table");
#endif
    CConnectDialog& dialog = OpenDialog({1});
    // This process opens the slave path first, so the dialog's own open is refused and the notice
    // names the holder.
    auto holder = OpenSerialPort(m_bus->SlavePath(), 115200);
    QVERIFY(holder);
    PromptRecorder prompts;
    QTest::mouseClick(Button(dialog, 1127), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(prompts.Texts().size(), 1);
    // The holder is this very process, named by the lock table (the system keeps 15
    // characters of a program's name).
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
    QCOMPARE(prompts.Texts()[0], QStringLiteral("포트 초기화 실패\n%1: in use by another program (%2)")
                                     .arg(QString::fromStdString(m_bus->SlavePath()),
                                          QStringLiteral("%1, pid %2")
                                              .arg(self)
                                              .arg(QCoreApplication::applicationPid())));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("메세지"));
    QCOMPARE(Session().DriveLink().PortOpen(), 0);
    QCOMPARE(Session().Connected, 0);
  }

  void demoPortLogsANumberLikeAnyOther_data() {
    QTest::addColumn<QString>("demo");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("portNo");
    // Expected results from these rows: the demo port's own path gives its trailing number, with 1
    // for pts 0 and for a path without a number. Another path on pts 0 gives 0.
    QTest::newRow("demo on pts 0") << "/dev/pts/0" << "/dev/pts/0" << 1;
    QTest::newRow("demo on pts 4") << "/dev/pts/4" << "/dev/pts/4" << 4;
    QTest::newRow("demo without a number") << "/tmp/velmora-demo" << "/tmp/velmora-demo" << 1;
    QTest::newRow("another port on pts 0") << "/dev/pts/4" << "/dev/pts/0" << 0;
  }
  void demoPortLogsANumberLikeAnyOther() {
    QFETCH(QString, demo);
    QFETCH(QString, path);
    QFETCH(int, portNo);
    CConnectDialog::SetDemoPort(demo);
    QCOMPARE(CConnectDialog::PortNumberOf(path), portNo);
    // The demo port is cleared again so that later tests are not affected by it.
    CConnectDialog::SetDemoPort(QString());
  }

  void bootLoaderOpensThePortAtTheChosenRate() {
    CConnectDialog& dialog = OpenDialog({1});
    auto* ports = dialog.findChild<QComboBox*>("combo1107");
    auto* bauds = dialog.findChild<QComboBox*>("combo1108");
    // The simulator's slave path is the leading port, so it is the first entry and is selected.
    QCOMPARE(ports->itemText(0), QString::fromStdString(m_bus->SlavePath()));
    QCOMPARE(ports->currentIndex(), 0);
    // The description column beside the path; the entry itself holds the path alone.
    QCOMPARE(ports->model()->columnCount(), 2);
    QCOMPARE(ports->currentText(), QString::fromStdString(m_bus->SlavePath()));
    QVERIFY(ports->isEditable());
    QStringList rates;
    for (int i = 0; i < bauds->count(); ++i) rates << bauds->itemText(i);
    QCOMPARE(rates, QStringList({"9600", "19200", "38400", "57600", "115200", "230400", "460800",
                                 "921600"}));
    QCOMPARE(bauds->currentText(), QStringLiteral("115200"));

    // Index 0 is 9600, which is why the log below expects Darvix_Connect at 9600.
    bauds->setCurrentIndex(0);
    m_frame->View()->OnCommandView();
    PromptRecorder prompts;
    // The boot loader runs modally and would block the click. The watch rejects it as soon as it
    // becomes the active modal window.
    test::WhenModal<QubixBootLoader>([](QubixBootLoader* download) { download->reject(); });
    QTest::mouseClick(Button(dialog, 1128), Qt::LeftButton);
    QVERIFY(prompts.Messages().empty());
    // BOOT LOADER leaves the port open but does not connect, and sets CurDrive to 1.
    QCOMPARE(Session().DriveLink().PortOpen(), 1);
    QCOMPARE(Session().Connected, 0);
    QCOMPARE(Session().CurDrive, 1);
    QVERIFY(!dialog.isVisible());
    const int port = PortNumberFromPath(m_bus->SlavePath());
    QCOMPARE(m_frame->View()->CommandView()->Lines(),
             QStringList({"Velmora", QStringLiteral("Darvix_Connect(%1, 9600);").arg(port)}));
  }

 private:
  // Starts a simulator with `drives` and makes its slave path the leading port, so the port list
  // selects it. Then it builds a new main frame and shows that frame's connect dialog. qFatal
  // aborts the run when the simulator cannot start.
  CConnectDialog& OpenDialog(std::vector<int> drives) {
    m_bus = test::StartBus(std::move(drives));
    if (!m_bus) qFatal("no simulator");
    CConnectDialog::SetLeadingPorts({QString::fromStdString(m_bus->SlavePath())});
    m_frame = std::make_unique<CMainFrame>();
    CConnectDialog& dialog = m_frame->View()->ConnectDialog();
    dialog.show();
    return dialog;
  }

  // Declared first, so the settings folder exists before the frame and bus are built and is
  // removed only after they are gone.
  test::TempSettings m_settings;
  std::unique_ptr<sim::SimBus> m_bus;
  std::unique_ptr<CMainFrame> m_frame;
};

// Creates the application and runs each private slot as a test, with init before it and cleanup
// after it.
QTEST_MAIN(ConnectTest)
#include "tst_connect.moc"
