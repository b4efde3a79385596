// One reset for the windows' session: nothing a window, a test or an earlier run left in it
// survives ResetAllStores, and the reset takes the session link's state (its status history
// among it) with it.

#include "tests/gui/GuiTestSupport.h"
#include "core/io/IoTables.h"
#include "core/motion/StatusHistory.h"
#include "core/params/DriveSettings.h"
#include "core/params/MotorParameters.h"
#include "core/table/PosTable.h"

using namespace velmora;

// One case: put a non-start value into each listed store, call ResetAllStores, then check each one
// again.
class SessionTest : public QObject {
  Q_OBJECT

 private slots:
  void resetPutsEveryStoreBackToItsStartState() {
    AppSession& session = Session();
    session.MotorValues.values[1][6] = 20;
    session.MotorValues.known[1][6] = true;
    session.PosTable.items[200].cmd = 1;
    session.PosTable.items[200].pos = 123;
    session.PosTable.count = 9;
    session.PosTable.readDrive = 3;
    session.SelectedTableItem = 5;
    session.TeachSaved = true;
    session.LinearPollToggle = 1;
    session.BootDriveNumber = 7;
    InputRow(session.IoTerminalRows, 4).function = 18;
    session.ManualOutputState[3] = 1;
    // Gives drive 7's record nonzero fields; after the reset its drive type and alarm must read 0.
    session.DriveTable[7] = DriveRecord{1, 2, 3, 4, 5, 6};
    session.Connected = 1;
    session.ReadDrive = 7;
    session.CurDrive = 7;
    session.TestDrive2 = 7;
    session.DriveSettings[7].group1Values[3] = 250;
    session.DriveSettings[7].inputFunction[0] = 9;
    // Clears input 3 of drive 0, so that the reset has to put back the default assignment checked
    // below.
    session.DriveSettings[0].inputFunction[2] = 0;
    // Stores parameter 0 of drive 7 and derives drive 7's speed limits from the settings. The
    // reset must leave the parameter unknown and the limits back at the static uppers.
    StoreParameterValue(session.DriveSettings, 7, 0, 7);
    RefreshSpeedLimits(session.SpeedLimits, session.DriveSettings, 7);
    StatusSample sample;
    sample.time = std::chrono::steady_clock::now();
    // A window-origin sample for drive 7, so the reset must also clear the link's history: its fed
    // count and its last window poll.
    session.DriveLink().History().Record(7, sample, PollOrigin::Window);

    ResetAllStores();

    QCOMPARE(session.MotorValues.values[1][6], std::uint8_t{0});
    QVERIFY(!session.MotorValues.known[1][6]);
    // Each of the table's items must be back to kNoTableCommand, not just the one that was
    // changed.
    for (const PosTableItem& item : session.PosTable.items) QCOMPARE(item.cmd, kNoTableCommand);
    QCOMPARE(session.PosTable.items[200].pos, 0);
    QCOMPARE(session.PosTable.count, 0);
    QCOMPARE(session.PosTable.readDrive, 0);
    QCOMPARE(session.SelectedTableItem, 0);
    QVERIFY(!session.TeachSaved);
    QCOMPARE(session.LinearPollToggle, 0);
    // The boot drive number goes back to 1, not 0.
    QCOMPARE(session.BootDriveNumber, 1);
    QCOMPARE(InputRow(session.IoTerminalRows, 4).function, 0);
    // The reset also puts back the row's label, not only its function.
    QCOMPARE(InputRow(session.IoTerminalRows, 4).label, std::string("INPUT1"));
    QCOMPARE(session.ManualOutputState[3], 0);
    QCOMPARE(session.DriveTable[7].driveType, 0);
    QCOMPARE(session.DriveTable[7].alarm, 0);
    QCOMPARE(session.Connected, 0);
    QCOMPARE(session.ReadDrive, 0);
    QCOMPARE(session.CurDrive, 0);
    QCOMPARE(session.TestDrive2, 0);
    QCOMPARE(session.DriveSettings[7].group1Values[3], 0);
    QCOMPARE(session.DriveSettings[7].inputFunction[0], std::uint8_t{0});
    QVERIFY(!ParameterKnown(session.DriveSettings, 7, 0));
    QCOMPARE(Group1Def(session.SpeedLimits, 7, 1).upper, kStaticMaxSpeedUpper);
    QCOMPARE(Group1Def(session.SpeedLimits, 7, 6).upper, kStaticJogSpeedUpper);
    // The current drive (0 after the reset) starts with inputs 1-3 and output 1 assigned.
    QCOMPARE(session.DriveSettings[0].inputFunction[2], std::uint8_t{3});
    QCOMPARE(session.DriveSettings[0].inputFunction[3], std::uint8_t{0});
    QCOMPARE(session.DriveSettings[0].outputFunction[0], std::uint8_t{1});
    QCOMPARE(session.DriveSettings[0].outputFunction[1], std::uint8_t{0});
    QCOMPARE(session.DriveLink().History().Fed(7), std::uint64_t{0});
    QVERIFY(!session.DriveLink().History().LastWindowPoll().has_value());
  }
};

QTEST_MAIN(SessionTest)
#include "tst_session.moc"
