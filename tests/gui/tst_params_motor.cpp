// The motor parameter list and its read/write progress against the in-process simulator, and
// the view's command 32793.

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "gui/app/AppSession.h"
#include "tests/gui/ParamsTestSupport.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/CVelmoraView.h"
#include "gui/common/Prompts.h"
#include "gui/params/MotorParaList.h"
#include "gui/params/MotorParaRead.h"
#include "core/params/MotorParamSweep.h"

using namespace velmora;

namespace {

// Command values filtered out of the simulator's request log with test::RequestsOf: parameter
// reads and parameter writes.
constexpr int kGetParameter = 16;
constexpr int kSetParameter = 32;
// Row index in the motor list; the drive parameter number is 100 + row, so this row is parameter
// 106, which init sets to 20 on the drive.
constexpr int kRunCurrent = 6;  // "RUN_CRNT", 0~24

// Reduces each request to its first payload byte, or -1 if the payload is empty. Here that byte is
// the parameter number or item index, so two requests with payloads {100, ...} and {101, ...} give
// {100, 101}.
std::vector<int> Numbers(const std::vector<sim::SimRequest>& requests) {
  std::vector<int> numbers;
  for (const sim::SimRequest& r : requests) numbers.push_back(r.payload.empty() ? -1 : r.payload[0]);
  return numbers;
}

// The sweep a full read or a save is expected to send, in order: parameters 100 through 230, 131
// numbers. These are rows 0 to 130 of a 255-row list.
std::vector<int> MotorNumbers() {
  std::vector<int> numbers;
  for (int n = 100; n <= 230; ++n) numbers.push_back(n);
  return numbers;
}

// Finds a button by its object name "button<id>"; returns null when the dialog has none.
QPushButton* Button(QWidget& dialog, int id) {
  return dialog.findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}

}  // namespace

// Runs each case against a simulated bus with drive 1 attached, and against the shared session
// that ResetAllStores clears between cases.
class MotorParamsTest : public QObject {
  Q_OBJECT

 private slots:
  // The drive's RUN_CRNT is set to 20, away from the list's default of 13, so a read value can be
  // told from a default. The request log is then cleared, so each case sees only its own traffic.
  // ReadDrive makes the windows read and write drive 1.
  void init() {
    m_bus = test::ConnectBus({1});
    QVERIFY(m_bus);
    QCOMPARE(Darvix_SetParameter(Session().DriveLink(), 1, 100 + kRunCurrent, 20), 1);
    m_bus->ClearRequests();
    Session().ReadDrive = 1;
  }
  // The link is closed while the bus it was opened on still exists. The stores are then reset so
  // values read in one case cannot show up in the next.
  void cleanup() {
    Session().DriveLink().Close();
    m_bus.reset();
    ResetAllStores();
  }

  // OnMotorParameters blocks in the modal list. The WhenModal callback runs inside it: it captures
  // the rows, then clicks button 1146, which the last check treats as CLOSE.
  void viewReadsTheMotorParametersThenOpensTheList() {
    CMainFrame frame;
    Session().DriveTable[1].driveType = 1;
    PromptRecorder prompts;
    QStringList runCurrentRow;
    QStringList unnamedRow;
    int rows = 0;
    test::WhenModal<MotorParaList>([&](MotorParaList* list) {
      rows = list->List()->rowCount();
      runCurrentRow = test::RowTexts(list->List(), kRunCurrent);
      unnamedRow = test::RowTexts(list->List(), 200);
      QCOMPARE(list->windowTitle(), QStringLiteral("Motor Parameter Edit"));
      QCOMPARE(test::Headers(list->List()), QStringList({"No.", "Name", "Field", "Default", "Value"}));
      QCOMPARE(test::Widths(list->List()), QList<int>({38, 165, 135, 70, 70}));
      QCOMPARE(list->List()->rowHeight(0), 20);
      Button(*list, 1146)->click();
    });
    frame.View()->OnMotorParameters();
    QVERIFY(test::RequestsOf(*m_bus, kSetParameter).empty());
    // Opening from the view reads each of the 131 parameters exactly once, in order, and writes
    // none.
    QCOMPARE(Numbers(test::RequestsOf(*m_bus, kGetParameter)), MotorNumbers());
    QCOMPARE(Session().MotorValues.values[1][kRunCurrent], 20);
    // The list has 255 rows, but only rows 0 to 130 are read, so row 200 shows no value.
    QCOMPARE(rows, 255);
    QCOMPARE(runCurrentRow, QStringList({"  6", "RUN_CRNT", "0~24", "13", "20"}));
    QCOMPARE(unnamedRow, QStringList({"200", "", "0~0", "0", ""}));  // never read
    QVERIFY(prompts.Messages().empty());
    QVERIFY(test::RequestsOf(*m_bus, kSetParameter).empty());  // CLOSE writes nothing
  }

