/*
 * Checks the call-text logger that Link feeds. Each Log function formats one line naming the
 * library call with its arguments and passes it to the sink attached to the link. Nothing comes
 * out while no sink is attached, and calls made before attaching are not replayed later. A
 * parameterized table pins the exact text of every logger, a fixture test covers attaching and
 * detaching the sink, and a last test checks the command name table.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/drive/CommandLog.h"
#include "core/link/Link.h"

namespace velmora {
namespace {

// Holds a link and the lines its sink receives. Collect's sink captures this, so the fixture must
// outlive any logging through link.
class CommandLogTest : public ::testing::Test {
 protected:
  void Collect() {
    SetLogSink(link, [this](const std::string& line) { lines.push_back(line); });
  }
  Link link;
  std::vector<std::string> lines;
};

struct LogCase {
  const char* name;
  int portNo;
  // Takes the link, so each row can call a different logger with its own arguments.
  std::function<void(const Link&)> log;
  const char* line;
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class LogLines : public CommandLogTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(LogLines, FormatsTheCallText) {
  const LogCase& c = GetParam();
  // The port number is taken from the link, not from the logger's arguments.
  link.SetPortNo(c.portNo);
  Collect();
  c.log(link);
  // Each logger call must yield exactly one line.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], c.line);
}

// Texts don't always follow argument order: MoveVelocity prints the speed before the direction,
// MoveSingleAxisAbsPos adds a trailing 1, and ScanProbe has no spaces after commas. The last row
// keeps only the low byte of the port number, so 260 minus 256 gives 4.
INSTANTIATE_TEST_SUITE_P(
    Drive, LogLines,
    ::testing::Values(
        LogCase{"Connect", 3, [](const Link& link) { LogConnect(link, 115200); }, "Darvix_Connect(3, 115200);"},
        LogCase{"ScanProbe", 3, [](const Link& link) { LogScanProbe(link, 7); },
                "Darvix_GetSlaveInfo(3,7,&ver,&sub_ver1,&sub_ver2,&motor);"},
        LogCase{"ServoAlarmReset", 3, [](const Link& link) { LogServoAlarmReset(link, 1); }, "Darvix_ServoAlarmReset(3, 1);"},
        LogCase{"SaveAllParameters", 3, [](const Link& link) { LogSaveAllParameters(link, 2); },
                "Darvix_SaveAllParameters(3, 2);"},
        LogCase{"GetParameter", 3, [](const Link& link) { LogGetParameter(link, 1, 200); },
                "Darvix_GetParameter(3, 1, 200, &data);"},
        LogCase{"GetIOAssignMap", 3, [](const Link& link) { LogGetIOAssignMap(link, 1, 12); },
                "Darvix_GetIOAssignMap(3, 1, 12, &IOLogic, &bLevel);"},
        LogCase{"GetSlaveInfo", 3, [](const Link& link) { LogGetSlaveInfo(link, 9); },
                "Darvix_GetSlaveInfo(3, 9, &DrvInfo,&MainVer,&SubVer1,&SubVer2,&Motor);"},
        LogCase{"GetPosTableItem", 3, [](const Link& link) { LogGetPosTableItem(link, 1, 255); },
                "Darvix_GetPosTableItem(3, 1, 255, &PosTable);"},
        LogCase{"SetIOOutput", 3, [](const Link& link) { LogSetIOOutput(link, 1, 15, 1); }, "Darvix_SetIOOutput(3, 1, 15, 1);"},
        LogCase{"SetParameterNegative", 3, [](const Link& link) { LogSetParameter(link, 1, 5, -7); },
                "Darvix_SetParameter(3, 1, 5, -7);"},
        LogCase{"SetIOAssignMap", 3, [](const Link& link) { LogSetIOAssignMap(link, 1, 3, 40000, 1); },
                "Darvix_SetIOAssignMap(3, 1, 3, 40000, 1);"},
        LogCase{"SetPosTableItem", 3, [](const Link& link) { LogSetPosTableItem(link, 1, 4); },
                "Darvix_SetPosTableItem(3, 1, 4, &PosTable);"},
        LogCase{"MoveOriginSingleAxis", 3, [](const Link& link) { LogMoveOriginSingleAxis(link, 1); },
                "Darvix_MoveOriginSingleAxis(3, 1);"},
        LogCase{"MoveSingleAxisAbsPos", 3, [](const Link& link) { LogMoveSingleAxisAbsPos(link, 1, -1000, 5000); },
                "Darvix_MoveSingleAxisAbsPos(3, 1, -1000, 5000, 1);"},
        LogCase{"MoveSingleAxisIncPos", 3, [](const Link& link) { LogMoveSingleAxisIncPos(link, 1, 2147483647, -5); },
                "Darvix_MoveSingleAxisIncPos(3, 1, 2147483647, -5);"},
        LogCase{"MoveVelocitySpeedFirst", 4, [](const Link& link) { LogMoveVelocity(link, 2, 1, 30000); },
                "Darvix_MoveVelocity(4, 2, 30000, 1);"},
        LogCase{"ClearPosition", 3, [](const Link& link) { LogClearPosition(link, 1); }, "Darvix_ClearPosition(3, 1);"},
        LogCase{"ServoEnable", 3, [](const Link& link) { LogServoEnable(link, 1, 0); }, "Darvix_ServoEnable(3, 1, 0);"},
        LogCase{"SlowStop", 3, [](const Link& link) { LogSlowStop(link, 1); }, "Darvix_SlowStop(3, 1);"},
        LogCase{"QuickStop", 3, [](const Link& link) { LogQuickStop(link, 1); }, "Darvix_QuickStop(3, 1);"},
        LogCase{"RunPosTableItem", 3, [](const Link& link) { LogRunPosTableItem(link, 3, 10, 1); },
                "Darvix_RunPosTableItem(3, 3, 10, 1);"},
        // The port number is printed as an unsigned byte, like the drive ID.
        LogCase{"PortNoAsByte", 260, [](const Link& link) { LogSlowStop(link, 99); }, "Darvix_SlowStop(4, 99);"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the LogCommand made while the sink is attached reaches lines, passed through unchanged. The
// LogSetParameter calls before attaching and after detaching are dropped, not buffered.
TEST_F(CommandLogTest, NothingWithoutASinkAndNothingAfterDetaching) {
  EXPECT_FALSE(LogAttached(link));
  LogSetParameter(link, 1, 5, -7);  // must not touch anything
  LogCommand(link, "Velmora");
  Collect();
  EXPECT_TRUE(LogAttached(link));
  LogCommand(link, "Velmora");
  // An empty std::function detaches the sink.
  SetLogSink(link, {});
  EXPECT_FALSE(LogAttached(link));
  LogSetParameter(link, 1, 5, -7);
  EXPECT_EQ(lines, std::vector<std::string>{"Velmora"});
}

// The table holds 28 named slots, each starting with "Darvix_", and empty strings everywhere else.
// A few slots are pinned by number.
TEST(CommandNamesTable, NamedAndEmptySlots) {
  EXPECT_STREQ(CommandNames[1], "Darvix_Connect");
  EXPECT_STREQ(CommandNames[20], "Darvix_GetActualPos");
  EXPECT_STREQ(CommandNames[24], "Darvix_GetAxisStatus");
  EXPECT_STREQ(CommandNames[52], "Darvix_MoveAbsPosAllGo");
  EXPECT_STREQ(CommandNames[68], "Darvix_RunPosTableItem");
  int named = 0;
  // Walks the whole table, so the count also rules out named slots beyond the ones checked.
  for (const char* name : CommandNames) {
    const std::string n = name;
    if (n.empty()) continue;
    ++named;
    EXPECT_EQ(n.rfind("Darvix_", 0), 0u) << n;
  }
  EXPECT_EQ(named, 28);
  for (int code : {0, 2, 5, 15, 28, 31, 35, 47, 53, 63}) EXPECT_STREQ(CommandNames[code], "") << code;
}

}  // namespace
}  // namespace velmora
