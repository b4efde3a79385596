// The pattern table window, its table transfer and the teaching window against the in-process
// simulator on a manual clock: opening, list editing, CLR LOOP, RUN and the follow highlight,
// teaching, Save to ROM / File, Load File, a failed poll and the view's command 32783.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstring>

#include "gui/app/AppSession.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/params/DriveSettings.h"
#include "core/table/PosTable.h"
#include "core/table/PosTableTransfer.h"
#include "gui/app/CVelmoraView.h"
#include "gui/common/Prompts.h"
#include "gui/motion/TeachingPos.h"
#include "gui/table/PosTableRead.h"
#include "gui/table/SeqSet.h"
#include "tests/gui/ParamsTestSupport.h"
#include "tests/common/OpsOut.h"

using namespace velmora;

namespace {

// Command value of item writes in the request log; payload[0] is the item index written.
constexpr int kSetItem = 34;

// Fixed speeds, accel and decel, and 0xFFFF in each jump and loop field. The list shows such an
// item's Jump No. as "-1" and its JPT, LOOP-JP and LOOP CLR columns as "-", as row 2 in the
// opening case shows.
PosTableItem MakeItem(std::uint16_t cmd, std::int32_t pos, std::uint16_t delay = 0) {
  PosTableItem item{};
  item.cmd = cmd;
  item.pos = pos;
  item.lowPps = 100;
  item.highPps = 10000;
  item.accel = 10;
  item.decel = 10;
  item.delay = delay;
  item.jpTable = 0xFFFF;
  item.conJpt0 = item.conJpt1 = item.conJpt2 = 0xFFFF;
  item.loopJpt = 0xFFFF;
  item.loopClr = 0xFFFF;
  return item;
}

// Looks a child up by object name; returns null if no child of that type has the name.
template <typename T>
T* Child(QWidget& window, const QString& name) {
  return window.findChild<T*>(name);
}

// Returns an empty string for a cell that has no item, so empty rows compare equal to QString().
QString Cell(QTableWidget* list, int row, int column) {
  return list->item(row, column) ? list->item(row, column)->text() : QString();
}

// The highlighted row is recognised by the background colour of its first cell.
bool IsYellow(QTableWidget* list, int row) {
  return list->item(row, 0)->background().color() == QColor(255, 255, 80);
}

}  // namespace

// Each case opens the link on a simulated bus with drives 1 and 3 on a manual clock, so motion
// advances only when AdvanceClock is called. Drive 3 is the table drive.
class TableTest : public QObject {
  Q_OBJECT

 private slots:
  // The stores are reset before the bus starts. Each session item is then emptied, so only what
  // Load reads into the table is present.
  void init() {
    ResetAllStores();
    sim::SimOptions options = test::BusOptions({1, 3});
    options.manualClock = true;
    m_bus = std::make_unique<sim::SimBus>(options);
    QVERIFY(m_bus->Start());
    QCOMPARE(Session().DriveLink().Open(m_bus->SlavePath(), 115200), 1);
    Session().DriveTable[1].driveType = Session().DriveTable[3].driveType = 1;
    Session().Connected = 1;
    Session().SeqDrive = 3;
    for (PosTableItem& item : Session().PosTable.items) item.cmd = kNoTableCommand;
  }
  void cleanup() {
    Session().DriveLink().Close();
    m_bus.reset();
    ResetAllStores();
  }

