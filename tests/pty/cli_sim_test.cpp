// velmora-cli against the simulated drive network.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimBus.h"
#include "tests/pty/cli_run.h"
#include "core/link/DriveError.h"
#include "core/link/Link.h"
#include "tests/common/OpsOut.h"

namespace velmora::testing {
namespace {

// Fixture: each test gets its own SimBus with drives at IDs 3 and 7, started in SetUp, and Run
// points every CLI call at that bus's slave path.
class CliOnSim : public ::testing::Test {
 protected:
  // ASSERT_TRUE here ends the test before any CLI run when the simulator cannot start, and the
  // error text is shown.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_bus.Start(&error)) << error;
    m_port = m_bus.SlavePath();
    // m_portNo is the number PortNumberFromPath takes from the path; the --log test builds its
    // expected Darvix_* call lines from it.
    m_portNo = std::to_string(PortNumberFromPath(m_port));
  }

  CliResult Run(std::vector<std::string> args) {
    // Inserted at the front, so "--port <path>" comes before the subcommand and its arguments.
    args.insert(args.begin(), {"--port", m_port});
    return RunCli(args);
  }

  // Static because the member initializer of m_bus calls it before the fixture's body exists.
  static sim::SimOptions TwoDrives() {
    sim::SimOptions options;
    options.drives = {3, 7};
    return options;
  }

