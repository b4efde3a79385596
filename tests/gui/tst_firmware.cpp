// The two download windows against the in-process simulator: their controls, the texts through
// a complete download and through each failure, locked buttons, closing while a download runs,
// and the two buttons that open them.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "gui/app/AppSession.h"
#include "gui/common/DisplayFont.h"
#include "gui/common/Prompts.h"
#include "gui/connect/CConnectDialog.h"
#include "gui/connect/DrvInfo.h"
#include "gui/firmware/DriverBoot.h"
#include "gui/firmware/QubixBootLoader.h"
#include "tests/gui/ParamsTestSupport.h"

using namespace velmora;

namespace {

// Finds a button by its object name "button<id>". The result is null if there is no such button.
QPushButton* Button(QWidget& dialog, int id) {
  return dialog.findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}
QString Field(QWidget& dialog, int id) {
  return dialog.findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id))->text();
}
// True only if every listed button has the given enabled state. The check stops at the first
// mismatch.
bool Enabled(QWidget& dialog, std::initializer_list<int> ids, bool enabled) {
  for (int id : ids)
    if (Button(dialog, id)->isEnabled() != enabled) return false;
  return true;
}

// Ticks a window's download to its end (the tests drive the timer themselves).
template <typename Window>
void TickToEnd(Window& window) {
  // The cap of 1000 steps keeps a download that never ends from hanging the test.
  for (int i = 0; i < 1000 && window.Downloading(); ++i) window.Step();
}

}  // namespace

class FirmwareTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test starts on boot drive 1 with a fresh 103-byte image, which gives three 40-byte blocks
  // at 0x0, 0x28 and 0x50.
  void init() {
    Session().BootDriveNumber = 1;
    QVERIFY(m_dir.isValid());
    m_image = WriteImage("fw.bin", 103);
  }
  // The link is closed before the simulator is destroyed. The wait unit goes back to 2.0 because
  // several tests lower it.
  void cleanup() {
    Session().DriveLink().Close();
    m_bus.reset();
    Session().DriveLink().SetWaitUnitMilliseconds(2.0);
  }

  void driverBootOpensOnTheHighestPresentDrive() {
    Connect({2, 5, 9});
    DriverBoot dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("DARVIX-C BootLoader"));
    const std::pair<int, const char*> buttons[] = {{1133, "FILE LOAD"}, {1134, "FILE SEND"},
                                                   {1135, "EXIT"},      {1150, "<<"},
                                                   {1149, ">>"}};
    for (auto [id, text] : buttons) QCOMPARE(Button(dialog, id)->text(), QString(text));
    QCOMPARE(dialog.findChild<QCheckBox*>("check1151")->text(), QStringLiteral("ALL Driver"));
    for (int id : {1131, 1022, 1023, 1024, 1148})
      QVERIFY(dialog.findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id))->isReadOnly());
    QVERIFY(dialog.findChild<QProgressBar*>("progress1136"));
    QVERIFY(!Button(dialog, 1134)->isEnabled());
    // Drives 2, 5 and 9 are present, so the window opens on 9, the highest, whatever
    // BootDriveNumber was before.
    QCOMPARE(Field(dialog, 1148), QStringLiteral("9"));
    QCOMPARE(dialog.findChild<QLineEdit*>("edit1148")->font().pointSize(),
             SharedDisplayFont().pointSize());
  }

  // The window reads BootDriveNumber at each step. From 5, OnNext gives 9. ">>" past the last
  // drive wraps to 2, "<<" before the first wraps back to 9, and each step stores its choice in
  // the session.
  void driveStepButtonsWrapOverPresentDrives() {
    Connect({2, 5, 9});
    DriverBoot dialog;
    Session().BootDriveNumber = 5;
    dialog.OnNext();
    QCOMPARE(Field(dialog, 1148), QStringLiteral("9"));
    QTest::mouseClick(Button(dialog, 1149), Qt::LeftButton);
    QCOMPARE(Field(dialog, 1148), QStringLiteral("2"));
    QTest::mouseClick(Button(dialog, 1150), Qt::LeftButton);
    QCOMPARE(Field(dialog, 1148), QStringLiteral("9"));
    QCOMPARE(Session().BootDriveNumber, 9);
  }

  void fileLoadShowsTheImageOrRefusesIt() {
    Connect({1});
    DriverBoot dialog;
    PromptRecorder prompts;
    // No file is queued, so the recorded file dialog returns as cancelled and FILE SEND stays
    // disabled.
    QTest::mouseClick(Button(dialog, 1133), Qt::LeftButton);  // cancelled
    QCOMPARE(prompts.FileDialogs().size(), std::size_t{1});
    QCOMPARE(prompts.FileDialogs()[0].filter, QStringLiteral("*.bin"));
    QVERIFY(!Button(dialog, 1134)->isEnabled());

    prompts.QueueFile(m_image);
    QTest::mouseClick(Button(dialog, 1133), Qt::LeftButton);
    QCOMPARE(Field(dialog, 1131), QStringLiteral("fw.bin"));
    // The checksum is shown as "0x" followed by lower-case hex with no padding.
    QCOMPARE(Field(dialog, 1022), QStringLiteral("0x%1").arg(ImageChecksum(103), 0, 16));
    QVERIFY(Button(dialog, 1134)->isEnabled());

    // Without a whole word, and missing: refused, the loaded image stays.
    for (const QString& bad : {WriteImage("short.bin", 3), m_dir.filePath("missing.bin")}) {
      prompts.QueueFile(bad);
      QTest::mouseClick(Button(dialog, 1133), Qt::LeftButton);
    }
    // A file that opened says what is wrong with it; only one that did not open is an open error.
    QCOMPARE(prompts.Texts(), QStringList({QString::fromUtf8(kNoWholeWordText), "FILE OPEN ERROR !"}));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Velmora "));
    QCOMPARE(Field(dialog, 1131), QStringLiteral("fw.bin"));
    QVERIFY(Button(dialog, 1134)->isEnabled());
  }

  // After FILE SEND, each Step advances one stage: boot-mode check, erase, three blocks, the extra
  // sum, and the checksum. Success closes the window as Accepted.
  void completeDownloadToOneDrive() {
    Connect({1, 3});
    DriverBoot dialog;
    dialog.show();
    PromptRecorder prompts;
    Load(dialog, prompts, 1133);
    QTest::mouseClick(Button(dialog, 1134), Qt::LeftButton);
    // The first prompt reads "0" here, and "1" when ALL Driver is checked, as downloadFailures
    // shows.
    QCOMPARE(prompts.Texts(), QStringList{"0"});
    QVERIFY(dialog.TimerActive());

    dialog.Step();  // boot-mode check
    QCOMPARE(Field(dialog, 1023), QStringLiteral("BOOTVER 1 2"));
    QCOMPARE(Field(dialog, 1024), QStringLiteral("Flash Erase"));
    // While downloading, every button is disabled, including EXIT and both drive steps.
    QVERIFY(Enabled(dialog, {1133, 1134, 1135, 1150, 1149}, false));
    dialog.Step();  // erase
    QCOMPARE(Field(dialog, 1024), QStringLiteral("Flash Erase OK"));
    const QString addresses[] = {"ADDRESS : 0x0 [0][%]", "ADDRESS : 0x28 [40][%]",
                                 "ADDRESS : 0x50 [80][%]"};
    const int percents[] = {0, 40, 80};
    for (int block = 0; block < 3; ++block) {
      dialog.Step();
      QCOMPARE(Field(dialog, 1024), addresses[block]);
      QCOMPARE(dialog.findChild<QProgressBar*>("progress1136")->value(), percents[block]);
    }
    prompts.Clear();
    dialog.Step();  // the sum over one word past the image
    QVERIFY(prompts.Messages().empty());
    dialog.Step();  // checksum
    const QString sum = QString::number(ImageChecksum(103), 16);
    QCOMPARE(Field(dialog, 1024), QStringLiteral("CHKSUM %1 %1").arg(sum));
    QCOMPARE(prompts.Texts(), QStringList{"다운로드 성공 !"});
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Velmora "));
    QVERIFY(!dialog.TimerActive());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(Enabled(dialog, {1135, 1150, 1149}, true));
    // The flash lands on drive 3, not on BootDriveNumber 1, because the window opened on the
    // highest present drive.
    QCOMPARE(m_bus->Drive(3)->flash.size(), std::size_t{25});
  }

  // Each row gives a simulator console command to run before the download, the ALL Driver state,
  // the start of the second prompt, and that prompt's caption.
  void downloadFailures_data() {
    QTest::addColumn<QString>("console");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no boot loader") << "" << false << "드라이버에 부트로더가 존재하지 않습니다."
                                    << "Error Message";
    QTest::newRow("block landed twice")
        << "boot 3 corrupt-reply 2" << false
        << "다운로드 실패 !\n[ 3] ADDRESS 0x28: the block landed twice; repeat the download"
        << "Velmora ";
    QTest::newRow("wrong checksum") << "boot 3 wrong-checksum on" << false << "다운로드 실패 !\n[ 3] CHKSUM"
                                    << "Velmora ";
    // Drive 9 has no boot loader (it is the second argument of Connect), so the ALL Driver report
    // names it.
    QTest::newRow("all drives") << "" << true << "FAIL REPORT : [9] - No Exist\n" << "Velmora ";
  }
  void downloadFailures() {
    QFETCH(QString, console);
    QFETCH(bool, all);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    Connect({1, 3, 9}, {9});
    // A short wait unit keeps the failing waits brief.
    Session().DriveLink().SetWaitUnitMilliseconds(0.3);
    if (!console.isEmpty()) QCOMPARE(m_bus->Console(console.toStdString()), std::string("ok"));
    DriverBoot dialog;
    dialog.show();
    PromptRecorder prompts;
    Load(dialog, prompts, 1133);
    // The no-boot-loader row targets drive 9. The other rows target 3, the drive that their "boot
    // 3" console commands act on.
    Session().BootDriveNumber = all ? 3 : (message.contains("부트로더") ? 9 : 3);
    dialog.findChild<QCheckBox*>("check1151")->setChecked(all);
    QTest::mouseClick(Button(dialog, 1134), Qt::LeftButton);
    TickToEnd(dialog);
    QCOMPARE(prompts.Texts().size(), 2);
    QCOMPARE(prompts.Texts()[0], QString(all ? "1" : "0"));
    QVERIFY2(prompts.Texts()[1].startsWith(message), qPrintable(prompts.Texts()[1]));
    QCOMPARE(prompts.Messages()[1].caption, caption);
    QVERIFY(!dialog.isVisible());
    // After an ALL Driver run, the session's boot drive number is left at 100.
    if (all) QCOMPARE(Session().BootDriveNumber, 100);
  }

  // Escape during a download asks a Yes/No "Warning". No lets the download go on. Yes stops the
  // timer and marks the download Cancelled, and after that a Step sends nothing.
  void closingDuringADownloadAsksFirst() {
    Connect({1});
    DriverBoot dialog;
    dialog.show();
    PromptRecorder prompts;
    Load(dialog, prompts, 1133);
    QTest::mouseClick(Button(dialog, 1134), Qt::LeftButton);
    dialog.Step();
    dialog.Step();
    prompts.Clear();
    prompts.QueueAnswer(PromptAnswer::No);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(prompts.Messages().size(), std::size_t{1});
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Warning"));
    QVERIFY(prompts.Messages()[0].buttons == PromptButtons::YesNo);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.TimerActive());
    dialog.Step();  // the download goes on
    prompts.QueueAnswer(PromptAnswer::Yes);
    dialog.close();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.TimerActive());
    QVERIFY(dialog.Download()->GetOutcome() == FirmwareDownload::Outcome::Cancelled);
    // Requests are cleared so that the empty check below sees only what a Step sends after
    // cancelling.
    m_bus->ClearRequests();
    dialog.Step();
    QVERIFY(m_bus->Requests().empty());
  }

  // In this window the boot-mode check runs inside the FILE SEND click rather than in a Step. So
  // edit1023 stays empty and edit1024 already reads "Flash Erase" after the click. Unlike
  // DriverBoot, EXIT stays enabled during a download, and the image goes to the link device's
  // flash.
  void qubixBootLoaderCompleteDownload() {
    Connect({1});
    QubixBootLoader dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("QUBIX BootLoader"));
    const std::pair<int, const char*> buttons[] = {
        {1127, "FILE LOAD"}, {1128, "FILE SEND"}, {1129, "EXIT"}};
    for (auto [id, text] : buttons) QCOMPARE(Button(dialog, id)->text(), QString(text));
    QVERIFY(!Button(dialog, 1128)->isEnabled());
    PromptRecorder prompts;
    Load(dialog, prompts, 1127);
    QCOMPARE(Field(dialog, 1131), QStringLiteral("fw.bin"));
    QTest::mouseClick(Button(dialog, 1128), Qt::LeftButton);  // boot-mode check inside
    QVERIFY(prompts.Messages().empty());
    QCOMPARE(Field(dialog, 1023), QString());
    QCOMPARE(Field(dialog, 1024), QStringLiteral("Flash Erase"));
    QVERIFY(dialog.TimerActive());
    QVERIFY(Enabled(dialog, {1127, 1128}, false));
    QVERIFY(Button(dialog, 1129)->isEnabled());
    dialog.Step();
    QCOMPARE(Field(dialog, 1024), QStringLiteral("Flash Erase OK"));
    for (int percent : {0, 40, 80}) {
      dialog.Step();
      QCOMPARE(dialog.findChild<QProgressBar*>("progress1130")->value(), percent);
    }
    QCOMPARE(Field(dialog, 1024), QStringLiteral("ADDRESS : 0x50 [80][%]"));
    dialog.Step();  // the sum over one word past the image
    dialog.Step();
    const QString sum = QString::number(ImageChecksum(103), 16);
    QCOMPARE(Field(dialog, 1024), QStringLiteral("CHKSUM %1 %1").arg(sum));
    QCOMPARE(prompts.Texts(), QStringList{"다운로드 성공 !"});
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_bus->LinkFlash().size(), std::size_t{25});
  }

  void qubixBootLoaderFailures() {
    Connect({1});
    Session().DriveLink().SetWaitUnitMilliseconds(0.3);
    {
      // No boot-mode reply: idle, only status line 1 changed, FILE SEND can be pressed again.
      QubixBootLoader dialog;
      dialog.show();
      PromptRecorder prompts;
      Load(dialog, prompts, 1127);
      // With the link off, the boot-mode check gets no reply. FILE SEND then leaves the window
      // idle, with no prompt, and all three buttons are usable.
      m_bus->SetLinkOn(false);
      QTest::mouseClick(Button(dialog, 1128), Qt::LeftButton);
      QVERIFY(prompts.Messages().empty());
      QCOMPARE(Field(dialog, 1023), QStringLiteral("Boot Mode Check"));
      QCOMPARE(Field(dialog, 1024), QString());
      QVERIFY(!dialog.TimerActive());
      QVERIFY(Enabled(dialog, {1127, 1128, 1129}, true));
      QVERIFY(dialog.isVisible());
      // The link is switched back on before EXIT, so the second block starts on a working bus.
      m_bus->SetLinkOn(true);
      QTest::mouseClick(Button(dialog, 1129), Qt::LeftButton);  // EXIT closes
      QVERIFY(!dialog.isVisible());
    }
    {
      // This console command makes requests go missing. The download ends with a failure box, and
      // the simulator records three requests with code 82.
      QCOMPARE(m_bus->Console("boot 0 lose-request 2"), std::string("ok"));
      QubixBootLoader dialog;
      dialog.show();
      PromptRecorder prompts;
      Load(dialog, prompts, 1127);
      QTest::mouseClick(Button(dialog, 1128), Qt::LeftButton);
      TickToEnd(dialog);
      QCOMPARE(prompts.Texts().size(), 1);
      QVERIFY(prompts.Texts()[0].startsWith("다운로드 실패 !\n"));
      QVERIFY(prompts.Texts()[0].endsWith("; repeat the download"));
      QCOMPARE(test::RequestsOf(*m_bus, 82).size(), std::size_t{3});
    }
  }

  // The line gone mid-download (the simulator stopped, as when a cable is pulled): each window
  // ends within one transaction's wait with a box naming the address, at the real wait limits.
  void deadLineEndsEachDownloadWindow_data() {
    QTest::addColumn<bool>("link");
    QTest::newRow("drive") << false;
    QTest::newRow("link device") << true;
  }
  void deadLineEndsEachDownloadWindow() {
    // QSKIP ends the test when the bus runs on a port pair.
    if (test::BusOnPortPair()) QSKIP("the linked port pair stays up when the simulator stops");
    QFETCH(bool, link);
    Connect({1});
    // A large image keeps the download running long enough to stop it part-way through.
    m_image = WriteImage("big.bin", 4000);  // 100 blocks
    std::unique_ptr<QDialog> dialog;
    if (link)
      dialog = std::make_unique<QubixBootLoader>();
    else
      dialog = std::make_unique<DriverBoot>();
    dialog->show();
    PromptRecorder prompts;
    Load(*dialog, prompts, link ? 1127 : 1133);
    QTest::mouseClick(Button(*dialog, link ? 1128 : 1134), Qt::LeftButton);
    auto* progress = dialog->findChild<QProgressBar*>();
    // The line is stopped only after the progress reaches 10%, so the failure falls inside the
    // block transfers. The clock runs from the stop onward.
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 10, 20000);
    QElapsedTimer clock;
    clock.start();
    m_bus->Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 10000);
    // The rule: before every request; a request under way ends at its wait (2 s for a block).
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    const QString text = prompts.Texts().last();
    QVERIFY2(text.startsWith("다운로드 실패 !\n"), qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression("ADDRESS 0x[0-9a-f]+: the line is gone; repeat the download")),
             qPrintable(text));
  }

  // A drive or link device that stops answering while the line stays: the window ends after
  // three unanswered requests in a row.
  void silentTargetEndsEachDownloadWindow_data() {
    QTest::addColumn<bool>("link");
    QTest::newRow("drive") << false;
    QTest::newRow("link device") << true;
  }
  // For the link device the link is switched off, and for a drive, drive 1 is unplugged. In both
  // cases the simulator itself keeps running.
  void silentTargetEndsEachDownloadWindow() {
    QFETCH(bool, link);
    Connect({1});
    Session().DriveLink().SetWaitUnitMilliseconds(0.3);
    m_image = WriteImage("big.bin", 4000);
    std::unique_ptr<QDialog> dialog;
    if (link)
      dialog = std::make_unique<QubixBootLoader>();
    else
      dialog = std::make_unique<DriverBoot>();
    dialog->show();
    PromptRecorder prompts;
    Load(*dialog, prompts, link ? 1127 : 1133);
    QTest::mouseClick(Button(*dialog, link ? 1128 : 1134), Qt::LeftButton);
    auto* progress = dialog->findChild<QProgressBar*>();
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 10, 20000);
    if (link)
      m_bus->SetLinkOn(false);
    else
      m_bus->Unplug(1);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 10000);
    const QString text = prompts.Texts().last();
    QVERIFY2(text.contains("no reply to 3 requests in a row; repeat the download"), qPrintable(text));
  }

  // A drive that stops answering during the erase: the event loop runs between two attempts
  // (a zero-time timer gets its turn), each failed attempt shows, the third ends the window.
  void silentEraseKeepsTheWindowResponsive() {
    Connect({3});
    // A very short wait unit keeps the three failing erase attempts within the 10-second limit.
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    DriverBoot dialog;
    dialog.show();
    PromptRecorder prompts;
    Load(dialog, prompts, 1133);
    Session().BootDriveNumber = 3;
    int turns = 0;
    QTimer zero;
    zero.setInterval(0);
    // The zero-interval timer counts event-loop turns. Each status change records the count at
    // that moment, so a larger count on a later attempt proves the loop ran in between.
    QObject::connect(&zero, &QTimer::timeout, [&turns] { ++turns; });
    std::vector<std::pair<QString, int>> shown;
    auto* status = dialog.findChild<QLineEdit*>("edit1024");
    QObject::connect(status, &QLineEdit::textChanged,
                     [&](const QString& text) { shown.emplace_back(text, turns); });
    QTest::mouseClick(Button(dialog, 1134), Qt::LeftButton);
    // Only the boot-mode check is stepped by hand. After the unplug, the window's own timer drives
    // the erase attempts.
    dialog.Step();  // boot-mode check, answered
    m_bus->Unplug(3);
    zero.start();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    std::vector<std::pair<QString, int>> attempts;
    for (const auto& s : shown)
      if (s.first.startsWith("Flash Erase")) attempts.push_back(s);
    // Exactly four "Flash Erase" texts are expected: the first one and then one per failed
    // attempt.
    QCOMPARE(attempts.size(), std::size_t{4});
    QCOMPARE(attempts[0].first, QStringLiteral("Flash Erase"));
    for (int i = 1; i <= 3; ++i) {
      QCOMPARE(attempts[i].first, QStringLiteral("Flash Erase failed %1/3 (no reply)").arg(i));
      QVERIFY2(attempts[i].second > attempts[i - 1].second, "no event-loop turn between attempts");
    }
    QCOMPARE(prompts.Texts().last(), QStringLiteral("[ 3] Flash Erase failed 3 times"));
  }

  void firmwareUpdateButtonOpensTheDriveDownload() {
    Connect({4});
    DrvInfo info;
    info.show();
    QString opened;
    // WhenModal runs the callback when a DriverBoot window is shown modally. The callback records
    // the title and the drive field, then presses EXIT so the click below returns.
    test::WhenModal<DriverBoot>([&opened](DriverBoot* window) {
      opened = window->windowTitle() + " " +
               window->findChild<QLineEdit*>("edit1148")->text();
      window->findChild<QPushButton*>("button1135")->click();
    });
    QTest::mouseClick(Button(info, 1128), Qt::LeftButton);
    QCOMPARE(opened, QStringLiteral("DARVIX-C BootLoader 4"));
    // Closing the download window leaves the info list open.
    QVERIFY(info.isVisible());
  }

  void bootLoaderButtonOpensTheLinkDownloadAndClosesAfterIt() {
    ResetAllStores();
    m_bus = test::StartBus({1});
    QVERIFY(m_bus);
    // The simulator's port is put first in the connect dialog's port list. It is cleared again at
    // the end so later tests do not see it.
    CConnectDialog::SetLeadingPorts({QString::fromStdString(m_bus->SlavePath())});
    CConnectDialog dialog;
    dialog.show();
    QString opened;
    test::WhenModal<QubixBootLoader>([&opened](QubixBootLoader* window) {
      opened = window->windowTitle();
      window->findChild<QPushButton*>("button1129")->click();
    });
    QTest::mouseClick(Button(dialog, 1128), Qt::LeftButton);
    QCOMPARE(opened, QStringLiteral("QUBIX BootLoader"));
    // After the link download window closes, the connect dialog closes too. The port stays open,
    // but Connected stays 0.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(Session().DriveLink().PortOpen(), 1);
    QCOMPARE(Session().Connected, 0);
    CConnectDialog::SetLeadingPorts({});
  }

 private:
  // Starts a simulator with the given drives and opens the link to it at 115200. It then marks
  // each drive as type 1 and sets Connected, so the windows see those drives as present.
  // noBootloader lists the drives that have no boot loader.
  void Connect(std::vector<int> drives, std::vector<int> noBootloader = {}) {
    ResetAllStores();
    Session().DriveLink().SetWaitUnitMilliseconds(2.0);
    sim::SimOptions options = test::BusOptions(drives);
    options.noBootloader = std::move(noBootloader);
    m_bus = std::make_unique<sim::SimBus>(options);
    std::string error;
    QVERIFY2(m_bus->Start(&error), error.c_str());
    QCOMPARE(Session().DriveLink().Open(m_bus->SlavePath(), 115200), 1);
    for (int id : drives) Session().DriveTable[id].driveType = 1;
    Session().Connected = 1;
  }
  // Byte i is (i*31+5) truncated to 8 bits, so byte 0 is 5 and byte 1 is 36. If the file cannot be
  // opened, the path is still returned, so the later load is what fails.
  QString WriteImage(const QString& name, int bytes) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return path;
    QByteArray data(bytes, 0);
    for (int i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 31 + 5);
    file.write(data);
    return path;
  }
  // Rebuilds the same bytes and runs them through FirmwareImageFromBytes. The expected checksum
  // therefore follows the same image rule the windows use.
  static std::uint32_t ImageChecksum(int bytes) {
    std::vector<std::uint8_t> data(bytes);
    for (int i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 5);
    return FirmwareImageFromBytes(data.data(), data.size()).checksum;
  }
  // Prompts are cleared after loading, so later checks see only what the download shows.
  void Load(QWidget& dialog, PromptRecorder& prompts, int loadButton) {
    prompts.QueueFile(m_image);
    QTest::mouseClick(Button(dialog, loadButton), Qt::LeftButton);
    prompts.Clear();
  }

  // The temporary directory and its images last as long as the test object.
  QTemporaryDir m_dir;
  QString m_image;
  std::unique_ptr<sim::SimBus> m_bus;
};

QTEST_MAIN(FirmwareTest)
#include "tst_firmware.moc"
