// The backup window against the in-process simulator: back up the checked drives into the
// chosen folder, change a drive, restore it, a folder that does not check out, and a log that
// keeps every run, with failed runs ending at a full bar; core's texts in the UI's language.

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/drive/DriveOps.h"
#include "core/link/Link.h"
#include "gui/app/UiLanguage.h"
#include "gui/common/Prompts.h"
#include "gui/fleet/FleetDialog.h"
#include "tests/gui/ParamsTestSupport.h"
#include "gui/app/AppSession.h"
#include "tests/common/OpsOut.h"

using namespace velmora;

// Drives the fleet backup window against a simulated bus holding drives 1 and 3. Each test builds
// a FleetDialog, presses its buttons by object name and pumps Step until Running turns false. It
// then compares Results, Log, the prompts PromptRecorder caught, the simulator's requests and the
// drives' stored parameters. cleanup puts the UI language back to Korean, closes the session link
// and drops the bus and stores, so every test starts alike and expects Korean texts except in the
// English data row. The metatype declaration lets Language be a QTest data column.
Q_DECLARE_METATYPE(velmora::Language)

namespace {

// Pumps the dialog by hand instead of through an event loop; the 100000-tick cap keeps a run that
// never ends from hanging, and the check afterwards records it as a failure, though QVERIFY here
// only returns from this helper, so the caller goes on.
void RunToEnd(FleetDialog& dialog) {
  for (int tick = 0; dialog.Running() && tick < 100000; ++tick) dialog.Step();
  QVERIFY(!dialog.Running());
}

}  // namespace

class TestFleet : public QObject {
  Q_OBJECT

 private slots:
  // Drives 1 and 3 answer on the simulated bus; every test expects exactly these two in the drive
  // list, in that order.
  void init() { m_bus = test::ConnectBus({1, 3}); QVERIFY(m_bus); }
  // The language goes back first so a test that switched to English leaves Korean for the next
  // one; the link is closed while the bus it uses still exists, and the stores are reset last.
  void cleanup() {
    ApplyUiLanguage(Language::Korean);
    Session().DriveLink().Close();
    m_bus.reset();
    ResetAllStores();
  }