  // Short waits let the unplugged drive's timeout pass quickly. The read fails with exactly one
  // error box, and the list opens anyway.
  void aFailedReadStillOpensTheList() {
    CMainFrame frame;
    Session().DriveTable[1].driveType = 1;
    PromptRecorder prompts;
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    m_bus->Unplug(1);
    bool opened = false;
    test::WhenModal<MotorParaList>([&](MotorParaList* list) {
      opened = true;
      list->accept();
    });
    frame.View()->OnMotorParameters();
    QVERIFY(opened);
    QCOMPARE(prompts.Messages().size(), std::size_t(1));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Error Message"));
    QVERIFY(prompts.Messages()[0].text.contains(QStringLiteral("드라이버 ID 번호: 1,a0")));
  }

  // Escape during the read leaves the rest of the rows unread: they show no value and SAVE sends
  // only what was read, plus a row the user typed into.
  void saveAfterACancelledReadSendsOnlyWhatWasRead() {
    // Built with no parent and shown rather than exec'd, so the sweep advances only when the test
    // calls Step. It starts in Settling.
    MotorParaRead reader(nullptr, MotorParamSweep::Mode::Read);
    reader.show();  // the timer runs only under exec(): the test ticks it
    QCOMPARE(reader.Machine().GetState(), StepMachine::State::Settling);
    // 25 ticks leave exactly five reads sent, parameters 100 to 104, as the check after the Escape
    // shows.
    for (int tick = 0; tick < 20 + 5; ++tick) reader.Step();
    QTest::keyClick(&reader, Qt::Key_Escape);
    QCOMPARE(reader.Machine().GetState(), StepMachine::State::Cancelled);
    QCOMPARE(Numbers(test::RequestsOf(*m_bus, kGetParameter)), (std::vector<int>{100, 101, 102, 103, 104}));

    // A list opened after the cancelled read shows the drive's values for rows 0 to 4 only.
    MotorParaList list;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    PromptRecorder prompts;
    for (int row = 0; row < 5; ++row)
      QCOMPARE(list.List()->item(row, 4)->text(), QString::number(m_bus->Drive(1)->motorParams[row]));
    for (int row : {5, kRunCurrent, 40, 130}) QCOMPARE(list.List()->item(row, 4)->text(), QString());
    test::DoubleClickCell(list.List(), 40, 4);  // INPOS_TIME, 1~250
    QCOMPARE(list.Editor()->text(), QString());
    QTest::keyClicks(list.Editor(), "12");
    QTest::keyClick(list.Editor(), Qt::Key_Return);
    test::DoubleClickCell(list.List(), kRunCurrent, 4);  // opened and left empty: stays unread
    QTest::keyClick(list.Editor(), Qt::Key_Return);

    // Cleared so that only SAVE's writes are counted.
    m_bus->ClearRequests();
    Button(list, 1127)->click();
    // SAVE writes the five rows that were read plus row 40 (parameter 140) that was typed. Row 6,
    // opened but left empty, is not sent.
    QCOMPARE(Numbers(test::RequestsOf(*m_bus, kSetParameter)), (std::vector<int>{100, 101, 102, 103, 104, 140}));
    QCOMPARE(m_bus->Drive(1)->motorParams[40], 12);
    QCOMPARE(m_bus->Drive(1)->motorParams[kRunCurrent], 20);  // the drive keeps its own
    QVERIFY(prompts.Messages().empty());
  }

