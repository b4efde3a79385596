// The I/O setting dialog, its function pickers and its read progress against the in-process
// simulator: opening, levels, functions, manual outputs, DEFAULT and the send-all, ROM and
// file buttons, live levels, drive stepping, failures, and the view's command 32781.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "gui/app/AppSession.h"
#include "core/io/IoTables.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/CVelmoraView.h"
#include "gui/common/Prompts.h"
#include "gui/io/IOParaRead.h"
#include "gui/io/IOSetDialog.h"
#include "gui/io/Select_ioin.h"
#include "gui/io/Select_ioout.h"
#include "tests/gui/ParamsTestSupport.h"

using namespace velmora;

namespace {

// Exercises the I/O setting dialog against a simulated bus with drives 1, 3 and 7, showing drive
// 3. Open runs the IOParaRead read modally, starts the dialog and stops its timer, so each test
// advances polling, sending and re-reading by calling OnTimer itself. Buttons are reached by
// numeric object names. Results are read from the simulator's recorded requests, filtered by the
// command numbers here, and from the drive's stored state, the table rows and PromptRecorder's
// messages. init resets the shared session rows, manual outputs and drive numbers that the dialog
// reads and writes.
constexpr int kGetParameter = 16;
constexpr int kGetIOAssignMap = 17;
constexpr int kSetIOOutput = 27;
constexpr int kSetIOAssignMap = 33;

// Finds a push button named "button" followed by its number.
QPushButton* Button(QWidget& dialog, int id) {
  return dialog.findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}

// Terminal, function and level of each SetIOAssignMap request, in order.
std::vector<std::vector<int>> Assignments(const sim::SimBus& bus) {
  std::vector<std::vector<int>> sent;
  for (const sim::SimRequest& r : test::RequestsOf(bus, kSetIOAssignMap))
    sent.push_back({r.payload[0], r.payload[1] | r.payload[2] << 8, r.payload[3]});
  return sent;
}

// Closes any modal window that opens while it lives, and counts them.
class ModalCounter {
 public:
  // Fires every millisecond, but only while something spins the event loop, as qWait does; windows
  // opened outside that are not seen.
  ModalCounter() {
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      // Each modal found is closed at once so the test never blocks on it; the count shows how
      // many appeared.
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ++m_count;
        modal->close();
      }
    });
    m_timer.start();
  }
  int Count() const { return m_count; }

 private:
  QTimer m_timer;
  int m_count = 0;
};

}  // namespace

class IoTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // IoDrive and ReadDrive both at 3 make Open's read and the dialog use drive 3; the
    // poll/display flag is reset so the timer's alternation starts alike in every test.
    m_bus = test::ConnectBus({1, 3, 7});
    QVERIFY(m_bus);
    Session().IoTerminalRows = DefaultIoTerminalRows();
    Session().ManualOutputState = {};
    IoPollDisplayTick = false;
    Session().IoDrive = 3;
    Session().ReadDrive = 3;
    // Requests from connecting are dropped so each test sees only its own.
    m_bus->ClearRequests();
  }
  void cleanup() {
    Session().DriveLink().Close();
    m_bus.reset();
    // Tests that unplug a drive lower the wait unit to 0.05 ms; this sets it back.
    Session().DriveLink().SetWaitUnitMilliseconds(2.0);
  }

  // A dialog opened on drive 3 with the read done, its timer held for hand-made ticks.
  void Open(IOSetDialog& dialog) {
    {
      // The read runs in its own scope, so its window is gone before the setting dialog starts.
      IOParaRead read;
      read.exec();
    }
    dialog.Start();
    // With the timer stopped, nothing happens between calls unless a test calls OnTimer or
    // restarts the timer.
    dialog.Timer()->stop();
    m_bus->ClearRequests();
  }

  void openingShowsTheDrivesAssignment() {
    // Written before Open so the read picks them up.
    QVERIFY(Darvix_SetIOAssignMap(Session().DriveLink(), 3, 20, 27, 1) == 1);  // INPUT5: User IN 0, H
    QVERIFY(Darvix_SetIOAssignMap(Session().DriveLink(), 3, 5, 18, 0) == 1);   // OUTPUT4: User OUT3
    IOSetDialog dialog;
    Open(dialog);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("IO Setting"));
    QCOMPARE(dialog.DriveId(), 3);
    // Both tables share headers, widths, row height and colours; only the cells of row 0 are
    // checked.
    for (QTableWidget* list : {dialog.InputList(), dialog.OutputList()}) {
      QCOMPARE(test::Headers(list), QStringList({"ITEM", "VALUE", "LEVEL"}));
      QCOMPARE(test::Widths(list), QList<int>({80, 147, 40}));
      QCOMPARE(list->rowHeight(0), 19);
      QCOMPARE(list->item(0, 0)->background().color(), QColor(180, 180, 180));
      QCOMPARE(list->item(0, 0)->foreground().color(), QColor(Qt::white));
      QCOMPARE(list->item(0, 1)->background().color(), QColor(Qt::white));
      QCOMPARE(list->item(0, 2)->background().color(), QColor(255, 255, 80));
      QCOMPARE(list->item(0, 2)->textAlignment(), int(Qt::AlignCenter));
    }
    QCOMPARE(dialog.InputList()->objectName(), QStringLiteral("list1028"));
    QCOMPARE(dialog.OutputList()->objectName(), QStringLiteral("list1002"));
    // In these tests input row r is terminal r + 12 (rows 0 to 11, terminals 12 to 23) and output
    // row r is terminal r (0 to 9), which is why INPUT5 at row 8 shows terminal 20's function.
    QCOMPARE(dialog.InputList()->rowCount(), 12);
    QCOMPARE(dialog.OutputList()->rowCount(), 10);
    QCOMPARE(test::RowTexts(dialog.InputList(), 0), QStringList({"LIMIT +", "LIMIT +", "L"}));
    QCOMPARE(test::RowTexts(dialog.InputList(), 2), QStringList({"ORIGIN", "ORIGIN", "L"}));
    QCOMPARE(test::RowTexts(dialog.InputList(), 8), QStringList({"INPUT5", "User IN 0", "L"}));
    QCOMPARE(test::RowTexts(dialog.InputList(), 11), QStringList({"INPUT8", "NONE", "L"}));
    QCOMPARE(test::RowTexts(dialog.OutputList(), 0), QStringList({"COMPARE", "Compare Out", "L"}));
    QCOMPARE(test::RowTexts(dialog.OutputList(), 5), QStringList({"OUTPUT4", "User OUT3", "L"}));
    // The LEVEL column shows the live line, L before any poll, while the level buttons show the
    // configured level: row 8 reads L in the table but H on its button.
    QCOMPARE(dialog.LevelButton(true, 0)->text(), QStringLiteral("H"));
    QCOMPARE(dialog.LevelButton(true, 8)->text(), QStringLiteral("H"));
    QCOMPARE(dialog.LevelButton(true, 3)->text(), QStringLiteral("L"));
    QCOMPARE(dialog.LevelButton(false, 5)->text(), QStringLiteral("L"));
    // Input level buttons are numbered 1147 plus the row, output ones 1159 plus the row.
    QCOMPARE(dialog.LevelButton(true, 11)->objectName(), QStringLiteral("button1158"));
    QCOMPARE(dialog.LevelButton(false, 9)->objectName(), QStringLiteral("button1168"));
    // Only OUT3 is carried by an output row.
    const int outIds[] = {1042, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1041};
    // OUT0 to OUT8 are enabled only when an output row carries that user output; OUTPUT4 holds
    // function 18, User OUT3 (User OUT0 is 15, so 15 + 3), so only OUT3 is.
    for (int k = 0; k < 9; ++k) {
      QCOMPARE(Button(dialog, outIds[k])->text(), QStringLiteral("OUT%1").arg(k));
      QCOMPARE(Button(dialog, outIds[k])->isEnabled(), k == 3);
    }
    const struct {
      int id;
      const char* text;
    } buttons[] = {{1020, "DEFAULT"},     {1022, "LOAD (ROM)"},  {1023, "SAVE (ROM)"},
                   {1024, "LOAD (FILE)"}, {1026, "SAVE (FILE)"}, {1025, "CLOSE"},
                   {1027, "<<"},          {1031, ">>"}};
    for (const auto& b : buttons) QCOMPARE(Button(dialog, b.id)->text(), QString::fromLatin1(b.text));
    auto* drive = dialog.findChild<QLineEdit*>("edit1021");
    QCOMPARE(drive->text(), QStringLiteral("3"));
    QVERIFY(drive->isReadOnly());
    QCOMPARE(drive->font().pointSize(), 18);
    // A 10 ms timer drives polling, sending and re-reading.
    QCOMPARE(dialog.Timer()->interval(), 10);
    // Both combos exist but stay hidden.
    for (const char* name : {"combo1029", "combo1030"})
      QVERIFY(!dialog.findChild<QWidget*>(name)->isVisible());
  }

  // LIMIT + and LIMIT - share one level. Button 1148 is row 1 (LIMIT -, terminal 13) at H: it
  // flips to L, sends {13, 2, 0} first, then drags LIMIT + on terminal 12 to the same L. Button
  // 1147 does the mirror image.
  void coupledLimitPairSendsThePressedRowFirst() {
    QVERIFY(Darvix_SetIOAssignMap(Session().DriveLink(), 3, 12, 1, 0) == 1);  // LIMIT + at L, LIMIT - stays H
    IOSetDialog dialog;
    Open(dialog);
    PromptRecorder prompts;
    Button(dialog, 1148)->click();
    QCOMPARE(Assignments(*m_bus), (std::vector<std::vector<int>>{{13, 2, 0}, {12, 1, 0}}));
    QCOMPARE(dialog.LevelButton(true, 0)->text(), QStringLiteral("L"));
    QCOMPARE(dialog.LevelButton(true, 1)->text(), QStringLiteral("L"));
    // Both levels are also written to the session's copy for drive 3.
    QCOMPARE(Session().DriveSettings[3].inputLevel[0], 0);
    QCOMPARE(Session().DriveSettings[3].inputLevel[1], 0);
    m_bus->ClearRequests();
    Button(dialog, 1147)->click();
    QCOMPARE(Assignments(*m_bus), (std::vector<std::vector<int>>{{12, 1, 1}, {13, 2, 1}}));
    // Other rows flip alone, on their own terminal.
    m_bus->ClearRequests();
    // INPUT0 on terminal 15 and OUTPUT3 on terminal 4, both with no function, each flip from L to
    // H alone.
    Button(dialog, 1150)->click();  // INPUT0
    Button(dialog, 1163)->click();  // OUTPUT3
    QCOMPARE(Assignments(*m_bus), (std::vector<std::vector<int>>{{15, 0, 1}, {4, 0, 1}}));
    QCOMPARE(m_bus->Drive(3)->ioLevel[4], 1);
    QVERIFY(prompts.Messages().empty());
  }

  void userOutputAssignedByThePickerIsSwitchedByHand() {
    IOSetDialog dialog;
    Open(dialog);
    dialog.show();
    // The double-click below needs a shown, exposed table.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    PromptRecorder prompts;
    QVERIFY(!Button(dialog, 1035)->isEnabled());
    int opened = 0;
    test::WhenModal<Select_ioout>([&](Select_ioout* select) {
      ++opened;
      QCOMPARE(select->CheckedIndex(), 22);  // NONE
      select->findChild<QRadioButton*>("radio1191")->click();  // USER OUT3
      select->findChild<QPushButton*>("button1")->click();
    });
    // Double-clicking the VALUE cell of OUTPUT4 opens the output picker; picking USER OUT3 and OK
    // sends {5, 18, 0} and enables OUT3.
    test::DoubleClickCell(dialog.OutputList(), 5, IOSetDialog::kValueColumn);  // OUTPUT4
    QCOMPARE(opened, 1);
    QCOMPARE(Assignments(*m_bus), (std::vector<std::vector<int>>{{5, 18, 0}}));
    QCOMPARE(test::RowTexts(dialog.OutputList(), 5)[1], QStringLiteral("User OUT3"));
    QVERIFY(Button(dialog, 1035)->isEnabled());
    // Each press toggles the manual output: SetIOOutput gets {function, state}, first on, then
    // off.
    Button(dialog, 1035)->click();
    Button(dialog, 1035)->click();
    std::vector<std::vector<std::uint8_t>> switched;
    for (const sim::SimRequest& r : test::RequestsOf(*m_bus, kSetIOOutput)) switched.push_back(r.payload);
    QCOMPARE(switched, (std::vector<std::vector<std::uint8_t>>{{18, 1}, {18, 0}}));
    QCOMPARE(Button(dialog, 1035)->text(), QStringLiteral("OUT3"));
    QVERIFY(prompts.Messages().empty());

    // Cancel keeps the function, which is still sent.
    m_bus->ClearRequests();
    test::WhenModal<Select_ioin>([&](Select_ioin* select) {
      // Index 29 is NONE for inputs; a different radio followed by Cancel (button2) keeps the
      // row's function, and that unchanged assignment of terminal 15 is still sent.
      QCOMPARE(select->CheckedIndex(), 29);
      select->findChild<QRadioButton*>("radio1163")->click();
      select->findChild<QPushButton*>("button2")->click();
    });
    test::DoubleClickCell(dialog.InputList(), 3, IOSetDialog::kValueColumn);
    QCOMPARE(Assignments(*m_bus), (std::vector<std::vector<int>>{{15, 0, 0}}));
  }

  // ORIGIN, LIMIT + and COMPARE keep fixed functions, and the ITEM and LEVEL columns are not
  // editable, so none of these double-clicks opens a picker or sends anything.
  void fixedRowsAndOtherColumnsOpenNothing() {
    IOSetDialog dialog;
    Open(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ModalCounter modals;
    test::DoubleClickCell(dialog.InputList(), 2, IOSetDialog::kValueColumn);   // ORIGIN
    test::DoubleClickCell(dialog.InputList(), 0, IOSetDialog::kValueColumn);   // LIMIT +
    test::DoubleClickCell(dialog.OutputList(), 0, IOSetDialog::kValueColumn);  // COMPARE
    test::DoubleClickCell(dialog.InputList(), 5, IOSetDialog::kItemColumn);
    test::DoubleClickCell(dialog.OutputList(), 5, IOSetDialog::kLevelColumn);
    // Spins the event loop long enough for ModalCounter to catch a picker if one had opened.
    QTest::qWait(20);
    QCOMPARE(modals.Count(), 0);
    QVERIFY(Assignments(*m_bus).empty());
  }

  // DEFAULT asks first; No leaves SendIndex at -1, meaning nothing is queued.
  void defaultSendsAll24TerminalsAndSaysSo() {
    QVERIFY(Darvix_SetIOAssignMap(Session().DriveLink(), 3, 20, 27, 1) == 1);
    QVERIFY(Darvix_SetIOAssignMap(Session().DriveLink(), 3, 10, 19, 1) == 1);  // entry 10: not a row, sent as stored
    IOSetDialog dialog;
    Open(dialog);
    PromptRecorder prompts;
    prompts.QueueAnswer(PromptAnswer::No);
    Button(dialog, 1020)->click();
    QCOMPARE(dialog.SendIndex(), -1);
    QCOMPARE(prompts.Messages()[0].text, QStringLiteral("초기화 하시겠습니까 ?"));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Warning"));

    prompts.QueueAnswer(PromptAnswer::Yes);
    // Yes resets the rows at once (INPUT5 already reads NONE) and queues all 24 terminals, one per
    // OnTimer tick; after the 24th the index returns to -1 and the sent message appears.
    Button(dialog, 1020)->click();
    QCOMPARE(dialog.SendIndex(), 0);
    QCOMPARE(test::RowTexts(dialog.InputList(), 8)[1], QStringLiteral("NONE"));
    for (int tick = 0; tick < 24; ++tick) {
      QCOMPARE(dialog.SendIndex(), tick);
      dialog.OnTimer();
    }
    QCOMPARE(dialog.SendIndex(), -1);
    const auto sent = Assignments(*m_bus);
    QCOMPARE(sent.size(), std::size_t(24));
    for (int t = 0; t < 24; ++t) QCOMPARE(sent[t][0], t);
    // Terminal 0 gets function 1 at L, terminal 10, which belongs to no row, keeps its stored {19,
    // 1}, LIMIT + gets function 1 at H, and terminal 20 goes back to function 0 at L.
    QCOMPARE(sent[0], (std::vector<int>{0, 1, 0}));
    QCOMPARE(sent[10], (std::vector<int>{10, 19, 1}));
    QCOMPARE(sent[12], (std::vector<int>{12, 1, 1}));
    QCOMPARE(sent[20], (std::vector<int>{20, 0, 0}));
    QCOMPARE(prompts.Texts().last(), QStringLiteral("전송되었습니다."));
    QCOMPARE(prompts.Messages().back().caption, QStringLiteral("메세지"));
    QCOMPARE(m_bus->Drive(3)->ioFunction[20], 0);
  }

  // Terminal 2 (output row 2, OUTPUT1) carries User OUT0 active high, so switching function 15 on
  // raises that row.
  void liveLevelsFollowTheSimulatorWithinTwoTicks() {
    QVERIFY(Darvix_SetIOAssignMap(Session().DriveLink(), 3, 2, 15, 1) == 1);  // OUTPUT1: User OUT0, active high
    IOSetDialog dialog;
    Open(dialog);
    // The first two ticks settle the display before any line changes.
    dialog.OnTimer();  // poll
    dialog.OnTimer();  // display
    QCOMPARE(test::RowTexts(dialog.InputList(), 4)[2], QStringLiteral("L"));
    QVERIFY(m_bus->Console("input 3 4 1") == "ok");
    QVERIFY(Darvix_SetIOOutput(Session().DriveLink(), 3, 15, 1) == 1);
    // This tick polls: input row 4 is redrawn at once, while the output rows wait for the next
    // tick.
    dialog.OnTimer();
    QCOMPARE(test::RowTexts(dialog.InputList(), 4)[2], QStringLiteral("H"));
    QCOMPARE(test::RowTexts(dialog.OutputList(), 2)[2], QStringLiteral("L"));  // drawn next tick
    dialog.OnTimer();
    QCOMPARE(test::RowTexts(dialog.OutputList(), 2)[2], QStringLiteral("H"));
    QCOMPARE(Session().DriveSettings[3].inputBits, 1u << 4);
    // COMPARE is active low and off: its line is high.
    QCOMPARE(test::RowTexts(dialog.OutputList(), 0)[2], QStringLiteral("H"));
    // Only one GetIO every second tick.
    QCOMPARE(test::RequestsOf(*m_bus, 26).size(), std::size_t(2));
  }

  // With drive 3 unplugged and the timer running, the first failed poll shows one communication
  // error naming drive 3, hides the dialog and stops the timer; QTRY_VERIFY spins the event loop
  // until the dialog is hidden.
  void unpluggedDriveEndsThePollingWithTheCommunicationError() {
    IOSetDialog dialog;
    Open(dialog);
    dialog.show();
    PromptRecorder prompts;
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    m_bus->Unplug(3);
    dialog.Timer()->start();
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(prompts.Messages().size(), std::size_t(1));
    QVERIFY(prompts.Messages()[0].text.startsWith(QStringLiteral(
        "통신 에러입니다.\n해당 드라이버의 전원이 꺼졌거나 통신케이블이 빠졌습니다.\n드라이버 ID 번호: 3,a0")));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Error Message"));
    QVERIFY(!dialog.Timer()->isActive());
  }

  // Every change sent to an unplugged drive reports its own error and keeps the dialog open: the
  // ORIGIN level, OUT0 and SAVE (ROM), whose question is message 2 and whose failure is message 3.
  void unansweredChangesAreReportedAndTheDialogStays() {
    IOSetDialog dialog;
    Open(dialog);
    dialog.show();
    PromptRecorder prompts;
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    m_bus->Unplug(3);
    Button(dialog, 1149)->click();  // ORIGIN level
    // OUTPUT1 gets User OUT0 (15) in both the rows and the drive's settings, and Refresh redraws
    // from them so OUT0 is enabled before it is pressed.
    OutputRow(Session().IoTerminalRows, 2).function = 15;
    Session().DriveSettings[3].outputFunction[2] = 15;
    dialog.Refresh();
    Button(dialog, 1042)->click();  // OUT0
    // The failed switch leaves the stored manual state off.
    QCOMPARE(Session().ManualOutputState[0], 0);
    prompts.QueueAnswer(PromptAnswer::Yes);
    Button(dialog, 1023)->click();  // SAVE (ROM)
    QCOMPARE(prompts.Messages().size(), std::size_t(4));
    for (int i : {0, 1, 3}) {
      QVERIFY(prompts.Messages()[i].text.startsWith(QStringLiteral("통신 에러입니다.")));
      QCOMPARE(prompts.Messages()[i].caption, QStringLiteral("Error Message"));
    }
    QVERIFY(!prompts.Texts().contains(QStringLiteral("저장되었습니다.")));
    QVERIFY(dialog.isVisible());
  }

  void saveRomStoresTheAssignmentAndLoadRomReadsItAgain() {
    IOSetDialog dialog;
    Open(dialog);
    PromptRecorder prompts;
    // Button 1152 is input row 5, INPUT2 on terminal 17, whose level turns H.
    Button(dialog, 1152)->click();  // INPUT2 level H
    prompts.QueueAnswer(PromptAnswer::Yes);
    Button(dialog, 1023)->click();
    QCOMPARE(prompts.Texts(), QStringList({"저장 하시겠습니까 ?", "저장되었습니다."}));
    // The save reached the drive's ROM copy for terminal 17.
    QCOMPARE(m_bus->Drive(3)->romIoLevel[17], 1);

    // LOAD (ROM) reads the drive's assignment again before it says so.
    QVERIFY(Darvix_SetIOAssignMap(Session().DriveLink(), 3, 21, 30, 0) == 1);
    m_bus->ClearRequests();
    prompts.Clear();
    Button(dialog, 1022)->click();
    // The load sends 26 GetIOAssignMap requests, as many as the full re-read after a drive change;
    // terminal 21 (input row 9) then shows function 30 as User IN 3 (User IN 0 is 27).
    QCOMPARE(test::RequestsOf(*m_bus, kGetIOAssignMap).size(), std::size_t(26));
    QCOMPARE(test::RowTexts(dialog.InputList(), 9)[1], QStringLiteral("User IN 3"));
    QCOMPARE(prompts.Texts(), QStringList({"불러왔습니다."}));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("메세지"));
  }

  void filesSaveLoadAndRefuseDamage() {
    QTemporaryDir dir;
    QVERIFY(Darvix_SetIOAssignMap(Session().DriveLink(), 3, 22, 26, 1) == 1);
    IOSetDialog dialog;
    Open(dialog);
    PromptRecorder prompts;
    const QString path = dir.filePath("three");
    prompts.QueueFile(path);
    Button(dialog, 1026)->click();
    // SAVE (FILE) appends .cid to the chosen name and writes CRLF lines of row, function and level
    // under a header; terminal 22 with function 26 at H appears as I:10, so rows are numbered from
    // 0 within each list.
    QCOMPARE(prompts.FileDialogs()[0].filter, QStringLiteral("Parameter Files(*.cid)"));
    QFile written(path + ".cid");
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY(text.startsWith("#INPUT SETTING\r\n#I:NO:LogicNo:Level[L:0,H:1]\r\nI:0:1:1\r\n"));
    QVERIFY(text.contains("I:10:26:1\r\n"));

    // A damaged file: its message, nothing applied or sent.
    const QString damaged = dir.filePath("bad.cid");
    QFile bad(damaged);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // This file has no input row 3; it is refused with the message checked below and nothing
    // queued.
    bad.write("I:0:1:1\r\nI:1:2:1\r\nI:2:3:1\r\nI:4:0:0\r\nO:0:1:0\r\n");
    bad.close();
    prompts.QueueFile(damaged);
    Button(dialog, 1024)->click();
    QCOMPARE(prompts.Texts(), QStringList({"IN-Logic 내용이 누락되었습니다.[3 4]"}));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("메세지"));
    QCOMPARE(dialog.SendIndex(), -1);

    // A good file from another drive's layout: applied, then sent terminal by terminal.
    QFile good(damaged);
    QVERIFY(good.open(QIODevice::WriteOnly));
    // Input row 3 gets function 14, shown as Stop, and output row 1 gets 23, User OUT8, which
    // enables OUT8; loading queues the sends, worked off one OnTimer at a time until the index is
    // -1.
    good.write("I:0:1:0\r\nI:1:2:0\r\nI:2:3:0\r\nI:3:14:1\r\nO:0:1:0\r\nO:1:23:1\r\n");
    good.close();
    prompts.Clear();
    prompts.QueueFile(damaged);
    Button(dialog, 1024)->click();
    QCOMPARE(test::RowTexts(dialog.InputList(), 3)[1], QStringLiteral("Stop"));
    QVERIFY(Button(dialog, 1041)->isEnabled());  // OUT8
    QCOMPARE(dialog.SendIndex(), 0);
    while (dialog.SendIndex() != -1) dialog.OnTimer();
    QCOMPARE(m_bus->Drive(3)->ioFunction[15], 14);
    QCOMPARE(m_bus->Drive(3)->ioFunction[1], 23);
    QCOMPARE(m_bus->Drive(3)->ioFunction[22], 26);  // rows the file leaves out keep theirs
    QCOMPARE(prompts.Texts(), QStringList({"전송되었습니다."}));

    // A file that cannot be written says so.
    prompts.Clear();
    // A path inside a folder that does not exist cannot be written, so the save ends in one
    // message.
    prompts.QueueFile(dir.filePath("none/x"));
    Button(dialog, 1026)->click();
    QCOMPARE(prompts.Messages().size(), std::size_t(1));
    QVERIFY(prompts.Messages()[0].text.startsWith(QStringLiteral("파일을 저장할 수 없습니다.")));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("메세지"));
  }

  // ">>" moves from drive 3 to 7 here (the bus holds 1, 3 and 7), updating IoDrive, ReadDrive and
  // the box, and sets a 15-tick countdown.
  void driveButtonsStepAndReReadAfter15Ticks() {
    IOSetDialog dialog;
    Open(dialog);
    Button(dialog, 1031)->click();
    QCOMPARE(dialog.DriveId(), 7);
    QCOMPARE(Session().IoDrive, 7);
    QCOMPARE(Session().ReadDrive, 7);
    QCOMPARE(dialog.findChild<QLineEdit*>("edit1021")->text(), QStringLiteral("7"));
    QCOMPARE(dialog.ReReadCountdown(), 15);
    // Ticks 1 to 14 only count down; the 15th re-reads 26 assignments and 32 parameters and sets
    // the countdown to -1.
    for (int tick = 0; tick < 14; ++tick) dialog.OnTimer();
    QVERIFY(test::RequestsOf(*m_bus, kGetIOAssignMap).empty());
    dialog.OnTimer();
    QCOMPARE(dialog.ReReadCountdown(), -1);
    QCOMPARE(test::RequestsOf(*m_bus, kGetIOAssignMap).size(), std::size_t(26));
    QCOMPARE(test::RequestsOf(*m_bus, kGetParameter).size(), std::size_t(32));
    // The re-read leaves the timer running, so it is stopped before stepping back with "<<", which
    // sets the countdown to 15 again.
    QVERIFY(dialog.Timer()->isActive());
    dialog.Timer()->stop();
    Button(dialog, 1027)->click();
    QCOMPARE(dialog.DriveId(), 3);
    QCOMPARE(dialog.ReReadCountdown(), 15);
  }

  // The next drive does not answer its re-read: the window goes back to the drive it had
  // read, instead of showing what was left under the new drive's number.
  void aFailedReReadGoesBackToTheDriveRead() {
    // Drive 7 is unplugged before stepping, so the 15th tick's re-read fails, shows the
    // communication error and returns the dialog, the session's IoDrive and ReadDrive and the box
    // to 3.
    IOSetDialog dialog;
    Open(dialog);
    PromptRecorder prompts;
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    m_bus->Unplug(7);
    Button(dialog, 1031)->click();
    QCOMPARE(dialog.DriveId(), 7);
    for (int tick = 0; tick < 15; ++tick) dialog.OnTimer();
    QVERIFY(!prompts.Messages().empty());
    QVERIFY(prompts.Messages()[0].text.startsWith(QStringLiteral("통신 에러입니다.")));
    QCOMPARE(dialog.DriveId(), 3);
    QCOMPARE(Session().IoDrive, 3);
    QCOMPARE(Session().ReadDrive, 3);
    QCOMPARE(dialog.findChild<QLineEdit*>("edit1021")->text(), QStringLiteral("3"));
    dialog.Timer()->stop();
  }

  // Escape and Return leave the dialog open; only close() ends it, and closing copies the session
  // rows into the drive's settings, here input row 6's function 30.
  void closeCopiesTheRowsAndKeysNeverClose() {
    IOSetDialog dialog;
    Open(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    InputRow(Session().IoTerminalRows, 6).function = 30;
    dialog.close();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(Session().DriveSettings[3].inputFunction[6], 30);
  }

  void pickersShowTheirLabelsAndIndexRules() {
    // Built for function 2, which the input picker does not offer, so NONE at index 29 is checked
    // and OnOk gives 0.
    Select_ioin in(nullptr, 2);  // LIMIT -: not offered, so NONE
    QCOMPARE(in.windowTitle(), QStringLiteral("I/O Input Select"));
    QCOMPARE(in.CheckedIndex(), 29);
    const std::pair<int, const char*> inputs[] = {{1152, "CLEAR POS"}, {1160, "PT A7"},
                                                  {1161, "PT START"},  {1162, "STOP"},
                                                  {1164, "JOG -"},     {1170, "E-Stop"},
                                                  {1174, "JPT Start"}, {1180, "User IN 5"},
                                                  {1181, "NONE"}};
    for (const auto& [id, label] : inputs)
      QCOMPARE(in.findChild<QRadioButton*>(QStringLiteral("radio%1").arg(id))->text(), QString::fromLatin1(label));
    in.OnOk();
    QCOMPARE(in.Selection(), 0);

    Select_ioout out(nullptr, 9);
    QCOMPARE(out.windowTitle(), QStringLiteral("I/O Output Select"));
    // Function 9 checks index 7; after NONE is clicked, reject keeps 9, while OnOk with NONE
    // checked gives 0.
    QCOMPARE(out.CheckedIndex(), 7);
    // The output picker has no radio named radio1181.
    QVERIFY(!out.findChild<QRadioButton*>("radio1181"));
    const std::pair<int, const char*> outputs[] = {{1174, "Inposition"}, {1180, "AlarmBlink"},
                                                   {1182, "Org Search OK"}, {1184, "TEMP_OUT0"},
                                                   {1187, "PT OUR2"},   {1188, "USER OUT0"},
                                                   {1196, "USER OUT8"}, {1197, "NONE"}};
    for (const auto& [id, label] : outputs)
      QCOMPARE(out.findChild<QRadioButton*>(QStringLiteral("radio%1").arg(id))->text(), QString::fromLatin1(label));
    out.findChild<QRadioButton*>("radio1197")->click();
    out.reject();
    QCOMPARE(out.Selection(), 9);
    out.OnOk();
    QCOMPARE(out.Selection(), 0);
  }

  void viewReadsThenOpensTheDialog() {
    CMainFrame frame;
    CVelmoraView* view = frame.View();
    // All three drives get driveType 1 before the view opens the dialog.
    for (int id : {1, 3, 7}) Session().DriveTable[id].driveType = 1;
    QVERIFY(Darvix_SetIOAssignMap(Session().DriveLink(), 7, 19, 29, 1) == 1);
    PromptRecorder prompts;
    Session().IoDrive = 7;
    // ReadDrive 0 differs from IoDrive 7, so the view first reads drive 7 before the modal dialog
    // opens.
    Session().ReadDrive = 0;
    int shownDrive = -1;
    QString row;
    // Runs inside the modal dialog: records its drive and input row 7 (terminal 19, function 29,
    // User IN 2), then presses CLOSE.
    test::WhenModal<IOSetDialog>([&](IOSetDialog* dialog) {
      shownDrive = dialog->DriveId();
      row = test::RowTexts(dialog->InputList(), 7)[1];
      Button(*dialog, 1025)->click();
    });
    view->OnIoSetting();
    QCOMPARE(shownDrive, 7);
    QCOMPARE(Session().ReadDrive, 7);
    QCOMPARE(row, QStringLiteral("User IN 2"));
    QVERIFY(prompts.Messages().empty());

    // A drive that does not answer: the read's message, and the dialog opens all the same.
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    // No drive 5 is on the bus: the read fails with one message and the dialog still opens on 5;
    // its timer is stopped at once so no poll adds a second error.
    Session().IoDrive = 5;
    shownDrive = -1;
    test::WhenModal<IOSetDialog>([&](IOSetDialog* dialog) {
      shownDrive = dialog->DriveId();
      dialog->Timer()->stop();
      Button(*dialog, 1025)->click();
    });
    view->OnIoSetting();
    QCOMPARE(shownDrive, 5);
    QCOMPARE(prompts.Messages().size(), std::size_t(1));
    QVERIFY(prompts.Messages()[0].text.startsWith(QStringLiteral("통신 에러입니다.")));
  }

 private:
  // Created in init with drives 1, 3 and 7; released in cleanup after the link is closed.
  std::unique_ptr<sim::SimBus> m_bus;
};

QTEST_MAIN(IoTest)
#include "tst_io.moc"