  // Parameter 5 of drive 3 is set to 60 before the backup so there is a known value to compare
  // against and to restore later.
  void BackupThenRestore() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QCOMPARE(Darvix_SetParameter(Session().DriveLink(), 3, 5, 60), 1);
    PromptRecorder prompts;
    // The folder answer is queued before the button is pressed, so the recorded folder dialog
    // returns the temporary folder and the edit shows it.
    prompts.QueueFile(folder.path());
    FleetDialog dialog(nullptr);
    auto* drives = dialog.findChild<QListWidget*>(QStringLiteral("driveList"));
    QCOMPARE(drives->count(), 2);
    dialog.findChild<QPushButton*>(QStringLiteral("folderButton"))->click();
    QCOMPARE(prompts.FileDialogs().size(), std::size_t{1});
    QCOMPARE(prompts.FileDialogs()[0].kind, FileDialogKind::Folder);
    QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("folderEdit"))->text(), folder.path());

    dialog.findChild<QPushButton*>(QStringLiteral("backupButton"))->click();
    // While a backup runs, restore is disabled, so a second job cannot start mid-run.
    QVERIFY(dialog.Running());
    QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("restoreButton"))->isEnabled());
    RunToEnd(dialog);
    // One tab-separated line per checked drive, in list order; the manifest written into the
    // folder is what restore and diff read later.
    QCOMPARE(dialog.Results(), QStringList({"1\t저장됨", "3\t저장됨"}));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("manifest.json"))));

    // Changing the live value after the backup leaves exactly one difference: the diff line gives
    // drive 3, parameter 5, its name, the backed-up 60 and the current 90.
    QCOMPARE(Darvix_SetParameter(Session().DriveLink(), 3, 5, 90), 1);
    dialog.findChild<QPushButton*>(QStringLiteral("diffButton"))->click();
    RunToEnd(dialog);
    QCOMPARE(dialog.Results(),
             QStringList({QStringLiteral("3\t파라미터\t5\t%1\t60\t90").arg(ParameterNames[5])}));

    // Only drive 3 is restored: drive 1 is unchecked and gets no request.
    drives->item(0)->setCheckState(Qt::Unchecked);
    // Requests are cleared so the loop below sees only what the restore sent.
    m_bus->ClearRequests();
    dialog.findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();
    QCOMPARE(prompts.Messages().size(), std::size_t{1});  // the question, answered Yes
    RunToEnd(dialog);
    QCOMPARE(dialog.Results(), QStringList({"3\t복원하고 확인함"}));
    // Any request addressed to drive 1 would fail here, proving an unchecked drive is left alone.
    for (const sim::SimRequest& r : m_bus->Requests()) QCOMPARE(r.driveId, std::uint8_t{3});
    std::int32_t value = 0;
    // The restore is checked through the link and on the simulated drive's ROM copy, so it must
    // have reached ROM as well as the live value.
    QCOMPARE(Darvix_GetParameter(Session().DriveLink(), 3, 5, value), 1);
    QCOMPARE(value, 60);
    QCOMPARE(m_bus->Drive(3)->romParams[5], 60);
  }

  // The messages counted are the restore's own question, then one question per close press; the
  // diff afterwards adds none, leaving three.
  void ClosingDuringARestoreAsksFirst() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    PromptRecorder prompts;
    FleetDialog dialog(nullptr);
    // Typing the path into the edit skips the folder picker entirely.
    dialog.findChild<QLineEdit*>(QStringLiteral("folderEdit"))->setText(folder.path());
    dialog.findChild<QPushButton*>(QStringLiteral("backupButton"))->click();
    RunToEnd(dialog);

    dialog.findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();  // Yes
    // Twenty steps do not finish this restore, so the close below arrives while it is still
    // running.
    for (int tick = 0; tick < 20; ++tick) dialog.Step();
    QVERIFY(dialog.Running());
    prompts.QueueAnswer(PromptAnswer::No);
    dialog.findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    QCOMPARE(prompts.Messages().size(), std::size_t{2});
    QCOMPARE(prompts.Messages()[1].text, QStringLiteral("복원을 중단하시겠습니까 ?"));
    QVERIFY(dialog.Running());
    prompts.QueueAnswer(PromptAnswer::Yes);
    dialog.findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    QVERIFY(!dialog.Running());

    // A backup or a diff stops without a question.
    dialog.findChild<QPushButton*>(QStringLiteral("diffButton"))->click();
    QVERIFY(dialog.Running());
    dialog.findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    QVERIFY(!dialog.Running());
    QCOMPARE(prompts.Messages().size(), std::size_t{3});
  }

  // A drive switched off since the last backup fails the next one, which then leaves the last
  // as it was; a restore that fails its check; both end at 100 %, and the list still holds
  // every run under its own heading.
  void LogKeepsEveryRunAndFailedRunsEndAtFullBar() {
    // The subfolder saved does not exist yet; the first backup creates it with its manifest.
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = base.filePath(QStringLiteral("saved"));
    PromptRecorder prompts;
    FleetDialog dialog(nullptr);
    dialog.findChild<QLineEdit*>(QStringLiteral("folderEdit"))->setText(folder);
    auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("progress"));
    dialog.findChild<QPushButton*>(QStringLiteral("backupButton"))->click();
    RunToEnd(dialog);
    QCOMPARE(dialog.Results(), QStringList({"1\t저장됨", "3\t저장됨"}));
    QFile file(folder + QStringLiteral("/manifest.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first manifest is kept byte for byte to show that the failed second backup leaves it
    // untouched.
    const QByteArray manifest = file.readAll();
    file.close();

    // With drive 3 unplugged, the wait unit drops to 0.05 ms so its timeouts pass quickly; it is
    // set back to the protocol value only after the restore below.
    QVERIFY(m_bus->Unplug(3));
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    dialog.findChild<QPushButton*>(QStringLiteral("backupButton"))->click();
    RunToEnd(dialog);
    QCOMPARE(progress->value(), 100);
    const QStringList second = dialog.Results();
    // Five lines: drive 1 saved, drive 3's error, the note that drive 3 is in the existing backup
    // but was not saved now, the note that the existing backup stays as it was, and where the
    // drives that were saved went instead (a sibling folder whose name adds .partial- and more).
    QCOMPARE(second.size(), 5);
    QCOMPARE(second[0], QStringLiteral("1\t저장됨"));
    QVERIFY(second[1].startsWith(QStringLiteral("3\t")));
    QCOMPARE(second[2],
             QStringLiteral("드라이버 3은(는) %1의 백업에 있지만 이번에 저장되지 않았습니다").arg(folder));
    QCOMPARE(second[3], QStringLiteral("%1의 백업은 그대로입니다").arg(folder));
    // The folder is named with the system's own separators.
    QVERIFY(QDir::fromNativeSeparators(second[4]).startsWith(
        QStringLiteral("저장된 드라이버는 %1.partial-")
            .arg(QDir(base.path()).absoluteFilePath(QStringLiteral("saved")))));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), manifest);
    file.close();

    // The bar is zeroed by hand so reaching 100 below can only come from the failed restore.
    progress->setValue(0);
    dialog.findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();  // Yes
    RunToEnd(dialog);
    Session().DriveLink().SetWaitUnitMilliseconds(kProtocolWaitUnitMilliseconds);
    QCOMPARE(progress->value(), 100);
    QCOMPARE(dialog.Results().size(), 1);
    QVERIFY(dialog.Results()[0].startsWith(QStringLiteral("드라이버 3: ")));

    // Headings are log lines starting with "--- "; the second space-separated word is the run
    // kind.
    QStringList headings;
    for (const QString& line : dialog.Log())
      if (line.startsWith(QStringLiteral("--- "))) headings << line.section(QLatin1Char(' '), 1, 1);
    QCOMPARE(headings, QStringList({"BACKUP", "BACKUP", "RESTORE"}));
    // Three headings plus each run's results: 2 for the first backup, 5 for the second and 1 for
    // the restore, so 11, with the first result directly after its heading.
    QCOMPARE(dialog.Log().size(), 3 + 2 + 5 + 1);
    QCOMPARE(dialog.Log()[1], QStringLiteral("1\t저장됨"));
  }

  // A manifest the reader refuses makes the restore stop before any question or run: the only
  // prompt is the refusal and the bus receives nothing.
  void DamagedFolderSendsNothing() {
    QTemporaryDir folder;
    QFile manifest(folder.filePath(QStringLiteral("manifest.json")));
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    manifest.write("{\"format\": 7}");
    manifest.close();
    PromptRecorder prompts;
    FleetDialog dialog(nullptr);
    dialog.findChild<QLineEdit*>(QStringLiteral("folderEdit"))->setText(folder.path());
    m_bus->ClearRequests();
    dialog.findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();
    QVERIFY(!dialog.Running());
    QCOMPARE(prompts.Texts(), QStringList({"manifest.json: velmora 백업 매니페스트가 아닙니다"}));
    QVERIFY(m_bus->Requests().empty());
  }

  // A drive off during a backup into a new folder, then a restore of that folder, in each UI
  // language: the lines and the refusal come from core in the window's language.
  void MissingDriveInTheUiLanguage_data() {
    // Each row holds a language and the texts core should produce in it; listsMissing takes the
    // folder as %1.
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("listsMissing");  // %1: the folder
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("restored");
    QTest::newRow("ko") << Language::Korean << "1\t저장됨" << "%1의 백업에 빠진 드라이버가 적혀 있습니다"
                        << "드라이버 3: 이 백업에서 빠져 있습니다" << "1\t복원하고 확인함";
    QTest::newRow("en") << Language::English << "1\tsaved"
                        << "the backup at %1 lists the missing drives"
                        << "drive 3: missing from this backup" << "1\trestored and verified";
  }
  void MissingDriveInTheUiLanguage() {
    QFETCH(Language, language);
    QFETCH(QString, saved);
    QFETCH(QString, listsMissing);
    QFETCH(QString, refusal);
    QFETCH(QString, restored);
    // Switching must succeed for both rows; cleanup returns to Korean afterwards.
    QVERIFY(ApplyUiLanguage(language));
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = base.filePath(QStringLiteral("saved"));
    PromptRecorder prompts;
    FleetDialog dialog(nullptr);
    dialog.findChild<QLineEdit*>(QStringLiteral("folderEdit"))->setText(folder);
    // Unplugged before a backup into a new folder: there is no older backup, so only three lines
    // come back, the last naming the folder whose backup lists the missing drive.
    QVERIFY(m_bus->Unplug(3));
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    dialog.findChild<QPushButton*>(QStringLiteral("backupButton"))->click();
    RunToEnd(dialog);
    Session().DriveLink().SetWaitUnitMilliseconds(kProtocolWaitUnitMilliseconds);
    const QStringList lines = dialog.Results();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], saved);
    // Why drive 3 failed is the drive error in the same language: Hangul only in Korean.
    QVERIFY2(lines[1].startsWith(QStringLiteral("3\t")), qPrintable(lines[1]));
    // All characters below 0x80 means plain ASCII; only the English row may give such an error
    // line, so a Korean row whose drive error was left untranslated fails here.
    const bool ascii = std::all_of(lines[1].begin(), lines[1].end(),
                                   [](QChar c) { return c.unicode() < 0x80; });
    QVERIFY2(ascii == (language == Language::English), qPrintable(lines[1]));
    QCOMPARE(lines[2], listsMissing.arg(folder));

    // With drive 3 still checked, the restore is refused at once because drive 3 is missing from
    // this backup, and no run starts.
    dialog.findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();
    QVERIFY(!dialog.Running());
    QCOMPARE(prompts.Texts(), QStringList({refusal}));

    // Unchecking row 1 (drive 3) leaves only drive 1, which the backup holds, so this restore runs
    // after its question is answered Yes.
    dialog.findChild<QListWidget*>(QStringLiteral("driveList"))->item(1)->setCheckState(Qt::Unchecked);
    dialog.findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();  // Yes
    RunToEnd(dialog);
    QCOMPARE(dialog.Results(), QStringList({restored}));
  }

 private:
  // Created in init and released in cleanup after the link that uses it is closed.
  std::unique_ptr<sim::SimBus> m_bus;
};

QTEST_MAIN(TestFleet)
#include "tst_fleet.moc"
