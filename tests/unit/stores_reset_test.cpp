// One reset for every process-wide store: nothing a test or an earlier run left behind survives it.

#include <gtest/gtest.h>

#include <memory>

#include "core/drive/CommandLog.h"
#include "core/drive/DriveState.h"
#include "core/io/IoTables.h"
#include "core/link/Link.h"
#include "core/params/DriveSettings.h"
#include "core/params/MotorParameters.h"
#include "core/stores/Stores.h"
#include "core/motion/LinearMove.h"
#include "core/motion/StatusHistory.h"
#include "core/table/PosTable.h"
#include "tests/unit/link_fake_port.h"

namespace velmora {
namespace {

TEST(ResetAllStores, PutsEveryStoreBackToItsStartState) {
  auto line = std::make_shared<fake::FakePort::Line>();
  ASSERT_EQ(OpenCommPortWith(std::make_unique<fake::FakePort>(line)), 1);
  PortNo = 5;
  RequestBuffer[3] = 9;
  ReplyData[4] = 9;
  ReplyId = 7;
  LastError = 160;
  CrcError = true;
  TxHistory[0] = TxRecord{18, 1000, 3};
  SetWaitUnitMilliseconds(0.01);
  SetLogSink([](const std::string&) {});
  DriveTable[7] = DriveRecord{1, 2, 3, 4, 5, 6};
  Connected = 1;
  ReadDrive = 7;
  CurDrive = 7;
  DriveSettings[7].group1Values[3] = 250;
  DriveSettings[7].inputFunction[0] = 9;
  StoreParameterValue(7, 0, 7);
  RefreshSpeedLimits(7);
  MotorValues[1][6] = 20;
  motorWriteMode = 1;
  PosTable[200].cmd = 1;
  LinearPollToggle = 1;
  RecordStatusSample(7, StatusSample{}, PollOrigin::Window);
  PosTable[200].pos = 123;
  InputRow(4).function = 18;
  ManualOutputState[3] = 1;
  InputSelection = 22;
  OutputSelection = 9;

  ResetAllStores();

  EXPECT_EQ(PortOpen, 0);
  EXPECT_EQ(PortNo, 0);
  EXPECT_EQ(RequestBuffer[3], 0);
  EXPECT_EQ(ReplyData[4], 0);
  EXPECT_EQ(ReplyId, 0);
  EXPECT_EQ(LastError, 0);
  EXPECT_FALSE(CrcError);
  EXPECT_EQ(TxHistory[0].command, 0u);
  EXPECT_EQ(WaitUnitMilliseconds(), kProtocolWaitUnitMilliseconds);
  EXPECT_FALSE(LogAttached());
  EXPECT_EQ(DriveTable[7].driveType, 0);
  EXPECT_EQ(DriveTable[7].alarm, 0);
  EXPECT_EQ(Connected, 0);
  EXPECT_EQ(ReadDrive, 0);
  EXPECT_EQ(CurDrive, 0);
  EXPECT_EQ(DriveSettings[7].group1Values[3], 0);
  EXPECT_EQ(DriveSettings[7].inputFunction[0], 0);
  EXPECT_EQ(Group1Def(7, 1).upper, kStaticMaxSpeedUpper);
  EXPECT_EQ(Group1Def(7, 6).upper, kStaticJogSpeedUpper);
  EXPECT_EQ(MotorValues[1][6], 0);
  EXPECT_EQ(motorWriteMode, 0);
  for (const PosTableItem& item : PosTable) EXPECT_EQ(item.cmd, kNoTableCommand);
  EXPECT_EQ(PosTable[200].pos, 0);
  EXPECT_EQ(LinearPollToggle, 0);
  EXPECT_EQ(StatusSamplesFed(7), 0u);
  EXPECT_FALSE(LastWindowPoll().has_value());
  EXPECT_EQ(InputRow(4).function, 0);
  EXPECT_EQ(InputRow(4).label, "INPUT1");
  EXPECT_EQ(ManualOutputState[3], 0);
  EXPECT_EQ(InputSelection, 0);
  EXPECT_EQ(OutputSelection, 0);
  // The current drive (0 after the reset) starts with inputs 1-3 and output 1 assigned.
  EXPECT_EQ(DriveSettings[0].inputFunction[2], 3);
  EXPECT_EQ(DriveSettings[0].inputFunction[3], 0);
  EXPECT_EQ(DriveSettings[0].outputFunction[0], 1);
  EXPECT_EQ(DriveSettings[0].outputFunction[1], 0);
}

}  // namespace
}  // namespace velmora
