// The parameter setting dialog and its read progress against the in-process simulator:
// opening, in-place editing, Select Revolution, SAVE (ROM), drive stepping, parameter files,
// the keys it swallows and the view's command 32780.

#include <QButtonGroup>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "tests/gui/ParamsTestSupport.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/CVelmoraView.h"
#include "gui/common/Prompts.h"
#include "gui/params/DarvixParaList.h"
#include "gui/params/ParaRead.h"
#include "gui/params/SelectRev.h"
#include "core/params/ParameterFile.h"
#include "gui/app/AppSession.h"

using namespace velmora;

namespace {

// Checks the parameter dialog, its read progress dialog and the view against a simulated bus.
// Before each test, init connects the drives 1, 3 and 7, seeds drive 3 and clears the recorded
// requests, so each assertion counts only the traffic the test itself causes. Widgets are found by
// the object names "button<id>" and "radio<id>". Bus requests are filtered by command code and
// drive, and their first payload element is read as the parameter number. PromptRecorder captures
// message boxes and file dialogs, and hands back queued answers and file paths. cleanup closes the
// drive link before the bus goes away, then resets the shared session stores.
constexpr int kGetParameter = 16;
constexpr int kSetParameter = 32;
// kSaveAll is the command of the final request of a successful SAVE (ROM), sent after the 32
// single writes.
constexpr int kSaveAll = 4;

// Looks up a child by the object name "button" plus the id. findChild gives nullptr when no child
// has that name.
QPushButton* Button(QWidget& dialog, int id) {
  return dialog.findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}
// Logic flags use radio pairs: flag i has 1003+2i for its first choice and 1004+2i for its second,
// as the escaped-read test relies on.
QRadioButton* Radio(QWidget& dialog, int id) {
  return dialog.findChild<QRadioButton*>(QStringLiteral("radio%1").arg(id));
}

// Keeps the request order, so comparing against ZeroTo31 checks the sequence as well as the set.
// Requests for other drives, and requests with an empty payload, are skipped.
std::vector<int> Numbers(const std::vector<sim::SimRequest>& requests, int driveId) {
  std::vector<int> numbers;
  for (const sim::SimRequest& r : requests)
    if (r.driveId == driveId && !r.payload.empty()) numbers.push_back(r.payload[0]);
  return numbers;
}

// The expected sequence of a full sweep: parameter numbers 0 through 31 in ascending order.
std::vector<int> ZeroTo31() {
  std::vector<int> all(32);
  for (int n = 0; n < 32; ++n) all[n] = n;
  return all;
}

}  // namespace

// QTest runs init before and cleanup after every private slot. Each slot named with "_data"
// supplies the rows for the slot of the same name without the suffix.
class ParamsTest : public QObject {
  Q_OBJECT

 private slots:
  // Connects a bus on which only the drives 1, 3 and 7 answer. Every other id, such as 5, times
  // out.
  void init() {
    m_bus = test::ConnectBus({1, 3, 7});
    QVERIFY(m_bus);
    // Distinct values on drive 3: 4000 pulses per revolution (max speed within its 200000),
    // accel 250, alarm logic H, org speed 1234.
    for (auto [number, value] : {std::pair{0, 7}, {1, 200000}, {3, 250}, {9, 1}, {17, 1234}})
      QCOMPARE(Darvix_SetParameter(Session().DriveLink(), 3, number, value), 1);
    // Drive 7 gets its own accel time, 777, so a read of drive 7 can be told apart from drive 3's
    // 250.
    QCOMPARE(Darvix_SetParameter(Session().DriveLink(), 7, 3, 777), 1);
    // Drops the setup writes so they never show up in later request counts.
    m_bus->ClearRequests();
    // Both the dialog's drive and the last-read drive start at 3, so Start reads drive 3.
    Session().ParamDrive = 3;
    Session().ReadDrive = 3;
  }
  // The link is closed before the bus is destroyed. ResetAllStores keeps session values from
  // leaking into the next test.
  void cleanup() {
    Session().DriveLink().Close();
    m_bus.reset();
    ResetAllStores();
  }