  // Two items are loaded at indexes 0 and 2. The window opens in Single (radio1102) on item 0 and
  // still lists all 256 rows.
  void openingSelectsSingleAndItemZero() {
    Load({{0, MakeItem(1, 500)}, {2, MakeItem(0, -40)}});
    PromptRecorder prompts;
    SeqSet window;
    QCOMPARE(window.windowTitle(), QStringLiteral("PATTERN TABLE"));
    QVERIFY(Child<QRadioButton>(window, "radio1102")->isChecked());
    QVERIFY(!Child<QRadioButton>(window, "radio1101")->isChecked());
    QCOMPARE(window.CurrentItem(), 0);
    QCOMPARE(Session().SeqDrive, 3);
    QCOMPARE(Child<QLineEdit>(window, "edit1021")->text(), QStringLiteral("3"));
    QCOMPARE(Child<QLineEdit>(window, "edit1107")->text(), QStringLiteral("0"));
    QCOMPARE(Child<QLineEdit>(window, "edit1106")->text(), QStringLiteral("500"));
    QCOMPARE(Child<QComboBox>(window, "combo1077")->currentText(), QStringLiteral("ABS MOVE[1]"));
    QCOMPARE(Child<QComboBox>(window, "combo1077")->count(), 7);
    QTableWidget* list = window.List();
    QCOMPARE(test::Headers(list),
             QStringList({"No.", "CMD", "Position", "Low/High Spd", "Acc/Dec", "Delay Time",
                          "Jump No.", "JPT", "LOOP-JP", "LOOP CLR", "INPOS", "OUTPUT", "PUSH"}));
    // The given widths, or more where a title would be cut in this font ("Low/High Spd").
    const QList<int> widths{33, 39, 57, 80, 70, 72, 60, 43, 58, 65, 43, 60, 43};
    // Each column must be at least its given width and at least as wide as its header text needs.
    for (int col = 0; col < list->columnCount(); ++col) {
      QVERIFY(list->columnWidth(col) >= widths[col]);
      QVERIFY(list->columnWidth(col) >= list->horizontalHeader()->sectionSizeHint(col));
    }
    QCOMPARE(list->rowCount(), 256);
    QCOMPARE(Session().PosTable.count, 256);
    QCOMPARE(test::RowTexts(list, 2),
             QStringList({"2", "0", "-40", "100/10000", "10/10", "0", "-1", "-", "-", "-", "-",
                          "-", "-"}));
    // An item that was not loaded shows only its number.
    QCOMPARE(test::RowTexts(list, 1), QStringList({"1", "", "", "", "", "", "", "", "", "", "", "", ""}));
    QVERIFY(IsYellow(list, 0));
    QVERIFY(!IsYellow(list, 2));
    // The loaded item 2 is marked; the empty item 1 is not.
    QCOMPARE(int(Session().PosTable.marks[2]), 1);
    QCOMPARE(int(Session().PosTable.marks[1]), 0);
    // The poll timer starts when the window is built, with no show needed.
    QVERIFY(window.TimerActive());
    QVERIFY(prompts.Messages().empty());
  }

  // Items hold positions 1000 + index. Cutting item 10 moves each later item up one: item 10 gets
  // 1011, item 254 gets 1255, and item 255 becomes empty.
  void cutAndInsertAtTenOfAFullTable() {
    FullTable();
    SeqSet window;
    QTableWidget* list = window.List();
    window.SetClickedItem(10);
    window.OnCut();
    QCOMPARE(Session().PosTable.items[10].pos, 1011);
    QCOMPARE(Session().PosTable.items[254].pos, 1255);
    QCOMPARE(Session().PosTable.items[255].cmd, kNoTableCommand);
    QCOMPARE(list->rowCount(), 256);
    QCOMPARE(Cell(list, 10, 2), QStringLiteral("1011"));
    QCOMPARE(Cell(list, 255, 0), QStringLiteral("255"));
    QCOMPARE(Cell(list, 255, 1), QString());
    QCOMPARE(window.CurrentItem(), 10);

    // Reloaded because the cut changed both drive 3's table and the session's, and a new window is
    // opened on the fresh table.
    FullTable();
    SeqSet fresh;
    fresh.SetClickedItem(10);
    fresh.OnInsert();
    // Inserting at 10 copies item 9 into 10 and moves the rest down one. 1009 appears twice, and
    // the old last item (1255) falls off, so the count stays 256.
    QCOMPARE(Session().PosTable.items[9].pos, 1009);
    QCOMPARE(Session().PosTable.items[10].pos, 1009);
    QCOMPARE(Session().PosTable.items[11].pos, 1010);
    QCOMPARE(Session().PosTable.items[255].pos, 1254);
    QCOMPARE(Session().PosTable.count, 256);
    QCOMPARE(fresh.List()->rowCount(), 256);
    QCOMPARE(Cell(fresh.List(), 11, 2), QStringLiteral("1010"));

    // At item 0 the items move down and item 0 stays; appending to a full table stays inside it.
    fresh.SetClickedItem(0);
    fresh.OnInsert();
    QCOMPARE(Session().PosTable.items[0].pos, 1000);
    QCOMPARE(Session().PosTable.items[1].pos, 1000);
    QCOMPARE(Session().PosTable.items[2].pos, 1001);
    // With no row clicked, the insert appends. On a full table the last item becomes a copy of
    // item 254 instead of growing the table.
    fresh.SetClickedItem(-1);
    fresh.OnInsert();
    QCOMPARE(Session().PosTable.items[255].pos, Session().PosTable.items[254].pos);
    QCOMPARE(fresh.List()->rowCount(), 256);
  }