  // Only IDs 3 and 7 answer, so any other ID, such as 5 below, is an empty slot.
  sim::SimBus m_bus{TwoDrives()};
  std::string m_port;
  std::string m_portNo;
};

// One tab-separated line per drive, in ID order, on stdout; the count message goes to stderr.
TEST_F(CliOnSim, ScanListsExactlyTheDrivesPresent) {
  const CliResult r = Run({"scan"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "3\tV_DRIVE-C\tVer2.0.5\t60A\n7\tV_DRIVE-C\tVer2.0.5\t60A\n");
  // stderr is a pipe here: the message only, no progress.
  EXPECT_EQ(r.err, "2개의 드라이버가 연결되었습니다. ![3]\n");
}

// With a corruption rate of 1, every reply fails its CRC, so the scan ends with exit code 3,
// prints nothing on stdout and names the CRC error.
TEST_F(CliOnSim, ScanEndingOnCrcFailuresExitsThree) {
  m_bus.Console("faults drop 0 corrupt 1 noise 0");
  const CliResult r = Run({"scan"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(r.err, "CRC에러\n");
}

TEST_F(CliOnSim, InfoPrintsTheScanLine) {
  const CliResult r = Run({"info", "7"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "7\tV_DRIVE-C\tVer2.0.5\t60A\n");
}

// ID 5 is not among the simulated drives {3, 7}, so the CLI reports drive error 162 and exits 1.
TEST_F(CliOnSim, InfoOnAnEmptyIdSaysNoDriveIsThere) {
  const CliResult r = Run({"info", "5"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(r.err, "error 162: 연결된 드라이버가 없습니다.\n");
}

// "error N: " and the code's text, its further lines indented by two spaces.
std::string Coded(int code) {
  // Builds the stderr text for a drive error code: a message "A\nB" for code 129 becomes "error
  // 129: A\n  B\n", with each newline followed by two spaces.
  std::string text = "error " + std::to_string(code) + ": ";
  for (const char* c = DriveErrorMessage(code); *c != '\0'; ++c) {
    text += *c;
    if (*c == '\n') text += "  ";
  }
  return text + "\n";
}

// Each case pairs a command with the drive error code the CLI must print; each one exits 1 and
// leaves stdout empty.
TEST_F(CliOnSim, RefusalsExitOneWithTheirText) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  for (const Case& c : {Case{{"param", "get", "3", "250"}, 129},
                        Case{{"param", "set", "3", "40", "5"}, 129},
                        Case{{"move", "3", "--inc", "100", "--speed", "1000"}, 131},
                        Case{{"raw", "3", "10", "fa"}, 129}}) {
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[0];
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(r.err, Coded(c.code)) << c.args[0];
  }
  // With alarm 4 raised on drive 3, servo on is refused with code 133, and its second line is
  // indented two spaces as Coded does it.
  m_bus.RaiseAlarm(3, 4);
  const CliResult servo = Run({"servo", "3", "on"});
  EXPECT_EQ(servo.exitCode, 1);
  EXPECT_EQ(servo.err, "error 133: Servo On실패\n  :알람 발생중 Servo On명령을 실행하려고 함\n");
}

// Uses its own slow bus rather than the fixture's; both CLI runs reach it by its slave path.
TEST_F(CliOnSim, SecondProgramOnThePortIsRefused) {
  // The first holds the port while the link device takes its time to answer.
  sim::SimOptions slow = TwoDrives();
  // A 2000 ms reply latency keeps the first program waiting on its request, so it still holds the
  // port when the second one starts.
  slow.latencyMs = 2000;
  sim::SimBus bus(slow);
  std::string error;
  ASSERT_TRUE(bus.Start(&error)) << error;
  CliResult first;
  std::thread holder(
      [&] { first = RunCli({"--port", bus.SlavePath(), "raw", "3", "12", "--wait", "12"}); });
  // Polls for up to 10 s until the simulator has read the first program's request, which shows the
  // port is already open.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (bus.Requests().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const CliResult second = RunCli({"--port", bus.SlavePath(), "info", "3"});
  // Joined before first is read, because the holder thread writes it.
  holder.join();
  EXPECT_EQ(second.exitCode, 4);
  // The lock table names the first program as the holder.
  EXPECT_EQ(second.err.rfind("포트 초기화 실패\n" + bus.SlavePath() +
                                 ": in use by another program (velmora-cli, pid ",
                             0),
            0u)
      << second.err;
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, "01 02 00 05 07\n");
  // The single request is the first program's raw 0x12; exit code 4 must come before the second
  // program sends any frame.
  EXPECT_EQ(bus.Requests().size(), 1u) << "the second program sent nothing";
}

TEST_F(CliOnSim, ParameterSetThenGetRoundTrips) {
  // 443 carries a 0xBB byte (stuffed on the wire); -7 is sent as two's complement.
  struct Case {
    const char* number;
    const char* value;
  };
  // Parameter 5 gets 443 and parameter 12 gets -7; each value must come back unchanged from a
  // later get.
  for (const Case& c : {Case{"5", "443"}, Case{"12", "-7"}}) {
    const CliResult set = Run({"param", "set", "3", c.number, c.value});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_TRUE(set.out.empty());
    const CliResult get = Run({"param", "get", "3", c.number});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.out, std::string(c.value) + "\n");
  }
  // The other drive keeps its own value.
  const CliResult other = Run({"param", "get", "7", "12"});
  EXPECT_EQ(other.exitCode, 0) << other.err;
  // Setting parameter 12 on drive 3 must not change drive 7's copy.
  EXPECT_NE(other.out, "-7\n");
  EXPECT_EQ(Run({"param", "save", "3"}).exitCode, 0);
}

// 443 is 0x01BB, so the four value bytes read back little-endian are bb 01 00 00.
TEST_F(CliOnSim, RawPrintsReplyBytesFromOneOn) {
  ASSERT_EQ(Run({"param", "set", "3", "5", "443"}).exitCode, 0);
  // Command 0x10 reads parameter 5: status byte dropped, then the value little-endian.
  const CliResult r = Run({"raw", "3", "10", "05"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "bb 01 00 00\n");
  // Slave info of drive 3: type, version 2.0.5, motor 7.
  EXPECT_EQ(Run({"raw", "3", "0x12"}).out, "01 02 00 05 07\n");
}

// Servo on runs first, so the status word has the servo bit set and the lamp list names Servo On.
TEST_F(CliOnSim, StatusNamesTheLitLamps) {
  ASSERT_EQ(Run({"servo", "3", "on"}).exitCode, 0);
  const CliResult r = Run({"status", "3"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"status word: 0x", "command position: ", "actual position: ",
                           "position error: ", "actual velocity: ", "table item: ",
                           "alarm code: 0\n"})
    EXPECT_NE(r.out.find(name), std::string::npos) << name << "\n" << r.out;
  const std::size_t word = r.out.find("status word: 0x");
  ASSERT_NE(word, std::string::npos);
  // 15 is the length of "status word: 0x"; the 8 characters after it are the hex digits of the
  // word.
  const std::string hex = r.out.substr(word + 15, 8);
  const unsigned long status = std::stoul(hex, nullptr, 16);
  // Bit 19 is the bit this test expects to be set once servo on has succeeded.
  EXPECT_NE(status & (1ul << 19), 0ul) << hex;
  EXPECT_NE(r.out.find("\nlamps: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Servo On"), std::string::npos) << r.out;
}

// With --log, stderr holds only the Darvix_Connect line (default baud 115200) and then the one
// call line for the operation.
TEST_F(CliOnSim, LogWritesEachCallLineToStderr) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::string p = m_portNo;
  for (const Case& c : {
           Case{{"param", "set", "3", "12", "-7"}, "Darvix_SetParameter(" + p + ", 3, 12, -7);"},
           Case{{"param", "get", "3", "5"}, "Darvix_GetParameter(" + p + ", 3, 5, &data);"},
           Case{{"servo", "3", "on"}, "Darvix_ServoEnable(" + p + ", 3, 1);"},
           Case{{"jog", "3", "cw", "--speed", "30000"},
                "Darvix_MoveVelocity(" + p + ", 3, 30000, 1);"},
           Case{{"stop", "3", "--quick"}, "Darvix_QuickStop(" + p + ", 3);"},
       }) {
    std::vector<std::string> args = c.args;
    // --log goes first, and Run then puts --port before it, so the argv is "--port P --log
    // <command...>".
    args.insert(args.begin(), "--log");
    const CliResult r = Run(args);
    EXPECT_EQ(r.err, "Darvix_Connect(" + p + ", 115200);\n" + c.line + "\n") << c.args[0];
  }
  // The scan writes its own probe line before the operation's line, for every ID.
  const CliResult scan = Run({"--log", "--baud", "9600", "scan"});
  EXPECT_EQ(scan.exitCode, 0);
  // The check is a prefix check: the connect line at 9600 baud, then two GetSlaveInfo lines for ID
  // 1. The first is the probe line and the second is the operation's line, and they are formatted
  // differently.
  EXPECT_EQ(scan.err.rfind("Darvix_Connect(" + p + ", 9600);\n"
                           "Darvix_GetSlaveInfo(" + p + ",1,&ver,&sub_ver1,&sub_ver2,&motor);\n"
                           "Darvix_GetSlaveInfo(" + p + ", 1, &DrvInfo,&MainVer,&SubVer1,&SubVer2,&Motor);\n",
                           0),
            0u)
      << scan.err.substr(0, 300);
}

}  // namespace
}  // namespace velmora::testing