  // Start reads the whole drive before the dialog is shown. A read without errors raises no
  // prompt.
  void openingReadsTheDriveAndShowsItsValues() {
    DarvixParaList dialog;
    PromptRecorder prompts;
    QVERIFY(dialog.Start());
    QCOMPARE(Numbers(test::RequestsOf(*m_bus, kGetParameter), 3), ZeroTo31());
    QVERIFY(prompts.Messages().empty());
    dialog.show();

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Parameter setting"));
    const QStringList headers = {"No.", "Name", "Field", "Default", "Value", "Comment"};
    const QList<int> widths = {38, 165, 135, 70, 70, 70};
    for (QTableWidget* list : {dialog.List1(), dialog.List2()}) {
      QCOMPARE(test::Headers(list), headers);
      QCOMPARE(test::Widths(list), widths);
    }
    QCOMPARE(dialog.List1()->rowCount(), 15);
    QCOMPARE(dialog.List2()->rowCount(), 9);
    // Column 4 holds the drive's value. Column 2 holds the allowed range, and for the speed rows
    // that range depends on parameter 0.
    QCOMPARE(test::RowTexts(dialog.List1(), 0),
             QStringList({"G1-0", "Pulse Per Revolution", "200~40000", "10000", "4000", ""}));
    // The speed rows follow the drive's 4000 pulses per revolution.
    QCOMPARE(test::RowTexts(dialog.List1(), 1),
             QStringList({"G1-1", "Max Speed [pps]", "1~200000", "500000", "200000", ""}));
    // Row 6 carries the same resolution-dependent limit as row 1.
    QCOMPARE(dialog.List1()->item(6, 2)->text(), QStringLiteral("1~200000"));
    QCOMPARE(test::RowTexts(dialog.List1(), 3),
             QStringList({"G1-3", "Accel Time [msec]", "1~9999", "100", "250", ""}));
    QCOMPARE(test::RowTexts(dialog.List1(), 10),
             QStringList({"G1-10", "S/W Limit- [pulse]", "-134217727~134217727", "-134217727",
                          "-134217727", ""}));
    QCOMPARE(test::RowTexts(dialog.List2(), 0),
             QStringList({"G2-0", "Org Speed [pps]", "1~500000", "5000", "1234", ""}));
    // Parameter 9 was set to 1 in init, so the second radio of the first flag pair is checked.
    QVERIFY(Radio(dialog, 1004)->isChecked());  // alarm logic H
    // Parameter 10 was never set, so its 0 shows as the first radio of pair 1005/1006.
    QVERIFY(Radio(dialog, 1005)->isChecked());  // servo-on logic L

    const struct {
      int id;
      const char* text;
    } buttons[] = {{1020, "DEFAULT"},     {1022, "LOAD (ROM)"},  {1023, "SAVE (ROM)"},
                   {1024, "LOAD (FILE)"}, {1026, "SAVE (FILE)"}, {1025, "CLOSE"},
                   {1027, "<<"},          {1028, ">>"}};
    for (const auto& b : buttons) QCOMPARE(Button(dialog, b.id)->text(), QString::fromLatin1(b.text));
    const struct {
      int id;
      const char* text;
    } radios[] = {{1003, "L"}, {1012, "CCW"}, {1015, "S-STOP"}, {1018, "E-STOP"}};
    for (const auto& r : radios) QCOMPARE(Radio(dialog, r.id)->text(), QString::fromLatin1(r.text));
    auto* drive = dialog.findChild<QLineEdit*>("edit1021");
    QCOMPARE(drive->text(), QStringLiteral("3"));
    QVERIFY(drive->isReadOnly());
    QCOMPARE(drive->font().pointSize(), 18);
    // Right after opening the timer runs with period 1. After a drive re-read it is 10.
    QVERIFY(dialog.TimerActive());
    QCOMPARE(dialog.TimerPeriod(), 1);
  }

  void editorStoresEveryValidKeystrokeAndValidatesOnEnter() {
    DarvixParaList dialog;
    QVERIFY(dialog.Start());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    PromptRecorder prompts;
    QLineEdit* editor = dialog.Editor();
    QTableWidget* list = dialog.List1();

    // Column 4 is the Value column. Only there does a double-click open the editor.
    test::DoubleClickCell(list, 3, 4);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->text(), QStringLiteral("250"));
    const QRect cell = list->visualItemRect(list->item(3, 4));
    // The editor is placed over the cell: the cell rectangle is mapped from the table viewport
    // into dialog coordinates.
    QCOMPARE(editor->geometry().topLeft(), list->viewport()->mapTo(&dialog, cell.topLeft()));

    editor->selectAll();
    // The store follows each keystroke. Typing 1, 5, 0, 0 stores 1, 15, 150 and 1500 in turn, and
    // the cell text tracks the typed prefix.
    const std::int32_t stored[] = {1, 15, 150, 1500};
    const QString typed = QStringLiteral("1500");
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(editor, typed[i].toLatin1());
      QCOMPARE(Session().DriveSettings[3].group1Values[3], stored[i]);
      QCOMPARE(list->item(3, 4)->text(), typed.left(i + 1));
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(!editor->isVisible());
    QCOMPARE(Session().DriveSettings[3].group1Values[3], 1500);
    QVERIFY(prompts.Messages().empty());

    // A single "0" is outside 1~9999, so the keystroke stores nothing. Enter then refuses it, the
    // cell goes back to 1500 and the editor closes.
    test::DoubleClickCell(list, 3, 4);
    editor->selectAll();
    QTest::keyClick(editor, '0');
    QCOMPARE(Session().DriveSettings[3].group1Values[3], 1500);
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(prompts.Texts(), QStringList{"Invalid data"});
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Velmora "));
    // The refusal box is owned by the parameter dialog, not by the application.
    QCOMPARE(prompts.Messages()[0].owner, &dialog);
    QCOMPARE(Session().DriveSettings[3].group1Values[3], 1500);
    QCOMPARE(list->item(3, 4)->text(), QStringLiteral("1500"));
    QVERIFY(!editor->isVisible());

    // 99999 into Accel Time: 9999 was stored on the way, but the refused value leaves the row
    // as it was before the edit, in the store and on screen.
    test::DoubleClickCell(list, 3, 4);
    editor->selectAll();
    QTest::keyClicks(editor, "9999");
    // Each prefix up to 9999 is in range and was stored. The fifth 9 makes 99999, which is not.
    QCOMPARE(Session().DriveSettings[3].group1Values[3], 9999);
    QTest::keyClicks(editor, "9");
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(prompts.Texts(), (QStringList{"Invalid data", "Invalid data"}));
    // The refusal restores the value from before the edit (1500), not the last value stored while
    // typing (9999).
    QCOMPARE(Session().DriveSettings[3].group1Values[3], 1500);
    QCOMPARE(list->item(3, 4)->text(), QStringLiteral("1500"));

