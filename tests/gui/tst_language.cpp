// The windows in Korean and in English: how the language is chosen, our texts, the texts taken
// from core and Qt's own buttons. Korean is the described UI and must not change.

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "core/link/DriveError.h"
#include "core/link/Link.h"
#include "gui/app/AppOptions.h"
#include "gui/app/AppSession.h"
#include "gui/app/CAboutDlg.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Look.h"
#include "gui/app/UiLanguage.h"
#include "core/drive/StepMachine.h"
#include "gui/common/DriveErrorBox.h"
#include "gui/common/Prompts.h"
#include "gui/common/SweepProgressDialog.h"
#include "gui/fleet/FleetDialog.h"
#include "tests/gui/GuiTestSupport.h"

using namespace velmora;

// Registering Language as a metatype is what lets it serve as a QTest column type in
// addColumn<Language> and be read back with QFETCH in the data-driven tests below.
Q_DECLARE_METATYPE(velmora::Language)

namespace {

// A job whose only request times out.
class TimingOutJob : public StepMachine {
 public:
  explicit TimingOutJob(Link& link) : StepMachine(link, 1, 0) {}
  int Progress() const override { return 0; }

 protected:
  // Every step ends the job through Fail(0), so the job finishes without a reply; the text it
  // leaves depends on the language set on the machine.
  void Step() override { Fail(0); }
};

// The failure text the job ends with in `language`, run without a window.
std::string FailureIn(Link& link, Language language) {
  // The job runs with no dialog or prompt around it, so the string returned is core's own failure
  // text; jobFailureFollowsTheLanguage uses it as the expected value.
  TimingOutJob job(link);
  // The language is set before the first Tick so the whole run, and therefore the final message,
  // uses it.
  job.SetLanguage(language);
  while (!job.Finished()) job.Tick();
  return job.Message();
}

// Used only to label a failed QVERIFY2 with the language's code.
QString Name(Language language) { return QString::fromLatin1(LanguageCode(language)); }

// The texts of a window's menus, one line per item.
QStringList MenuTitles(const CMainFrame& frame) {
  // Only the top-level titles of the menu bar are collected, not the items inside each menu.
  QStringList titles;
  for (QAction* popup : frame.menuBar()->actions()) titles << popup->text();
  return titles;
}

}  // namespace