  // Deleting item 5 blanks its row and leaves the selection on it.
  void deleteMarksTheItemAndSaveToRomWritesIt() {
    Load({{5, MakeItem(1, 55)}, {6, MakeItem(1, 66)}});
    PromptRecorder prompts;
    SeqSet window;
    window.SetClickedItem(5);
    window.OnDelete();
    QCOMPARE(Child<QComboBox>(window, "combo1077")->currentIndex(), 6);
    QCOMPARE(test::RowTexts(window.List(), 5),
             QStringList({"5", "", "", "", "", "", "", "", "", "", "", "", ""}));
    QCOMPARE(window.CurrentItem(), 5);
    // Save to ROM writes both loaded items, including deleted item 5, which the drive then reports
    // as absent. A single "saved" box follows.
    window.OnSaveRom();
    std::vector<int> written;
    for (const auto& r : test::RequestsOf(*m_bus, kSetItem)) written.push_back(r.payload[0]);
    QCOMPARE(written, (std::vector<int>{5, 6}));
    QVERIFY(!m_bus->Drive(3)->itemPresent[5]);
    QCOMPARE(prompts.Texts(), QStringList({"저장되었습니다."}));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("메세지"));
  }

  // With the link down and short waits, the save shows one error box and nothing else. The window
  // keeps polling.
  void saveToRomThatFailsShowsTheErrorOnly() {
    Load({{0, MakeItem(1, 1)}});
    PromptRecorder prompts;
    SeqSet window;
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    m_bus->SetLinkOn(false);
    window.OnSaveRom();
    QCOMPARE(prompts.Messages().size(), size_t(1));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Error Message"));
    QVERIFY(prompts.Messages()[0].text.startsWith(QStringLiteral("통신 에러입니다.")));
    QVERIFY(window.TimerActive());
  }

  // The checkbox switches the shown item's loopClr between 1 and 0xFFFF, and column 9 between "V"
  // and "-".
  void clrLoopShowsV() {
    Load({{0, MakeItem(1, 1)}});
    SeqSet window;
    auto* box = Child<QCheckBox>(window, "check1086");
    QCOMPARE(Cell(window.List(), 0, 9), QStringLiteral("-"));
    box->click();
    QCOMPARE(Session().PosTable.items[0].loopClr, 1);
    QCOMPARE(Cell(window.List(), 0, 9), QStringLiteral("V"));
    box->click();
    QCOMPARE(Session().PosTable.items[0].loopClr, 0xFFFF);
    QCOMPARE(Cell(window.List(), 0, 9), QStringLiteral("-"));
  }

  // Field edits are only stored when another row is clicked. A real mouse click on row 1 needs the
  // window shown and exposed. The values go into item 0, the one shown, before row 1 is selected.
  void fieldsAreStoredOnAClickInTheWindow() {
    Load({{0, MakeItem(1, 1)}, {1, MakeItem(0, 2)}});
    SeqSet window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Child<QLineEdit>(window, "edit1106")->setText(QStringLiteral("-777"));
    Child<QLineEdit>(window, "edit1027")->setText(QStringLiteral("3"));
    Child<QCheckBox>(window, "check1079")->setChecked(true);
    Child<QLineEdit>(window, "edit1029")->setText(QStringLiteral("9"));
    Child<QRadioButton>(window, "radio1105")->setChecked(true);
    QTableWidget* list = window.List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1, 0)).center());
    QCOMPARE(Session().PosTable.items[0].pos, -777);
    QCOMPARE(Session().PosTable.items[0].jpTable, 3);
    QCOMPARE(Session().PosTable.items[0].conJpt0, 0xFFFF);
    QCOMPARE(Session().PosTable.items[0].conJpt1, 9);
    QCOMPARE(Session().PosTable.items[0].ptMode, ptmode::Pass);
    QCOMPARE(Cell(list, 0, 2), QStringLiteral("-777"));
    QCOMPARE(Cell(list, 0, 7), QStringLiteral("V"));
    QCOMPARE(window.CurrentItem(), 1);
    QCOMPARE(Session().SelectedTableItem, 1);
    QCOMPARE(Child<QLineEdit>(window, "edit1106")->text(), QStringLiteral("2"));
    QVERIFY(IsYellow(list, 1));
    QVERIFY(!IsYellow(list, 0));
  }

  // Item 0 is followed by two items with a delay of 300, so the drive passes through items 0, 1
  // and 2.
  void runFollowsTheDrivesItemUntilARowClick() {
    Load({{0, MakeItem(1, 2000)}, {1, MakeItem(0, 500, 300)}, {2, MakeItem(0, 500, 300)}});
    PromptRecorder prompts;
    SeqSet window;
    auto* run = Child<QPushButton>(window, "button1100");
    // Each OnTimer polls drive 3. RUN follows the servo state seen on the last poll.
    window.OnTimer();
    QVERIFY(!run->isEnabled());  // servo off
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    window.OnTimer();
    QVERIFY(run->isEnabled());

    // Normal mode (radio1101). The click sends one run request and starts following the drive's
    // running item.
    Child<QRadioButton>(window, "radio1101")->setChecked(true);
    run->click();
    QVERIFY(window.FollowRunning());
    const auto runs = test::RequestsOf(*m_bus, 68);
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].payload, (std::vector<std::uint8_t>{0, 0, 1}));
    std::vector<int> highlighted;
    // Runs at most 200 steps of 20 ms, and stops once the drive reports no running item (0xFFFF).
    // Each distinct highlighted item is recorded once.
    for (int step = 0; step < 200 && m_bus->Drive(3)->runningItem != 0xFFFF; ++step) {
      m_bus->AdvanceClock(20);
      window.OnTimer();
      if (highlighted.empty() || highlighted.back() != window.CurrentItem())
        highlighted.push_back(window.CurrentItem());
    }
    QCOMPARE(highlighted, (std::vector<int>{0, 1, 2}));
    QVERIFY(IsYellow(window.List(), 2));
    QCOMPARE(window.ShownItem(), 0);  // the fields stay on the shown item

    // A row click ends the following.
    run->click();
    QVERIFY(window.FollowRunning());
    // After the click, advancing the clock no longer moves the highlight: it stays on row 1.
    window.OnListClick(1);
    QVERIFY(!window.FollowRunning());
    m_bus->AdvanceClock(300);
    window.OnTimer();
    QCOMPARE(window.CurrentItem(), 1);
    QVERIFY(prompts.Messages().empty());
  }

  // A table that loops for ever (Normal) or one long item (Single), running when the window is
  // closed: the question, then Yes stops the drive's table and closes, No keeps both.
  void closingDuringARunAsksFirst_data() {
    QTest::addColumn<bool>("normal");
    QTest::addColumn<bool>("yes");
    QTest::newRow("Normal, Yes") << true << true;
    QTest::newRow("Normal, No") << true << false;
    QTest::newRow("Single, Yes") << false << true;
    QTest::newRow("Single, No") << false << false;
  }
  // Item 1 moves back and jumps to item 0, so in Normal the table loops 0, 1, 0 without end. In
  // Single only item 0 runs, and a distance of 1000000 keeps it moving. Thirty ticks of 100 ms
  // leave the drive still running.
  void closingDuringARunAsksFirst() {
    QFETCH(bool, normal);
    QFETCH(bool, yes);
    PosTableItem back = MakeItem(0, -500, 100);
    back.jpTable = 0;
    Load({{0, MakeItem(0, normal ? 500 : 1000000, 100)}, {1, back}});
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    PromptRecorder prompts;
    bool closed = false;
    // A QPointer because the window deletes itself once closed; the callback records that it
    // closed.
    QPointer<SeqSet> window = new SeqSet(nullptr, [&closed] { closed = true; });
    window->show();
    window->OnTimer();
    Child<QRadioButton>(*window, normal ? "radio1101" : "radio1102")->setChecked(true);
    window->OnRun();
    for (int tick = 0; tick < 30; ++tick) {
      m_bus->AdvanceClock(100);
      window->OnTimer();
    }
    QVERIFY(m_bus->Drive(3)->runningItem != 0xFFFF);
    QVERIFY(window->TableRunning());
    // Cleared so that only the traffic caused by the close is counted.
    m_bus->ClearRequests();

    // The answer is queued before close() because the question is asked inside it.
    prompts.QueueAnswer(yes ? PromptAnswer::Yes : PromptAnswer::No);
    window->close();
    QCOMPARE(prompts.Messages().size(), size_t(1));
    QCOMPARE(prompts.Texts()[0], QStringLiteral("테이블 운전 중입니다. 정지하시겠습니까 ?"));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Warning"));
    QVERIFY(prompts.Messages()[0].buttons == PromptButtons::YesNo);
    if (yes) {
      QVERIFY(closed);
      // Yes sends one command-66 request. The drive's table ends at once, and the motor is at rest
      // 2 s later.
      QCOMPARE(test::RequestsOf(*m_bus, 66).size(), size_t(1));
      QCOMPARE(m_bus->Drive(3)->runningItem, 0xFFFF);
      m_bus->AdvanceClock(2000);
      QCOMPARE(m_bus->Drive(3)->velocity, 0);
      QTRY_VERIFY(window.isNull());
      return;
    }
    QVERIFY(!closed);
    QVERIFY(window->isVisible());
    QVERIFY(window->TimerActive());
    // No sends nothing, and the drive goes on running its table.
    QVERIFY(m_bus->Requests().empty());
    m_bus->AdvanceClock(300);
    QVERIFY(m_bus->Drive(3)->runningItem != 0xFFFF);
    // Once the drive has stopped the table, closing asks nothing.
    window->OnStop();
    // One more tick is needed after OnStop so the window sees the stopped table before the second
    // close.
    window->OnTimer();
    QVERIFY(!window->TableRunning());
    prompts.Clear();
    window->close();
    QVERIFY(prompts.Messages().empty());
    QVERIFY(closed);
    QTRY_VERIFY(window.isNull());
  }

  // A failed poll closes the window without a question, but not before stopping the table; the
  // box reports the poll, not the stop.
  void failedPollDuringARunStopsTheTable() {
    // Same looping table as the Normal case above. Once the run is under way, the next request is
    // dropped, so the following poll fails.
    PosTableItem back = MakeItem(0, -500, 100);
    back.jpTable = 0;
    Load({{0, MakeItem(0, 500, 100)}, {1, back}});
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    PromptRecorder prompts;
    QPointer<SeqSet> window = new SeqSet;
    window->OnTimer();
    Child<QRadioButton>(*window, "radio1101")->setChecked(true);
    window->OnRun();
    m_bus->AdvanceClock(100);
    window->OnTimer();
    QVERIFY(window->TableRunning());
    m_bus->ClearRequests();
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    m_bus->DropNext(1);
    window->OnTimer();
    QCOMPARE(prompts.Messages().size(), size_t(1));
    QVERIFY(prompts.Texts()[0].startsWith(QStringLiteral("통신 에러입니다.")));
    // With short waits the stop may have given up before the simulator read it.
    QTRY_COMPARE(test::RequestsOf(*m_bus, 66).size(), size_t(1));
    // The stop is the last request the drive receives.
    QCOMPARE(int(m_bus->Requests().back().command), 66);
    QCOMPARE(m_bus->Drive(3)->runningItem, 0xFFFF);
    QTRY_VERIFY(window.isNull());
  }

  // The servo is never enabled, so the drive refuses the run. Each mode must give its own single
  // error box; the prompts are cleared between the modes.
  void refusedRunIsShownInBothModes() {
    Load({{0, MakeItem(1, 100)}});
    PromptRecorder prompts;
    SeqSet window;
    for (const char* mode : {"radio1102", "radio1101"}) {
      prompts.Clear();
      Child<QRadioButton>(window, mode)->setChecked(true);
      window.OnRun();  // servo off: the drive refuses
      QCOMPARE(prompts.Messages().size(), size_t(1));
      QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Error Message"));
    }
  }

  // Parameter 6 of drive 3 is shown in edit1022; the jog cases run at it, where 1500 gives
  // velocity -1500. The drive is moved to 12345, and 2 s of clock lets it arrive.
  void taughtPositionBecomesAnAbsoluteMoveWithinOneTick() {
    Load({{3, MakeItem(0, 1)}, {8, MakeItem(0, 80)}, {20, MakeItem(0, 200)}});
    StoreParameterValue(Session().DriveSettings, 3, 1, 20000);
    StoreParameterValue(Session().DriveSettings, 3, 6, 1000);
    SeqSet window;
    window.SetClickedItem(-1);
    window.OnListClick(8);
    Session().SelectedTableItem = 8;
    Session().TeachSaved = false;
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    QCOMPARE(Darvix_MoveSingleAxisAbsPos(Session().DriveLink(), 3, 12345, 20000), 1);
    m_bus->AdvanceClock(2000);

    // The teaching window opens on the selected item 8, showing its stored position 80. The first
    // tick replaces that with the drive's position.
    TeachingPos teaching;
    QCOMPARE(Child<QLineEdit>(teaching, "edit1114")->text(), QStringLiteral("8"));
    QCOMPARE(Child<QLineEdit>(teaching, "edit1067")->text(), QStringLiteral("80"));
    QCOMPARE(Child<QLineEdit>(teaching, "edit1022")->text(), QStringLiteral("1000"));
    teaching.OnTimer();
    QCOMPARE(Child<QLineEdit>(teaching, "edit1026")->text(), QStringLiteral("12345"));
    // Saving writes the position into item 8 and raises TeachSaved for the table window.
    teaching.OnSave();
    QCOMPARE(Session().PosTable.items[8].pos, 12345);
    QVERIFY(Session().TeachSaved);
    // The table's next tick takes the flag down and makes item 8 an absolute move (CMD 1) at the
    // taught position.
    window.OnTimer();
    QVERIFY(!Session().TeachSaved);
    QCOMPARE(Session().PosTable.items[8].cmd, kCmdAbsMove);
    QCOMPARE(Cell(window.List(), 8, 1), QStringLiteral("1"));
    QCOMPARE(Cell(window.List(), 8, 2), QStringLiteral("12345"));
  }

  // The teaching window (modal) owns the link while it is up: the table's ticks wait (a taught
  // item is marked only after it), so the drive sees one poller.
  void tableWaitsWhileTheTeachingWindowPolls() {
    Load({{8, MakeItem(0, 80)}});
    SeqSet window;
    window.show();
    // Parented to the table window and modal, so the table's timer keeps running but skips its
    // ticks.
    TeachingPos teaching(&window);
    teaching.setModal(true);
    teaching.show();
    m_bus->ClearRequests();
    Session().TeachSaved = true;
    // At least three command-25 requests, all from the teaching window, while TeachSaved stays
    // set: the table has not ticked.
    QTRY_VERIFY(test::RequestsOf(*m_bus, 25).size() >= 3);
    QVERIFY(Session().TeachSaved);
    QVERIFY(window.TimerActive());
    teaching.accept();
    QTRY_VERIFY(!Session().TeachSaved);
  }

  void teachingStepsThroughItemsWithACommand() {
    Load({{3, MakeItem(0, 30)}, {8, MakeItem(0, 80)}, {20, MakeItem(0, 200)}});
    Session().SelectedTableItem = 8;
    TeachingPos teaching;
    auto* item = Child<QLineEdit>(teaching, "edit1114");
    auto* position = Child<QLineEdit>(teaching, "edit1067");
    const struct {
      const char* step;
      int from;
      int to;
      QString position;
    } steps[] = {
        {"<", 8, 3, "30"},    {">", 8, 20, "200"}, {"<<", 8, 3, "80"},
        {">>", 8, 20, "80"},  {"> wraps", 20, 3, "30"}, {"< wraps", 3, 20, "200"},
    };
    for (const auto& s : steps) {
      Session().SelectedTableItem = s.from;
      position->setText(QStringLiteral("80"));
      // "<<" and ">>" are tested before "<", which is a prefix of "<<". "> wraps" falls through to
      // OnNext. Items exist at 3, 8 and 20. Previous and Next load the item's position. First and
      // Last leave the typed 80 in place.
      const QString name = QString::fromLatin1(s.step);
      if (name.startsWith("<<")) teaching.OnFirst();
      else if (name.startsWith(">>")) teaching.OnLast();
      else if (name.startsWith("<")) teaching.OnPrevious();
      else teaching.OnNext();
      QCOMPARE(Session().SelectedTableItem, s.to);
      QCOMPARE(item->text(), QString::number(s.to));
      QCOMPARE(position->text(), s.position);
    }
  }

  void jogRunsWhileTheButtonIsHeld() {
    Load({{0, MakeItem(0, 1)}});
    StoreParameterValue(Session().DriveSettings, 3, 6, 1500);
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    TeachingPos teaching;
    teaching.show();
    QVERIFY(QTest::qWaitForWindowExposed(&teaching));
    m_bus->ClearRequests();
    // Holding CCW sends one request and runs the drive at -1500. Releasing it sends one command-66
    // request, so exactly two requests are made.
    auto* ccw = Child<QPushButton>(teaching, "button1121");
    QTest::mousePress(ccw, Qt::LeftButton);
    QVERIFY(teaching.JogRunning());
    m_bus->AdvanceClock(500);
    QCOMPARE(m_bus->Drive(3)->velocity, -1500);
    QTest::mouseRelease(ccw, Qt::LeftButton);
    QVERIFY(!teaching.JogRunning());
    const auto requests = m_bus->Requests();
    QCOMPARE(requests.size(), size_t(2));
    QCOMPARE(int(requests[0].command), 51);
    QCOMPARE(requests[0].payload, (std::vector<std::uint8_t>{0, 0xDC, 0x05, 0, 0}));
    QCOMPARE(int(requests[1].command), 66);
  }

  // Whatever ends the teaching window while CCW is held, the jog is stopped with a logged
  // Darvix_SlowStop before any box, and the drive comes to rest.
  void teachingEndsStopAHeldJog_data() {
    QTest::addColumn<QString>("ending");
    for (const char* ending :
         {"failed poll", "alarm", "failed Pos Clear", "close box", "CLOSE", "destroyed"})
      QTest::newRow(ending) << QString::fromLatin1(ending);
  }
  // Each case holds CCW until the drive turns at -1500, then clears the log and the requests so
  // that only the ending's traffic is checked.
  void teachingEndsStopAHeldJog() {
    QFETCH(QString, ending);
    Load({{0, MakeItem(0, 1)}});
    StoreParameterValue(Session().DriveSettings, 3, 6, 1500);
    QCOMPARE(Darvix_ServoEnable(Session().DriveLink(), 3, 1), 1);
    PromptRecorder prompts;
    QStringList log;
    // The sink captures the local log by reference; it is removed at the end of the case, before
    // the log goes out of scope.
    SetLogSink(Session().DriveLink(), [&log](const std::string& line) { log << QString::fromStdString(line); });
    // Held in a unique_ptr so the "destroyed" ending can delete the window mid-case.
    auto teaching = std::make_unique<TeachingPos>();
    teaching->show();
    QVERIFY(QTest::qWaitForWindowExposed(teaching.get()));
    QTest::mousePress(Child<QPushButton>(*teaching, "button1121"), Qt::LeftButton);
    QVERIFY(teaching->JogRunning());
    m_bus->AdvanceClock(500);
    QCOMPARE(m_bus->Drive(3)->velocity, -1500);
    m_bus->ClearRequests();
    log.clear();

    // The dropped request makes the next poll or the Pos Clear fail after a short wait.
    if (ending == "failed poll" || ending == "failed Pos Clear") {
      Session().DriveLink().SetWaitUnitMilliseconds(0.05);
      m_bus->DropNext(1);
    }
    if (ending == "alarm") QVERIFY(m_bus->RaiseAlarm(3, 2));
    if (ending == "failed poll" || ending == "alarm") teaching->OnTimer();
    if (ending == "failed Pos Clear") teaching->OnPosClear();
    if (ending == "close box") teaching->close();
    if (ending == "CLOSE") teaching->OnClose();
    if (ending == "destroyed") teaching.reset();

    // Null only in the "destroyed" case.
    if (teaching) {
      QVERIFY(!teaching->isVisible());
      QVERIFY(!teaching->JogRunning());
    }
    // With short waits the stop may have given up before the simulator read it.
    QTRY_COMPARE(test::RequestsOf(*m_bus, 66).size(), size_t(1));
    if (ending == "alarm") QTRY_COMPARE(test::RequestsOf(*m_bus, 3).size(), size_t(1));
    const auto requests = m_bus->Requests();
    const QStringList stops = log.filter(QStringLiteral("Darvix_SlowStop("));
    QCOMPARE(stops.size(), 1);
    // The logged stop names drive 3 as its last argument.
    QVERIFY(stops[0].endsWith(QStringLiteral(", 3);")));
    // The alarm report resets the alarm after its box: the stop came before it.
    if (ending == "alarm") {
      QCOMPARE(int(requests.back().command), 3);
      QCOMPARE(int(requests[requests.size() - 2].command), 66);
    } else {
      QCOMPARE(int(requests.back().command), 66);
    }
    // The box reports the failure itself, not the stop sent after it.
    if (ending.startsWith("failed")) {
      QCOMPARE(prompts.Messages().size(), size_t(1));
      QVERIFY(prompts.Texts()[0].startsWith(QStringLiteral("통신 에러입니다.")));
    }
    // One more second of clock brings the drive to rest.
    m_bus->AdvanceClock(1000);
    QCOMPARE(m_bus->Drive(3)->velocity, 0);
    SetLogSink(Session().DriveLink(), {});
  }

  // Alarm 5 on drive 3 ends the window on its next tick. The box carries the alarm number, its
  // name and the drive ID. Both the session's alarm and the drive's alarm end at 0.
  void teachingReportsAnAlarmAndEnds() {
    Load({{0, MakeItem(0, 1)}});
    PromptRecorder prompts;
    TeachingPos teaching;
    teaching.show();
    QVERIFY(m_bus->RaiseAlarm(3, 5));
    teaching.OnTimer();
    QCOMPARE(prompts.Texts(), QStringList({"Error No.5\n\n RUNPOS Error\nDrive ID : 3"}));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Error Message"));
    QVERIFY(!teaching.TimerActive());
    QVERIFY(!teaching.isVisible());
    QCOMPARE(Session().DriveTable[3].alarm, 0);
    QCOMPARE(int(m_bus->Drive(3)->alarm), 0);  // reset by the report
  }

  // The file dialog answer has no extension; the save adds ".cmt". Row 4 is captured before the
  // table is overwritten, so the load can be compared with it.
  void saveAndLoadFileGiveTheSameRows() {
    Load({{0, MakeItem(1, 10)}, {4, MakeItem(4, -44)}});
    QTemporaryDir dir;
    PromptRecorder prompts;
    SeqSet window;
    const QString chosen = dir.filePath("pattern");
    prompts.QueueFile(chosen);
    window.OnSaveFile();
    QCOMPARE(prompts.Texts(), QStringList({"테이블을 저장하였습니다. !"}));
    QVERIFY(QFile::exists(chosen + ".cmt"));
    const QStringList row4 = test::RowTexts(window.List(), 4);

    // Each session item is replaced with an empty one, so only the file can bring row 4 back.
    for (PosTableItem& item : Session().PosTable.items) item = MakeItem(0xFFFF, 0);
    prompts.Clear();
    prompts.QueueFile(chosen + ".cmt");
    window.OnLoadFile();
    QCOMPARE(prompts.Texts(), QStringList({"테이블을 읽어 왔습니다 !"}));
    QCOMPARE(Session().PosTable.count, 256);
    QCOMPARE(window.List()->rowCount(), 256);
    QCOMPARE(test::RowTexts(window.List(), 4), row4);
    QCOMPARE(window.CurrentItem(), 0);

    // A damaged file names its line and changes nothing; a missing one does nothing.
    QFile bad(dir.filePath("bad.cmt"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("#Motion Pattern\r\n300 1 \r\n");
    bad.close();
    prompts.Clear();
    prompts.QueueFile(bad.fileName());
    window.OnLoadFile();
    QCOMPARE(prompts.Messages().size(), size_t(1));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("메세지"));
    QVERIFY(prompts.Messages()[0].text.contains(QStringLiteral("2번째 줄")));
    QCOMPARE(Session().PosTable.items[4].pos, -44);
    prompts.Clear();
    // A file that does not exist gives no box and changes nothing.
    prompts.QueueFile(dir.filePath("missing.cmt"));
    window.OnLoadFile();
    QVERIFY(prompts.Messages().empty());
  }

  // With the link down, one tick fails its poll. The window reports it in a single box and closes
  // itself without asking.
  void failedPollClosesTheWindow() {
    Load({{0, MakeItem(1, 1)}});
    PromptRecorder prompts;
    bool closed = false;
    QPointer<SeqSet> window = new SeqSet(nullptr, [&closed] { closed = true; });
    window->show();
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    m_bus->SetLinkOn(false);
    window->OnTimer();
    QVERIFY(closed);
    QCOMPARE(prompts.Messages().size(), size_t(1));
    QTRY_VERIFY(window.isNull());
  }

  // Item 7 is cleared in the session after Load, so a 70 in the window shows that the view read
  // the table again before opening.
  void viewCommandOpensOneWindow() {
    Load({{7, MakeItem(1, 70)}});
    PromptRecorder prompts;
    CVelmoraView view;
    Session().PosTable.items[7] = {};
    view.OnPatternTable();
    QVERIFY(view.PatternTableOpen());
    auto* window = view.findChild<SeqSet*>();
    QVERIFY(window);
    QCOMPARE(Session().PosTable.items[7].pos, 70);
    QCOMPARE(Cell(window->List(), 7, 2), QStringLiteral("70"));
    m_bus->ClearRequests();
    // A second command while the window is open sends no requests.
    view.OnPatternTable();
    QVERIFY(m_bus->Requests().empty());
    window->close();
    QVERIFY(!view.PatternTableOpen());
    QVERIFY(prompts.Messages().empty());
  }

 private:
  // Puts `items` into drive 3 and reads them as the view does before opening the window.
  void Load(const std::vector<std::pair<int, PosTableItem>>& items) {
    // Each item's bytes are written as they lie in memory. The table is then read back into the
    // session and the log cleared, so the cases see only their own requests.
    for (const auto& [index, item] : items)
      QCOMPARE(Darvix_SetPosTableItem(Session().DriveLink(), 3, static_cast<std::uint16_t>(index),
                                      reinterpret_cast<const std::uint8_t*>(&item)),
               1);
    QVERIFY(PosTableRead::Run(nullptr, 3, PosTableTransfer::Mode::Read, Session().PosTable));
    m_bus->ClearRequests();
  }

  // All 256 items, with positions 1000 + index, so a shift moves each position by one.
  void FullTable() {
    std::vector<std::pair<int, PosTableItem>> items;
    for (int i = 0; i < 256; ++i) items.push_back({i, MakeItem(0, 1000 + i)});
    Load(items);
  }

  std::unique_ptr<sim::SimBus> m_bus;
};

QTEST_MAIN(TableTest)
#include "tst_table.moc"