    // An origin row writes only its own value; a click in a list ends the edit.
    const auto group1 = Session().DriveSettings[3].group1Values;
    // Row 2 of the second list is group 2, index 2. Its keystrokes must leave every group 1 value
    // untouched.
    test::DoubleClickCell(dialog.List2(), 2, 4);
    editor->selectAll();
    QTest::keyClicks(editor, "75");
    QCOMPARE(Session().DriveSettings[3].group2Values[2], 75);
    QVERIFY(Session().DriveSettings[3].group1Values == group1);
    // Clicking another cell ends the edit. The box count below shows that this raised no prompt
    // for the in-range 75.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(5, 1)).center());
    QVERIFY(!editor->isVisible());
    // Double-clicks outside the Value column open nothing.
    test::DoubleClickCell(list, 5, 3);
    QVERIFY(!editor->isVisible());
    // Only the two earlier refusals were recorded: neither the click-away nor the double-click in
    // column 3 added one.
    QCOMPARE(prompts.Messages().size(), std::size_t(2));
  }

  void enterAndEscapeNeitherPressNorClose() {
    DarvixParaList dialog;
    QVERIFY(dialog.Start());
    dialog.show();
    PromptRecorder prompts;
    QPushButton* save = Button(dialog, 1023);
    save->setFocus();
    // Each key goes both to the focused SAVE (ROM) button and to the dialog itself, so neither the
    // default-button path nor the reject path may act.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      QTest::keyClick(save, key);
      QTest::keyClick(&dialog, key);
    }
    QVERIFY(dialog.isVisible());
    QVERIFY(prompts.Messages().empty());  // SAVE (ROM) would have asked
  }

  // Only OK takes the newly chosen radio (index 7). The close box, Escape and Enter all keep the
  // drive's 11.
  void selectRevolution_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("index");
    QTest::newRow("OK") << "ok" << 7;  // 4000
    QTest::newRow("close box") << "close" << 11;
    QTest::newRow("Escape") << "escape" << 11;
    QTest::newRow("Enter") << "enter" << 11;
  }
  void selectRevolution() {
    QFETCH(QString, how);
    QFETCH(int, index);
    // Starting from 11 makes a cancelled choice distinguishable from the pick of index 7.
    QCOMPARE(Darvix_SetParameter(Session().DriveLink(), 3, 0, 11), 1);  // 10000 pulses per revolution
    DarvixParaList dialog;
    QVERIFY(dialog.Start());
    dialog.show();
    QString title;
    int shown = -1;
    // The handler is registered before the double-click, because the double-click is what opens
    // the modal SelectRev.
    test::WhenModal<SelectRev>([&](SelectRev* select) {
      title = select->windowTitle();
      shown = select->Group()->checkedId();
      Radio(*select, 1150)->click();  // "4000"
      if (how == "ok") Button(*select, 1127)->click();
      if (how == "close") select->close();
      if (how == "escape") QTest::keyClick(select, Qt::Key_Escape);
      // Enter is expected not to confirm. The data row for it keeps index 11.
      if (how == "enter") QTest::keyClick(select, Qt::Key_Return);
    });
    test::DoubleClickCell(dialog.List1(), 0, 4);
    QCOMPARE(title, QStringLiteral("Select Revolution"));
    QCOMPARE(shown, 11);  // the drive's 10000
    QCOMPARE(Session().DriveSettings[3].group1Values[0], index);
    // Worked example: for index 7 the limit is 50 × 4000, giving "1~200000". For index 11 it is 50
    // × 10000, giving "1~500000". Both speed rows must show the same limit.
    const QString limit = QStringLiteral("1~%1").arg(50 * ResolutionTable[index]);
    QCOMPARE(dialog.List1()->item(0, 4)->text(), QString::fromLatin1(ResolutionTexts[index]));
    QCOMPARE(dialog.List1()->item(1, 2)->text(), limit);
    QCOMPARE(dialog.List1()->item(6, 2)->text(), limit);
    QVERIFY(!dialog.Editor()->isVisible());
  }

  void saveRomWritesAllParametersThenStoresThem() {
    DarvixParaList dialog;
    QVERIFY(dialog.Start());
    dialog.show();
    PromptRecorder prompts;
    // The value is written straight into the store, to show that the sweep sends the store
    // contents.
    Session().DriveSettings[3].group1Values[4] = 4321;
    Radio(dialog, 1006)->click();  // servo-on logic H, taken only on SAVE (ROM)
    m_bus->ClearRequests();

    // Answering No leaves everything as it was. In particular the servo-on radio is not yet taken
    // into logicFlags[1].
    prompts.QueueAnswer(PromptAnswer::No);
    Button(dialog, 1023)->click();
    QVERIFY(!dialog.Saving());
    QCOMPARE(prompts.Messages().size(), std::size_t(1));
    QCOMPARE(prompts.Messages()[0].text, QStringLiteral("저장하시겠습니까 ?"));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Warning"));
    QVERIFY(prompts.Messages()[0].buttons == PromptButtons::YesNo);
    QCOMPARE(Session().DriveSettings[3].logicFlags[1], 0);

    prompts.Clear();
    // With no answer queued, the recorder's reply starts the sweep, as the Saving() check shows.
    // At that point the radio is committed to the store.
    Button(dialog, 1023)->click();  // Yes
    QVERIFY(dialog.Saving());
    QCOMPARE(Session().DriveSettings[3].logicFlags[1], 1);
    // Neither a drive change nor closing while the sweep runs.
    for (int id : {1020, 1022, 1023, 1024, 1025, 1026, 1027, 1028})
      QVERIFY(!Button(dialog, id)->isEnabled());
    // Closing is refused while the sweep runs: the dialog stays visible.
    dialog.close();
    QVERIFY(dialog.isVisible());

    // QTRY lets the event loop run the timer until the sweep finishes.
    QTRY_VERIFY(!dialog.Saving());
    QCOMPARE(prompts.Texts(), QStringList({"저장하시겠습니까 ?", "저장되었습니다."}));
    QCOMPARE(prompts.Messages()[1].caption, QStringLiteral("메세지"));
    const std::vector<sim::SimRequest> requests = m_bus->Requests();
    // 33 requests: one write per parameter, 0 through 31 in order, then a single save-all as the
    // last request.
    QCOMPARE(requests.size(), std::size_t(33));
    QCOMPARE(Numbers(test::RequestsOf(*m_bus, kSetParameter), 3), ZeroTo31());
    QCOMPARE(int(requests.back().command), kSaveAll);
    const auto drive = m_bus->Drive(3);
    QCOMPARE(drive->romParams[4], 4321);
    // The servo-on H choice made on the radio reached the drive's ROM as parameter 10.
    QCOMPARE(drive->romParams[10], 1);
    // Parameter 3 was not touched in the dialog. Its value read at opening, 250, is written back
    // unchanged.
    QCOMPARE(drive->romParams[3], 250);
    for (int id : {1020, 1022, 1023, 1024, 1025, 1026, 1027, 1028})
      QVERIFY(Button(dialog, id)->isEnabled());
  }

  // The drive goes silent after five writes: the save stops at the first unanswered one with
  // the error (one time-out, not one per parameter), the progress shows how far it came and
  // nothing is stored in the drive's ROM. The test ticks timer 9998 itself: no event loop runs.
  void saveRomStopsAtTheFirstUnansweredWrite() {
    DarvixParaList dialog;
    QVERIFY(dialog.Start());
    PromptRecorder prompts;
    // A small wait unit makes the single time-out short.
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    m_bus->ClearRequests();
    Button(dialog, 1023)->click();  // Yes
    QVERIFY(dialog.Saving());
    // Without an event loop, each OnTimer call sends one write. Five ticks send parameters 0–4,
    // and the progress is 5 × 100 / 32 = 15 with integer division.
    for (int tick = 0; tick < 5; ++tick) dialog.OnTimer();
    QCOMPARE(dialog.SaveProgress()->value(), 5 * 100 / 32);
    m_bus->Unplug(3);
    // This tick writes parameter 5 to the unplugged drive, gets no answer and ends the sweep.
    dialog.OnTimer();
    QVERIFY(!dialog.Saving());
    // Six writes in total: parameters 0–4 answered, 5 unanswered. No save-all follows.
    QCOMPARE(Numbers(test::RequestsOf(*m_bus, kSetParameter), 3), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    QVERIFY(test::RequestsOf(*m_bus, kSaveAll).empty());
    QCOMPARE(dialog.SaveProgress()->value(), 5 * 100 / 32);
    QCOMPARE(prompts.Messages().size(), std::size_t(2));
    // The error text carries the drive id 3 and is followed by further detail, hence the
    // startsWith.
    QVERIFY(prompts.Messages()[1].text.startsWith(
        QStringLiteral("통신 에러입니다.\n해당 드라이버의 전원이 꺼졌거나 통신케이블이 빠졌습니다.\n드라이버 ID 번호: 3,a0")));
    QCOMPARE(prompts.Messages()[1].caption, QStringLiteral("Error Message"));
    for (int id : {1020, 1022, 1023, 1024, 1025, 1026, 1027, 1028})
      QVERIFY(Button(dialog, id)->isEnabled());
    // A tick after the failure sends nothing more: the count stays at six.
    dialog.OnTimer();
    QCOMPARE(test::RequestsOf(*m_bus, kSetParameter).size(), std::size_t(6));
  }

  // Escape during the opening read: the parameters not read show no value (no radio for a
  // logic flag) and SAVE (ROM) sends only the ones read and the ones the user set.
  void anEscapedReadLeavesTheRestUnreadAndUnsent() {
    DarvixParaList dialog;
    PromptRecorder prompts;
    // The first 20 steps send nothing. Each later step reads one parameter, so 25 steps read at
    // least parameters 0–4 before Escape.
    test::WhenModal<ParaRead>([](ParaRead* read) {
      for (int tick = 0; tick < 20 + 5; ++tick) read->Step();
      QTest::keyClick(read, Qt::Key_Escape);
    });
    QVERIFY(dialog.Start());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const std::vector<int> read = Numbers(test::RequestsOf(*m_bus, kGetParameter), 3);
    QVERIFY(read.size() >= 5 && read.size() < 32);
    // Reads go in ascending order, so parameter n was read exactly when n is below the number of
    // reads.
    const auto wasRead = [&read](int n) { return n < static_cast<int>(read.size()); };
    for (int n = 0; n < 32; ++n) {
      const ParameterSlot slot = ParameterSlotFor(n);
      if (slot.place == ParameterPlace::Logic) {
        // A logic flag that was not read has neither radio of its pair checked.
        const bool checked = Radio(dialog, 1003 + 2 * slot.index)->isChecked() ||
                             Radio(dialog, 1004 + 2 * slot.index)->isChecked();
        QVERIFY2(checked == wasRead(n), qPrintable(QString::number(n)));
        continue;
      }
      QTableWidget* list = slot.place == ParameterPlace::Group1 ? dialog.List1() : dialog.List2();
      // A list parameter that was not read has an empty Value cell.
      QVERIFY2(list->item(slot.index, 4)->text().isEmpty() == !wasRead(n), qPrintable(QString::number(n)));
    }
    QCOMPARE(dialog.List1()->item(3, 4)->text(), QStringLiteral("250"));

    // The user sets Pos. Error OverFlag Limit (31) and Motion Dir (28); they go out as well.
    test::DoubleClickCell(dialog.List1(), 14, 4);
    dialog.Editor()->selectAll();
    QTest::keyClicks(dialog.Editor(), "6000");
    QTest::keyClick(dialog.Editor(), Qt::Key_Return);
    Radio(dialog, 1012)->click();  // CCW
    m_bus->ClearRequests();
    Button(dialog, 1023)->click();  // Yes
    QTRY_VERIFY(!dialog.Saving());
    // Expected writes: every parameter that was read, plus 28 and 31 if the read had not reached
    // them, in ascending order. That is the order the sweep uses.
    std::vector<int> expected = read;
    for (int n : {28, 31})
      if (!wasRead(n)) expected.push_back(n);
    std::sort(expected.begin(), expected.end());
    QCOMPARE(Numbers(test::RequestsOf(*m_bus, kSetParameter), 3), expected);
    QCOMPARE(int(m_bus->Requests().back().command), kSaveAll);
    QCOMPARE(prompts.Texts(), QStringList({"저장하시겠습니까 ?", "저장되었습니다."}));
    const auto drive = m_bus->Drive(3);
    QCOMPARE(drive->romParams[31], 6000);
    QCOMPARE(drive->romParams[28], 1);
    QCOMPARE(drive->romParams[17], 1234);  // not read: the drive keeps its own
  }

  void driveButtonsStepAndReRead() {
    DarvixParaList dialog;
    QVERIFY(dialog.Start());
    dialog.show();
    auto* driveEdit = dialog.findChild<QLineEdit*>("edit1021");
    const struct {
      int button;
      int drive;
    } steps[] = {{1028, 7}, {1028, 1}, {1027, 7}, {1027, 3}};
    for (const auto& step : steps) {
      m_bus->ClearRequests();
      Button(dialog, step.button)->click();
      QCOMPARE(dialog.DriveId(), step.drive);
      QCOMPARE(Session().ParamDrive, step.drive);
      QCOMPARE(Session().ReadDrive, step.drive);
      QCOMPARE(driveEdit->text(), QString::number(step.drive));
      // Each step arms a countdown of 30. It ends at -1 once the new drive has been re-read in
      // full, after which the timer period is 10.
      QCOMPARE(dialog.ReReadCountdown(), 30);
      QTRY_COMPARE(dialog.ReReadCountdown(), -1);
      QCOMPARE(Numbers(test::RequestsOf(*m_bus, kGetParameter), step.drive), ZeroTo31());
      QCOMPARE(dialog.TimerPeriod(), 10);
      QVERIFY(dialog.isVisible());
    }
    // The re-read of drive 7 brought its distinct 777 into its own store.
    QCOMPARE(Session().DriveSettings[7].group1Values[3], 777);

    // A re-read that fails closes the dialog.
    PromptRecorder prompts;
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    m_bus->Unplug(7);
    // From drive 3, ">>" steps to 7, which is unplugged. The failed re-read raises one error box
    // and closes the dialog.
    Button(dialog, 1028)->click();
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(prompts.Messages().size(), std::size_t(1));
    QVERIFY(prompts.Messages()[0].text.startsWith(QStringLiteral("통신 에러입니다.")));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Error Message"));
  }

  void parameterFilesRoundTrip() {
    QTemporaryDir dir;
    DarvixParaList dialog;
    QVERIFY(dialog.Start());
    dialog.show();
    PromptRecorder prompts;
    m_bus->ClearRequests();
    Session().DriveSettings[3].group2Values[5] = -4242;
    const DriveSettingsRecord saved = Session().DriveSettings[3];

    // The path is queued without an extension. The file appears as backup.cpd, so the extension is
    // added on save.
    prompts.QueueFile(dir.filePath("backup"));
    Button(dialog, 1026)->click();
    QCOMPARE(prompts.FileDialogs().size(), std::size_t(1));
    QVERIFY(prompts.FileDialogs()[0].kind == FileDialogKind::Save);
    QCOMPARE(prompts.FileDialogs()[0].filter, QStringLiteral("Parameter Files(*.cpd)"));
    QFile file(dir.filePath("backup.cpd"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The file starts with a header and the declared count M:32. Each parameter line is a
    // right-aligned number, a colon, a value padded to ten characters, a semicolon, two tabs and
    // "#" with the name.
    QVERIFY(text.startsWith("#PARAMETER\r\n#MAX PARAMETER NUMBER\r\nM:32\r\n 0:         7;\t\t#"));
    // Group 2, index 5 is written as parameter 22.
    QVERIFY(text.contains("22:     -4242;\t\t#Org Offset\r\n"));

    // DEFAULT puts the defaults back into the store: parameter 0 becomes index 11 and shows as
    // 10000.
    Button(dialog, 1020)->click();  // DEFAULT
    QCOMPARE(Session().DriveSettings[3].group1Values[0], 11);
    QCOMPARE(dialog.List1()->item(0, 4)->text(), QStringLiteral("10000"));

    prompts.QueueFile(dir.filePath("backup.cpd"));
    Button(dialog, 1024)->click();
    QVERIFY(prompts.FileDialogs()[1].kind == FileDialogKind::Open);
    QCOMPARE(prompts.FileDialogs()[1].filter, QStringLiteral("Parameter Files(*.cpd)"));
    // Loading restores all three stores exactly as they were when the file was saved.
    QVERIFY(Session().DriveSettings[3].group1Values == saved.group1Values);
    QVERIFY(Session().DriveSettings[3].group2Values == saved.group2Values);
    QVERIFY(Session().DriveSettings[3].logicFlags == saved.logicFlags);
    QCOMPARE(dialog.List1()->item(0, 4)->text(), QStringLiteral("4000"));  // count 32 refreshes
    QCOMPARE(dialog.List2()->item(5, 4)->text(), QStringLiteral("-4242"));
    QVERIFY(prompts.Messages().empty());

    // A damaged file shows its message and changes nothing.
    QFile damaged(dir.filePath("damaged.cpd"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // A line numbered 40 in a file that declares 32 parameters makes the file refused. The store
    // keeps the values loaded before.
    damaged.write("#PARAMETER\r\nM:32\r\n 0:  3;\r\n40:  1;\r\n");
    damaged.close();
    prompts.QueueFile(damaged.fileName());
    Button(dialog, 1024)->click();
    QCOMPARE(prompts.Texts(), QStringList{"파일이 손상되어 열수 없습니다.[32,40/1]"});
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("메세지"));
    QCOMPARE(prompts.Messages()[0].owner, &dialog);
    QVERIFY(Session().DriveSettings[3].group1Values == saved.group1Values);

    // A file that cannot be written is reported, never passed over.
    prompts.Clear();
    // The subdirectory does not exist in the temporary directory, so the write fails and is
    // reported.
    prompts.QueueFile(dir.filePath("missing/backup"));
    Button(dialog, 1026)->click();
    QCOMPARE(prompts.Messages().size(), std::size_t(1));
    QVERIFY(prompts.Messages()[0].text.startsWith(QStringLiteral("파일을 저장할 수 없습니다.")));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("메세지"));

    // Cancelled file dialogs do nothing; files never talk to the drive.
    prompts.Clear();
    // With no file queued, the recorder answers both file dialogs as cancelled. Nothing in this
    // test sends a request, since the requests were cleared at its start.
    Button(dialog, 1024)->click();
    Button(dialog, 1026)->click();
    QVERIFY(prompts.Messages().empty());
    QVERIFY(m_bus->Requests().empty());
  }

  // A file with fewer than 32 values shows them at once (and the limits they imply).
  void aShortFileRefreshesTheLists() {
    QTemporaryDir dir;
    DarvixParaList dialog;
    QVERIFY(dialog.Start());
    dialog.show();
    PromptRecorder prompts;
    QFile file(dir.filePath("short.cpd"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // M:4 declares four values, so only parameters 0–3 change. Value 4 for parameter 0 means 2000
    // pulses, which narrows the speed limit to 50 × 2000 = 100000.
    file.write("#PARAMETER\r\nM:4\r\n 0: 4;\r\n 1: 90000;\r\n 2: 77;\r\n 3: 1500;\r\n");
    file.close();
    prompts.QueueFile(file.fileName());
    Button(dialog, 1024)->click();
    QVERIFY(prompts.Messages().empty());
    QCOMPARE(test::RowTexts(dialog.List1(), 0),
             QStringList({"G1-0", "Pulse Per Revolution", "200~40000", "10000", "2000", ""}));
    QCOMPARE(test::RowTexts(dialog.List1(), 1),
             QStringList({"G1-1", "Max Speed [pps]", "1~100000", "500000", "90000", ""}));
    QCOMPARE(dialog.List1()->item(2, 4)->text(), QStringLiteral("77"));
    QCOMPARE(dialog.List1()->item(3, 4)->text(), QStringLiteral("1500"));
    QCOMPARE(dialog.List2()->item(0, 4)->text(), QStringLiteral("1234"));  // not in the file
    // The buttons stay enabled after loading. No save or re-read is started.
    for (int id : {1020, 1022, 1023, 1024, 1026}) QVERIFY(Button(dialog, id)->isEnabled());
  }

  // Values a file gives outside their limits are shown in red with the limits as tooltip, and
  // SAVE (ROM) names the first one and sends nothing until each is corrected.
  void outOfRangeFileValuesAreMarkedAndNeverSent() {
    QTemporaryDir dir;
    DarvixParaList dialog;
    QVERIFY(dialog.Start());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    PromptRecorder prompts;
    const QString path = dir.filePath("outside.cpd");
    // Only these four values are overridden. Every other parameter is written from drive 3's
    // current store.
    const std::map<int, std::int32_t> given = {{0, 7}, {1, 300000}, {3, 0}, {30, 5}};
    // The value 7 keeps 4000 pulses, so the speed limit stays 1~200000. Then 300000 is too high, 0
    // is below 1 and 5 is below 10.
    QVERIFY(WriteParameterFile(path.toStdString(), [&given](int n) {
              const auto it = given.find(n);
              return it != given.end() ? it->second
                                       : ReadParameterValue(Session().DriveSettings, 3, n);
            }).ok);
    prompts.QueueFile(path);
    Button(dialog, 1024)->click();
    QVERIFY(prompts.Messages().empty());

    const struct {
      QTableWidget* list;
      int row;
      QString text;
      QString tooltip;  // empty: not marked
    } cells[] = {
        {dialog.List1(), 1, "300000", "1~200000"}, {dialog.List1(), 3, "0", "1~9999"},
        {dialog.List2(), 8, "5", "10~100"},        {dialog.List1(), 2, "1", ""},
        {dialog.List1(), 0, "4000", ""},
    };
    for (const auto& c : cells) {
      const QTableWidgetItem* item = c.list->item(c.row, 4);
      QCOMPARE(item->text(), c.text);
      QCOMPARE(item->toolTip(), c.tooltip);
      // A cell is red exactly when it has a range tooltip. Parameter 2 (value 1) and parameter 0
      // stay unmarked.
      QCOMPARE(item->background().color() == QColor(Qt::red), !c.tooltip.isEmpty());
    }

    // Each SAVE (ROM) names the first value still outside; correcting it clears its mark.
    const struct {
      QTableWidget* list;
      int row;
      const char* corrected;
      QString refusal;
    } fixes[] = {
        {dialog.List1(), 1, "150000", "Invalid data -> 1,1 ~ 200000"},
        {dialog.List1(), 3, "100", "Invalid data -> 3,1 ~ 9999"},
        {dialog.List2(), 8, "50", "Invalid data -> 30,10 ~ 100"},
    };
    m_bus->ClearRequests();
    // Values are checked in ascending parameter order, so the refusals name 1, then 3, then 30.
    // The format is "Invalid data -> number,min ~ max", and no request goes out until all three
    // are corrected.
    for (const auto& fix : fixes) {
      prompts.Clear();
      Button(dialog, 1023)->click();  // Yes
      QCOMPARE(prompts.Texts(), QStringList({"저장하시겠습니까 ?", fix.refusal}));
      QVERIFY(!dialog.Saving());
      QVERIFY(m_bus->Requests().empty());
      test::DoubleClickCell(fix.list, fix.row, 4);
      dialog.Editor()->selectAll();
      QTest::keyClicks(dialog.Editor(), fix.corrected);
      QTest::keyClick(dialog.Editor(), Qt::Key_Return);
      QCOMPARE(fix.list->item(fix.row, 4)->toolTip(), QString());
      QVERIFY(fix.list->item(fix.row, 4)->background().color() != QColor(Qt::red));
    }
    prompts.Clear();
    // With every value inside its limits, the sweep runs and the corrected values reach the ROM.
    Button(dialog, 1023)->click();
    QTRY_VERIFY(!dialog.Saving());
    QCOMPARE(prompts.Texts(), QStringList({"저장하시겠습니까 ?", "저장되었습니다."}));
    const auto drive = m_bus->Drive(3);
    QCOMPARE(drive->romParams[1], 150000);
    QCOMPARE(drive->romParams[3], 100);
    QCOMPARE(drive->romParams[30], 50);
  }

  void closeTakesTheRadioButtons_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("CLOSE") << false;
    QTest::newRow("close box") << true;
  }
  // Both ways of closing take the radio choices into the store and stop the timer.
  void closeTakesTheRadioButtons() {
    QFETCH(bool, closeBox);
    DarvixParaList dialog;
    QVERIFY(dialog.Start());
    dialog.show();
    Radio(dialog, 1012)->click();  // Motion Dir CCW
    Radio(dialog, 1003)->click();  // Alarm Logic L
    if (closeBox)
      dialog.close();
    else
      Button(dialog, 1025)->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.TimerActive());
    // Motion Dir CCW is stored as 1 in logicFlags[4]. Alarm Logic, previously H, becomes L: 0 in
    // logicFlags[0].
    QCOMPARE(Session().DriveSettings[3].logicFlags[4], 1);
    QCOMPARE(Session().DriveSettings[3].logicFlags[0], 0);
  }

  void readProgress_data() {
    QTest::addColumn<int>("failAt");  // -1: the drive answers everything
    QTest::newRow("all 32") << -1;
    QTest::newRow("stops answering at 5") << 5;
  }
  void readProgress() {
    QFETCH(int, failAt);
    PromptRecorder prompts;
    // The 42 marks parameter 5, so the test can see whether the failed read overwrote it.
    Session().DriveSettings[3].group1Values[5] = 42;  // parameter 5
    ParaRead dialog(nullptr, Session().ReadDrive);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Parameter Read"));
    QCOMPARE(dialog.Progress()->objectName(), QStringLiteral("progress1126"));
    if (failAt < 0) {
      // exec runs the read to its end. Result 1 and progress 100 mean all 32 parameters were read.
      dialog.exec();
      QCOMPARE(dialog.readResult(), 1);
      QCOMPARE(dialog.Progress()->value(), 100);
      QVERIFY(prompts.Messages().empty());
      QCOMPARE(Session().DriveSettings[3].group1Values[3], 250);
      return;
    }
    // 20 settling steps plus failAt reads. With failAt 5 the progress is 5 × 100 / 32 = 15.
    for (int tick = 0; tick < 20 + failAt; ++tick) dialog.Step();
    QCOMPARE(dialog.Progress()->value(), failAt * 100 / 32);
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);  // the read that fails is the only one that waits short
    m_bus->Unplug(3);
    // This step reads parameter 5 from the unplugged drive. It fails with a warning box that has
    // no owner, and the result becomes 0.
    dialog.Step();
    QCOMPARE(dialog.readResult(), 0);
    QCOMPARE(prompts.Messages().size(), std::size_t(1));
    const PromptCall& box = prompts.Messages()[0];
    QCOMPARE(box.caption, QStringLiteral("Error Message"));
    QVERIFY(box.icon == PromptIcon::Warning);
    QCOMPARE(box.owner, nullptr);
    QVERIFY(box.text.startsWith(
        QStringLiteral("통신 에러입니다.\n해당 드라이버의 전원이 꺼졌거나 통신케이블이 빠졌습니다.\n드라이버 ID 번호: 3,a0 [")));
    QCOMPARE(Session().DriveSettings[3].group1Values[3], 250);  // read before the failure
    QCOMPARE(Session().DriveSettings[3].group1Values[5], 42);   // not read
  }

  // A read cut short is no success: the values not read were never fetched.
  void readProgressCloseBoxEndsEarlyAsCancelled() {
    PromptRecorder prompts;
    ParaRead dialog(nullptr, Session().ReadDrive);
    dialog.show();
    m_bus->ClearRequests();
    // 23 steps give 3 reads. After the close, the next step stops the read as cancelled, with no
    // further request and no prompt.
    for (int tick = 0; tick < 23; ++tick) dialog.Step();
    dialog.close();
    dialog.Step();
    QCOMPARE(dialog.readResult(), 0);
    QVERIFY(dialog.Cancelled());
    QVERIFY(prompts.Messages().empty());
    QCOMPARE(test::RequestsOf(*m_bus, kGetParameter).size(), std::size_t(3));
  }

  // Escape before the first request: no value counts as read, even those of an earlier read.
  void readCancelledWhileSettlingForgetsTheOldValues() {
    // A first complete read marks drive 3's parameters as known, so forgetting them below can be
    // seen.
    QCOMPARE(ParaRead::Run(nullptr, 3), 1);
    QVERIFY(ParameterKnown(Session().DriveSettings, 3, 1));
    m_bus->ClearRequests();
    ParaRead dialog(nullptr, 3);
    dialog.show();
    // Ten steps are still within the 20 settling steps, so no request goes out before the Escape.
    for (int tick = 0; tick < 10; ++tick) dialog.Step();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.readResult(), 0);
    QVERIFY(dialog.Cancelled());
    QVERIFY(m_bus->Requests().empty());
    for (int n = 0; n < 32; ++n) QVERIFY(!ParameterKnown(Session().DriveSettings, 3, n));
  }

  void viewOpensTheDialogAfterReading() {
    CMainFrame frame;
    CVelmoraView* view = frame.View();
    // Drive type 1 is set for each drive on the bus.
    for (int id : {1, 3, 7}) Session().DriveTable[id].driveType = 1;
    PromptRecorder prompts;
    Session().ParamDrive = 7;
    // ReadDrive differs from ParamDrive, so OnParameters reads drive 7 first, records it as read,
    // then opens the dialog for 7.
    Session().ReadDrive = 0;
    int shownDrive = -1;
    test::WhenModal<DarvixParaList>([&](DarvixParaList* dialog) {
      shownDrive = dialog->DriveId();
      Button(*dialog, 1025)->click();
    });
    view->OnParameters();
    QCOMPARE(shownDrive, 7);
    QCOMPARE(Session().ReadDrive, 7);
    QCOMPARE(Session().DriveSettings[7].group1Values[3], 777);
    QVERIFY(prompts.Messages().empty());

    // The same dialog object again, for a drive that does not answer: it never shows.
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    // Drive 5 is not on the bus. Its read fails with one error box and the view's dialog object is
    // never shown.
    Session().ParamDrive = 5;
    view->OnParameters();
    QVERIFY(!view->ParaListDialog().isVisible());
    QCOMPARE(prompts.Messages().size(), std::size_t(1));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Error Message"));
  }

 private:
  // Owns the simulator. It is released in cleanup only after the drive link is closed.
  std::unique_ptr<sim::SimBus> m_bus;
};

// QTEST_MAIN supplies main. The moc include is needed because Q_OBJECT appears in a .cpp file.
QTEST_MAIN(ParamsTest)
#include "tst_params.moc"