class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test starts from empty shared stores, so a drive or setting left by an earlier test
  // cannot change which texts a window shows.
  void init() { ResetAllStores(); }
  // The choice is removed again: on Windows the settings are the registry, which no test folder
  // redirects.
  void cleanup() {
    // Korean is put back after each test, including the English rows, because other tests build
    // windows and expect the Korean texts.
    ApplyUiLanguage(Language::Korean);
    ToolSettings()->remove(QStringLiteral("Language"));
  }

  // Rows check the order command line, then stored setting, then locale. For example, "setting
  // wins over the system" has stored "ko" with locale en_US and gives Korean. An empty or "C"
  // locale gives Korean, and any other non-Korean locale gives English. The stored "english" is
  // not a code, so it is passed over and ko_KR decides.
  void chosenFromCommandLineThenSettingThenSystem_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Language>("expected");
    QTest::newRow("korean locale") << "" << "" << "ko_KR" << Language::Korean;
    QTest::newRow("C locale is the described UI") << "" << "" << "C" << Language::Korean;
    QTest::newRow("no locale at all") << "" << "" << "" << Language::Korean;
    QTest::newRow("english locale") << "" << "" << "en_US" << Language::English;
    QTest::newRow("german locale") << "" << "" << "de_DE" << Language::English;
    QTest::newRow("setting wins over the system") << "" << "ko" << "en_US" << Language::Korean;
    QTest::newRow("setting english on a korean system") << "" << "en" << "ko_KR"
                                                          << Language::English;
    QTest::newRow("--lang wins over the setting") << "ko" << "en" << "en_US" << Language::Korean;
    QTest::newRow("--lang en on a korean system") << "en" << "" << "ko_KR" << Language::English;
    QTest::newRow("unreadable setting: the system") << "" << "english" << "ko_KR"
                                                      << Language::Korean;
  }
  void chosenFromCommandLineThenSettingThenSystem() {
    QFETCH(QString, commandLine);
    QFETCH(QString, stored);
    QFETCH(QString, locale);
    QFETCH(Language, expected);
    // ChooseUiLanguage takes plain strings, so no real settings, arguments or locale are needed to
    // test the order.
    QCOMPARE(ChooseUiLanguage(commandLine, stored, locale), expected);
  }

  void commandLineTakesOnlyKoOrEn() {
    // The list starts with the program name, as argv does, and the code follows "--lang" as a
    // separate argument.
    const AppOptions en = ParseCommandLine({"velmora", "--lang", "en"});
    QVERIFY(en.error.isEmpty());
    QCOMPARE(en.language, QStringLiteral("en"));
    // Without --lang the language stays empty, which ChooseUiLanguage treats as no choice from the
    // command line.
    QVERIFY(ParseCommandLine({"velmora"}).language.isEmpty());
    // An unknown code is an error, not a silent fallback to the setting or the system.
    QVERIFY(!ParseCommandLine({"velmora", "--lang", "fr"}).error.isEmpty());
    // An empty value after --lang is rejected the same way.
    QVERIFY(!ParseCommandLine({"velmora", "--lang", ""}).error.isEmpty());
  }

  void settingIsKeptAndCheckedWhenRead() {
    // The setting is written and read as the short codes "en" and "ko", the same form --lang
    // takes.
    WriteLanguageSetting(Language::English);
    QCOMPARE(ReadLanguageSetting(), QStringLiteral("en"));
    WriteLanguageSetting(Language::Korean);
    QCOMPARE(ReadLanguageSetting(), QStringLiteral("ko"));
    // A value edited by hand that names no language counts as no choice.
    ToolSettings()->setValue(QStringLiteral("Language"), QStringLiteral("klingon"));
    // A stored value that is not a code reads as empty, just like a missing key, so the locale
    // decides.
    QCOMPARE(ReadLanguageSetting(), QString());
    ToolSettings()->remove(QStringLiteral("Language"));
    QCOMPARE(ReadLanguageSetting(), QString());
  }

  void mainWindowInBothLanguages_data() {
    QTest::addColumn<Language>("language");
    QTest::addColumn<QStringList>("menus");
    QTest::addColumn<QString>("connect");
    QTest::addColumn<QString>("connectTip");
    QTest::addColumn<QString>("ready");
    QTest::addColumn<QString>("strip");
    // The toolbar strip is a different resource for each language because the pictures hold the
    // task names.
    QTest::newRow("ko") << Language::Korean
                        << QStringList{"메뉴(&F)", "보기(&V)", "도움말(&H)"}
                        << "연결(&C)" << "연결" << "준비" << ":/art/toolbar.png";
    QTest::newRow("en") << Language::English << QStringList{"&File", "&View", "&Help"}
                        << "&Connect" << "Connect" << "Ready" << ":/art/toolbar-en.png";
  }
  void mainWindowInBothLanguages() {
    QFETCH(Language, language);
    QFETCH(QStringList, menus);
    QFETCH(QString, connect);
    QFETCH(QString, connectTip);
    QFETCH(QString, ready);
    QFETCH(QString, strip);
    // The language is applied before the frame is constructed, and all checks are made on that
    // frame.
    QVERIFY(ApplyUiLanguage(language));
    CMainFrame frame;
    QCOMPARE(MenuTitles(frame), menus);
    QCOMPARE(frame.Action(kCmdConnect)->text(), connect);
    QCOMPARE(frame.Action(kCmdConnect)->toolTip(), connectTip);
    QCOMPARE(frame.statusBar()->currentMessage(), ready);
    // The window title is the same in both languages.
    QCOMPARE(frame.windowTitle(), QStringLiteral("Velmora"));
    // The toolbar pictures carry the task names: the connect button's is the strip's first.
    const QImage first = QPixmap(strip).copy(0, 0, 83, 34).toImage();
    // The pixmap is converted to the strip image's format so that QImage equality compares pixels
    // and not storage formats.
    QCOMPARE(frame.Action(kCmdConnect)->icon().pixmap(83, 34).toImage().convertToFormat(
                 first.format()),
             first);
    // Texts the description gives in English stay English in both.
    QCOMPARE(frame.Action(kCmdShowMotion)->text(), QStringLiteral("Show Motion"));
    // The language menu names itself in both languages and marks the one in use.
    auto* korean = frame.findChild<QAction*>(QStringLiteral("languageKorean"));
    auto* english = frame.findChild<QAction*>(QStringLiteral("languageEnglish"));
    // Both actions are found by object name, so a missing one fails here instead of crashing on
    // the dereference below.
    QVERIFY(korean && english);
    QCOMPARE(korean->text(), QStringLiteral("한국어"));
    QCOMPARE(english->text(), QStringLiteral("English"));
    // Only the action for the language in use carries the check mark.
    QCOMPARE(korean->isChecked(), language == Language::Korean);
    QCOMPARE(english->isChecked(), language == Language::English);
  }

  // The choice is stored for the next start, and the box says so in both languages.
  void languageMenuStoresTheChoiceForTheNextStart() {
    // The test starts in Korean so it can show that choosing English does not switch the running
    // window.
    QVERIFY(ApplyUiLanguage(Language::Korean));
    CMainFrame frame;
    PromptRecorder prompts;
    frame.findChild<QAction*>(QStringLiteral("languageEnglish"))->trigger();
    QCOMPARE(ReadLanguageSetting(), QStringLiteral("en"));
    // Triggering English only stores the choice; UiLanguage() still reports Korean until the next
    // start.
    QCOMPARE(UiLanguage(), Language::Korean);  // this run keeps its language
    // Exactly one box appears. It holds both Korean and English wording, so a reader of either
    // language can understand it.
    QCOMPARE(prompts.Messages().size(), std::size_t{1});
    QVERIFY(prompts.Texts()[0].contains(QStringLiteral("다시 시작")));
    QVERIFY(prompts.Texts()[0].contains(QStringLiteral("started again")));
  }

  void aboutBoxInBothLanguages_data() {
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::newRow("ko") << Language::Korean << "Velmora 정보" << "Velmora, 버전 1.1 150915"
                        << "확인";
    QTest::newRow("en") << Language::English << "About Velmora" << "Velmora, version 1.1 150915"
                        << "OK";
  }
  void aboutBoxInBothLanguages() {
    QFETCH(Language, language);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QVERIFY(ApplyUiLanguage(language));
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), title);
    QCOMPARE(about.findChild<QLabel*>(QStringLiteral("aboutText"))->text(), text);
    // The OK button is looked up by its object name "button1" because its text differs between the
    // languages.
    QCOMPARE(about.findChild<QPushButton*>(QStringLiteral("button1"))->text(), button);
  }

  // Our own backup window: Korean in the Korean UI, its old English in the English one.
  void backupWindowInBothLanguages_data() {
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("caption");
    QTest::newRow("ko") << Language::Korean << "백업/복원" << "드라이버와 폴더를 선택하십시오."
                        << "메세지";
    QTest::newRow("en") << Language::English << "Backup/Restore"
                        << "Choose the drives and a folder." << "Message";
  }
  void backupWindowInBothLanguages() {
    QFETCH(Language, language);
    QFETCH(QString, title);
    QFETCH(QString, notice);
    QFETCH(QString, caption);
    QVERIFY(ApplyUiLanguage(language));
    // The dialog is built without a parent so it can be tested without a main frame.
    FleetDialog dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), title);
    PromptRecorder prompts;
    // Clicking backup on a freshly built dialog gives one notice; its text and caption follow the
    // language.
    dialog.findChild<QPushButton*>(QStringLiteral("backupButton"))->click();
    QCOMPARE(prompts.Messages().size(), std::size_t{1});
    QCOMPARE(prompts.Messages()[0].text, notice);
    QCOMPARE(prompts.Messages()[0].caption, caption);
  }

  // A question box as the application builds it: our text, and Qt's own buttons, both in the
  // chosen language (Qt's Korean only in Korean).
  void messageBoxAndQtButtonsInBothLanguages_data() {
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("ko") << Language::Korean << "메세지" << "취소";
    QTest::newRow("en") << Language::English << "Message" << "Cancel";
  }
  void messageBoxAndQtButtonsInBothLanguages() {
    QFETCH(Language, language);
    QFETCH(QString, caption);
    QFETCH(QString, cancel);
    QVERIFY(ApplyUiLanguage(language));
    // NoticeCaption() is read after ApplyUiLanguage, so the caption is in the chosen language.
    const auto box = MakeMessageBox(
        {nullptr, QStringLiteral("x"), NoticeCaption(), PromptIcon::Warning,
         PromptButtons::OkCancel});
    QCOMPARE(box->windowTitle(), caption);
    // The Cancel text comes from Qt's standard button and not from the application's own strings.
    QCOMPARE(box->button(QMessageBox::Cancel)->text(), cancel);
    // A plain QDialogButtonBox confirms that Qt's own button texts follow the chosen language, not
    // just the application's message box.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
  }

  // A drive error box shows core's text in the window's language.
  void driveErrorBoxFollowsTheLanguage_data() {
    QTest::addColumn<Language>("language");
    QTest::newRow("ko") << Language::Korean;
    QTest::newRow("en") << Language::English;
  }
  void driveErrorBoxFollowsTheLanguage() {
    QFETCH(Language, language);
    QVERIFY(ApplyUiLanguage(language));
    Link link;
    PromptRecorder prompts;
    // The expected text is computed by core's DriveErrorText from the same link and arguments, so
    // the test checks only the choice of language.
    ShowDriveError(link, 131, 1);
    QCOMPARE(prompts.Messages().size(), std::size_t{1});
    QCOMPARE(prompts.Texts()[0].toStdString(), DriveErrorText(link, 131, 1, language));
    // The other language's text must differ, otherwise a match above would not show which language
    // was used.
    const Language other = language == Language::Korean ? Language::English : Language::Korean;
    QVERIFY2(prompts.Texts()[0].toStdString() != DriveErrorText(link, 131, 1, other),
             qPrintable(Name(language)));
  }

  // A job a window starts reports its failure in the window's language.
  void jobFailureFollowsTheLanguage_data() { driveErrorBoxFollowsTheLanguage_data(); }
  void jobFailureFollowsTheLanguage() {
    QFETCH(Language, language);
    QVERIFY(ApplyUiLanguage(language));
    Link link;
    const Language other = language == Language::Korean ? Language::English : Language::Korean;
    // The job's standalone texts differ between the languages, which makes the comparison at the
    // end meaningful.
    QVERIFY(FailureIn(link, language) != FailureIn(link, other));
    PromptRecorder prompts;
    // The dialog takes ownership of the job through the unique_ptr; the test reaches it again only
    // through Machine().
    SweepProgressDialog dialog(nullptr, QStringLiteral("job"), QStringLiteral("job"), 1,
                               std::make_unique<TimingOutJob>(link));
    while (!dialog.Machine().Finished()) dialog.Step();
    QCOMPARE(prompts.Messages().size(), std::size_t{1});
    // The one box the dialog shows carries exactly the failure text core produces in the applied
    // language.
    QCOMPARE(prompts.Texts()[0].toStdString(), FailureIn(link, language));
  }

 private:
  // The object lives as long as the test object, so its settings arrangement covers every test
  // function.
  test::TempSettings m_settings;
};

QTEST_MAIN(LanguageTest)
#include "tst_language.moc"