  // "stored" is the store's value after an accepted edit. When a message is expected the value
  // from before the edit is checked instead, and "stored" is not used. Row 140's range is 0~0, so
  // typing 0 is accepted and 1 is refused.
  void invalidValuesAreReportedAndNotStored_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("stored");
    QTest::newRow("RUN_CRNT 300") << kRunCurrent << "300" << "Invalid data -> 6,0 ~ 24" << 3;
    QTest::newRow("USER_SW_FREQ 14") << 81 << "14" << "Invalid data -> 81,15 ~ 60" << 0;
    QTest::newRow("row without a name, 1") << 140 << "1" << "Invalid data -> 140,0 ~ 0" << 0;
    QTest::newRow("row without a name, 0") << 140 << "0" << "" << 0;
    QTest::newRow("RUN_CRNT 24") << kRunCurrent << "24" << "" << 24;
  }
  void invalidValuesAreReportedAndNotStored() {
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, stored);
    MotorParaList list;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    PromptRecorder prompts;
    // Captured before the edit so a refused value can be checked against it.
    const std::int32_t before = MotorValue(Session().MotorValues, 1, row);
    const QString beforeText = list.List()->item(row, 4)->text();
    test::DoubleClickCell(list.List(), row, 4);
    QLineEdit* editor = list.Editor();
    QVERIFY(editor->isVisible());
    editor->selectAll();
    QTest::keyClicks(editor, typed);  // every keystroke within the limits is stored
    QTest::keyClick(editor, Qt::Key_Return);
    // Return closes the editor whether the value was accepted or refused.
    QVERIFY(!editor->isVisible());
    QCOMPARE(prompts.Texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // The caption of the refusal box ends with a space.
    if (!message.isEmpty()) QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Velmora "));
    // A refused value puts the row back as it was before the edit, store and cell alike.
    QCOMPARE(int(MotorValue(Session().MotorValues, 1, row)), message.isEmpty() ? stored : int(before));
    QCOMPARE(list.List()->item(row, 4)->text(), message.isEmpty() ? typed : beforeText);
    // The list opened without a read: a refused edit leaves the row unread, so SAVE skips it.
    QCOMPARE(MotorValueKnown(Session().MotorValues, 1, row), message.isEmpty());
    // Other columns, Enter and Escape do nothing.
    test::DoubleClickCell(list.List(), row, 2);
    QVERIFY(!editor->isVisible());
    // Neither key closes the list: it stays visible.
    QTest::keyClick(&list, Qt::Key_Escape);
    QTest::keyClick(&list, Qt::Key_Return);
    QVERIFY(list.isVisible());
  }

  // Drive 1's store is filled with the simulator's own values so no write is refused. Then two of
  // them are changed, and a value is stored for drive 2, which the save must not touch.
  void saveWritesEveryValueToItsOwnDrive() {
    // Values the drive takes: a refused one would end the write.
    const auto sim = m_bus->Drive(1);
    QVERIFY(sim);
    for (int i = 0; i < MotorParamSweep::kRows; ++i) StoreMotorValue(Session().MotorValues, 1, i, sim->motorParams[i]);
    StoreMotorValue(Session().MotorValues, 2, kRunCurrent, 9);  // another drive's value stays where it is
    StoreMotorValue(Session().MotorValues, 1, kRunCurrent, 12);
    StoreMotorValue(Session().MotorValues, 1, 130, 1);
    MotorParaList list;
    list.show();
    PromptRecorder prompts;
    bool progressShown = false;
    // The write runs in the same progress window as a read. It keeps the title "Motor Parameter
    // Read", reports Writing(), and names its bar progress1126.
    test::WhenModal<MotorParaRead>([&](MotorParaRead* progress) {
      progressShown = progress->windowTitle() == QStringLiteral("Motor Parameter Read") &&
                      progress->Writing() &&
                      progress->Progress()->objectName() == QStringLiteral("progress1126");
    });
    Button(list, 1127)->click();
    QVERIFY(progressShown);
    // SAVE writes all 131 parameters of ReadDrive, in order, and reads nothing.
    QCOMPARE(Numbers(test::RequestsOf(*m_bus, kSetParameter)), MotorNumbers());
    QVERIFY(test::RequestsOf(*m_bus, kGetParameter).empty());
    const auto drive = m_bus->Drive(1);
    QCOMPARE(drive->motorParams[kRunCurrent], 12);
    QCOMPARE(drive->motorParams[130], 1);
    QCOMPARE(Session().MotorValues.values[2][kRunCurrent], 9);
    QVERIFY(prompts.Messages().empty());  // no confirmation, no completion box
    // The list stays open after the save.
    QVERIFY(list.isVisible());
  }

 private:
  // Created in init and released in cleanup, after the session link on it has been closed.
  std::unique_ptr<sim::SimBus> m_bus;
};

QTEST_MAIN(MotorParamsTest)
#include "tst_params_motor.moc"
