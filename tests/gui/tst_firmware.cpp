// The two download windows against the in-process simulator: their controls, the texts through
// a complete download and through each failure, locked buttons, closing while a download runs,
// and the two buttons that open them.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/firmware/FirmwareState.h"
#include "core/stores/Stores.h"
#include "gui/common/DisplayFont.h"
#include "gui/common/Prompts.h"
#include "gui/connect/CConnectDialog.h"
#include "gui/connect/DrvInfo.h"
#include "gui/firmware/DriverBoot.h"
#include "gui/firmware/QubixBootLoader.h"
#include "tests/gui/ParamsTestSupport.h"

using namespace velmora;

namespace {

QPushButton* Button(QWidget& dialog, int id) {
  return dialog.findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}
QString Field(QWidget& dialog, int id) {
  return dialog.findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id))->text();
}
bool Enabled(QWidget& dialog, std::initializer_list<int> ids, bool enabled) {
  for (int id : ids)
    if (Button(dialog, id)->isEnabled() != enabled) return false;
  return true;
}

// Ticks a window's download to its end (the tests drive the timer themselves).
template <typename Window>
void TickToEnd(Window& window) {
  for (int i = 0; i < 1000 && window.Downloading(); ++i) window.Step();
}

}  // namespace

class FirmwareTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ResetFirmwareState();
    QVERIFY(m_dir.isValid());
    m_image = WriteImage("fw.bin", 103);
  }
  void cleanup() {
    CloseCommPort();
    m_bus.reset();
    SetWaitUnitMilliseconds(2.0);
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
    QCOMPARE(Field(dialog, 1148), QStringLiteral("9"));
    QCOMPARE(dialog.findChild<QLineEdit*>("edit1148")->font().pointSize(),
             SharedDisplayFont().pointSize());
  }

  void driveStepButtonsWrapOverPresentDrives() {
    Connect({2, 5, 9});
    DriverBoot dialog;
    BootDriveNumber = 5;
    dialog.OnNext();
    QCOMPARE(Field(dialog, 1148), QStringLiteral("9"));
    QTest::mouseClick(Button(dialog, 1149), Qt::LeftButton);
    QCOMPARE(Field(dialog, 1148), QStringLiteral("2"));
    QTest::mouseClick(Button(dialog, 1150), Qt::LeftButton);
    QCOMPARE(Field(dialog, 1148), QStringLiteral("9"));
    QCOMPARE(BootDriveNumber, 9);
  }

  void fileLoadShowsTheImageOrRefusesIt() {
    Connect({1});
    DriverBoot dialog;
    PromptRecorder prompts;
    QTest::mouseClick(Button(dialog, 1133), Qt::LeftButton);  // cancelled
    QCOMPARE(prompts.FileDialogs().size(), std::size_t{1});
    QCOMPARE(prompts.FileDialogs()[0].filter, QStringLiteral("*.bin"));
    QVERIFY(!Button(dialog, 1134)->isEnabled());

    prompts.QueueFile(m_image);
    QTest::mouseClick(Button(dialog, 1133), Qt::LeftButton);
    QCOMPARE(Field(dialog, 1131), QStringLiteral("fw.bin"));
    QCOMPARE(Field(dialog, 1022), QStringLiteral("0x%1").arg(ImageChecksum(103), 0, 16));
    QVERIFY(Button(dialog, 1134)->isEnabled());

    // Without a whole word, and missing: refused, the loaded image stays.
    for (const QString& bad : {WriteImage("short.bin", 3), m_dir.filePath("missing.bin")}) {
      prompts.QueueFile(bad);
      QTest::mouseClick(Button(dialog, 1133), Qt::LeftButton);
    }
    QCOMPARE(prompts.Texts(), QStringList({"FILE OPEN ERROR !", "FILE OPEN ERROR !"}));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Velmora "));
    QCOMPARE(Field(dialog, 1131), QStringLiteral("fw.bin"));
    QVERIFY(Button(dialog, 1134)->isEnabled());
  }

  void completeDownloadToOneDrive() {
    Connect({1, 3});
    DriverBoot dialog;
    dialog.show();
    PromptRecorder prompts;
    Load(dialog, prompts, 1133);
    QTest::mouseClick(Button(dialog, 1134), Qt::LeftButton);
    QCOMPARE(prompts.Texts(), QStringList{"0"});
    QVERIFY(dialog.TimerActive());

    dialog.Step();  // boot-mode check
    QCOMPARE(Field(dialog, 1023), QStringLiteral("BOOTVER 1 2"));
    QCOMPARE(Field(dialog, 1024), QStringLiteral("Flash Erase"));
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
    dialog.Step();  // checksum
    const QString sum = QString::number(ImageChecksum(103), 16);
    QCOMPARE(Field(dialog, 1024), QStringLiteral("CHKSUM %1 %1").arg(sum));
    QCOMPARE(prompts.Texts(), QStringList{"다운로드 성공 !"});
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Velmora "));
    QVERIFY(!dialog.TimerActive());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(Enabled(dialog, {1135, 1150, 1149}, true));
    QCOMPARE(m_bus->Drive(3)->flash.size(), std::size_t{25});
  }

  void downloadFailures_data() {
    QTest::addColumn<QString>("console");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no boot loader") << "" << false << "드라이버에 부트로더가 존재하지 않습니다."
                                    << "Error Message";
    QTest::newRow("lost write reply") << "boot 3 lose-reply 2" << false << "다운로드 실패 !"
                                      << "Velmora ";
    QTest::newRow("wrong checksum") << "boot 3 wrong-checksum on" << false << "다운로드 실패 !"
                                    << "Velmora ";
    QTest::newRow("all drives") << "" << true << "FAIL REPORT : [9] - No Exist\n" << "Velmora ";
  }
  void downloadFailures() {
    QFETCH(QString, console);
    QFETCH(bool, all);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    Connect({1, 3, 9}, {9});
    SetWaitUnitMilliseconds(0.3);
    if (!console.isEmpty()) QCOMPARE(m_bus->Console(console.toStdString()), std::string("ok"));
    DriverBoot dialog;
    dialog.show();
    PromptRecorder prompts;
    Load(dialog, prompts, 1133);
    BootDriveNumber = all ? 3 : (message.contains("부트로더") ? 9 : 3);
    dialog.findChild<QCheckBox*>("check1151")->setChecked(all);
    QTest::mouseClick(Button(dialog, 1134), Qt::LeftButton);
    TickToEnd(dialog);
    QCOMPARE(prompts.Texts(), QStringList({all ? "1" : "0", message}));
    QCOMPARE(prompts.Messages()[1].caption, caption);
    QVERIFY(!dialog.isVisible());
    if (all) QCOMPARE(BootDriveNumber, 100);
  }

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
    m_bus->ClearRequests();
    dialog.Step();
    QVERIFY(m_bus->Requests().empty());
  }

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
    dialog.Step();
    const QString sum = QString::number(ImageChecksum(103), 16);
    QCOMPARE(Field(dialog, 1024), QStringLiteral("CHKSUM %1 %1").arg(sum));
    QCOMPARE(prompts.Texts(), QStringList{"다운로드 성공 !"});
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_bus->LinkFlash().size(), std::size_t{25});
  }

  void qubixBootLoaderFailures() {
    Connect({1});
    SetWaitUnitMilliseconds(0.3);
    {
      // No boot-mode reply: idle, only status line 1 changed, FILE SEND can be pressed again.
      QubixBootLoader dialog;
      dialog.show();
      PromptRecorder prompts;
      Load(dialog, prompts, 1127);
      m_bus->SetLinkOn(false);
      QTest::mouseClick(Button(dialog, 1128), Qt::LeftButton);
      QVERIFY(prompts.Messages().empty());
      QCOMPARE(Field(dialog, 1023), QStringLiteral("Boot Mode Check"));
      QCOMPARE(Field(dialog, 1024), QString());
      QVERIFY(!dialog.TimerActive());
      QVERIFY(Enabled(dialog, {1127, 1128, 1129}, true));
      QVERIFY(dialog.isVisible());
      m_bus->SetLinkOn(true);
      QTest::mouseClick(Button(dialog, 1129), Qt::LeftButton);  // EXIT closes
      QVERIFY(!dialog.isVisible());
    }
    {
      QCOMPARE(m_bus->Console("boot 0 lose-request 2"), std::string("ok"));
      QubixBootLoader dialog;
      dialog.show();
      PromptRecorder prompts;
      Load(dialog, prompts, 1127);
      QTest::mouseClick(Button(dialog, 1128), Qt::LeftButton);
      TickToEnd(dialog);
      QCOMPARE(prompts.Texts(), QStringList{"다운로드 실패 !"});
      QCOMPARE(test::RequestsOf(*m_bus, 82).size(), std::size_t{3});
    }
  }

  void firmwareUpdateButtonOpensTheDriveDownload() {
    Connect({4});
    DrvInfo info;
    info.show();
    QString opened;
    test::WhenModal<DriverBoot>([&opened](DriverBoot* window) {
      opened = window->windowTitle() + " " +
               window->findChild<QLineEdit*>("edit1148")->text();
      window->findChild<QPushButton*>("button1135")->click();
    });
    QTest::mouseClick(Button(info, 1128), Qt::LeftButton);
    QCOMPARE(opened, QStringLiteral("DARVIX-C BootLoader 4"));
    QVERIFY(info.isVisible());
  }

  void bootLoaderButtonOpensTheLinkDownloadAndClosesAfterIt() {
    ResetAllStores();
    m_bus = test::StartBus({1});
    QVERIFY(m_bus);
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
    QVERIFY(!dialog.isVisible());
    QCOMPARE(PortOpen, 1);
    QCOMPARE(Connected, 0);
    CConnectDialog::SetLeadingPorts({});
  }

 private:
  void Connect(std::vector<int> drives, std::vector<int> noBootloader = {}) {
    ResetAllStores();
    SetWaitUnitMilliseconds(2.0);
    sim::SimOptions options;
    options.drives = drives;
    options.noBootloader = std::move(noBootloader);
    m_bus = std::make_unique<sim::SimBus>(options);
    std::string error;
    QVERIFY2(m_bus->Start(&error), error.c_str());
    QCOMPARE(OpenCommPort(m_bus->SlavePath(), 115200), 1);
    for (int id : drives) DriveTable[id].driveType = 1;
    Connected = 1;
  }
  QString WriteImage(const QString& name, int bytes) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return path;
    QByteArray data(bytes, 0);
    for (int i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 31 + 5);
    file.write(data);
    return path;
  }
  static std::uint32_t ImageChecksum(int bytes) {
    std::vector<std::uint8_t> data(bytes);
    for (int i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 5);
    return FirmwareImageFromBytes(data.data(), data.size()).checksum;
  }
  void Load(QWidget& dialog, PromptRecorder& prompts, int loadButton) {
    prompts.QueueFile(m_image);
    QTest::mouseClick(Button(dialog, loadButton), Qt::LeftButton);
    prompts.Clear();
  }

  QTemporaryDir m_dir;
  QString m_image;
  std::unique_ptr<sim::SimBus> m_bus;
};

QTEST_MAIN(FirmwareTest)
#include "tst_firmware.moc"
