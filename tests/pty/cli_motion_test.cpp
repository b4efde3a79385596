// velmora-cli's motion commands against the simulator: waiting moves, linear moves, watch,
// the stops after a time-out or Ctrl-C, and arguments refused before the port opens.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/link/DriveError.h"
#include "sim/SimBus.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

// Command numbers as recorded by the simulated bus.
constexpr int kJog = 51, kSlowStop = 66, kSetLinear = 147, kStartLinear = 151;

// Drives 3 and 7 are simulated; the slave path is kept once the bus has started.
class CliMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_bus.Start(&error)) << error;
    m_port = m_bus.SlavePath();
  }

  CliResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", m_port});
    return RunCli(args);
  }

  // A failed ASSERT here returns only from this helper, and gtest still marks the test as failed.
  void ServoOn(std::initializer_list<int> ids) {
    for (int id : ids) ASSERT_EQ(Run({"servo", std::to_string(id), "on"}).exitCode, 0);
  }

  // The recorded requests carrying `command`, in the order the bus saw them.
  std::vector<sim::SimRequest> Requests(int command) const {
    std::vector<sim::SimRequest> found;
    for (const sim::SimRequest& r : m_bus.Requests())
      if (r.command == command) found.push_back(r);
    return found;
  }

  // Waits (bounded) until the bus has seen a request with `command`.
  bool WaitForRequest(int command) const {
    // Polls every 5 ms and gives up after 10 s, so a CLI that never sends the request cannot hang
    // the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!Requests(command).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  static sim::SimOptions TwoDrives() {
    sim::SimOptions options;
    options.drives = {3, 7};
    return options;
  }

  sim::SimBus m_bus{TwoDrives()};
  std::string m_port;
};

TEST_F(CliMotion, MoveWithWaitEndsAtTheTarget) {
  ServoOn({3});
  // 5000 pulses at 20000 pps finishes well inside the 10 s wait, so no slow stop is sent.
  const CliResult r = Run({"move", "3", "--abs", "5000", "--speed", "20000", "--wait", "10"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "actual position: 5000\n");
  EXPECT_EQ(m_bus.Drive(3)->actualPos, 5000);
  EXPECT_TRUE(Requests(kSlowStop).empty());
}

TEST_F(CliMotion, MoveThatRunsOutOfTimeIsStopped) {
  ServoOn({3});
  // 10,000,000 pulses at 2000 pps would take 5000 s, so the 1 s wait runs out; the CLI sends
  // exactly one slow stop, to drive 3, and exits 1.
  const CliResult r = Run({"move", "3", "--inc", "10000000", "--speed", "2000", "--wait", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "not in position after 1 s: stopped\n");
  const auto stops = Requests(kSlowStop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].driveId, 3);
}

// A drive in alarm refuses the move; the CLI says why instead of waiting for a move that never
// started.
TEST_F(CliMotion, MoveDuringAnAlarmIsRefusedWithTheDrivesText) {
  ServoOn({3});
  // The console puts drive 3 into alarm 4; the move is refused with 131, and the drive's reason
  // text reaches stderr.
  m_bus.Console("alarm 3 4");
  const CliResult r = Run({"move", "3", "--inc", "100", "--speed", "2000", "--wait", "5"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("error 131: 운전명령 실패\n   -현재모터가 운전중"), std::string::npos) << r.err;
}

TEST_F(CliMotion, CtrlCDuringATimedJogSendsTheStop) {
  ServoOn({3});
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string path = CliPath();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    execl(path.c_str(), path.c_str(), "--port", m_port.c_str(), "jog", "3", "cw", "--speed",
          "2000", "--for", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // The signal is sent only once the jog request has reached the bus; at that point no slow stop
  // may have been sent yet.
  ASSERT_TRUE(WaitForRequest(kJog));
  EXPECT_TRUE(Requests(kSlowStop).empty());
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(out[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // The SIGINT produces exactly one slow stop, to drive 3, and exit 130.
  const auto stops = Requests(kSlowStop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].driveId, 3);
}

TEST_F(CliMotion, TimedJogStopsByItself) {
  ServoOn({3});
  // A one-second ccw jog ends by itself with one slow stop, leaving the position below zero.
  const CliResult r = Run({"jog", "3", "ccw", "--speed", "2000", "--for", "1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(Requests(kSlowStop).size(), 1u);
  EXPECT_LT(m_bus.Drive(3)->actualPos, 0);
}

TEST_F(CliMotion, WatchPrintsChangesAndReportsAnAlarmWithoutResettingIt) {
  // Three polls 5 ms apart print one line, because nothing changes between them.
  CliResult r = Run({"watch", "7", "--count", "3", "--interval", "5"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Nothing moves: one line.
  EXPECT_EQ(r.out, "cmd=0 act=0 vel=0 err=0 status=0x00000000 lamps=\n");

  // With alarm 2 on drive 7, watch exits 1 and prints the alarm text; the alarm is still 2
  // afterwards, so watch did not reset it.
  m_bus.Console("alarm 7 2");
  r = Run({"watch", "7", "--count", "3"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("lamps=Error"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Error No.2\n\n OVERTEMP Error\nDrive ID : 7\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(m_bus.Drive(7)->alarm, 2);
}

TEST_F(CliMotion, LinearMovesBothAxesToTheirEndsTogether) {
  ServoOn({3, 7});
  const CliResult r = Run({"linear", "3", "7", "1000", "-4000", "--wait", "20"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "drive 3 actual position: 1000\ndrive 7 actual position: -4000\n");
  // Each SetLinear payload is 16 bytes, and bytes 8 to 11 carry -4000 as a little-endian int32:
  // 0xFFFFF060 gives 60 F0 FF FF. Both axes receive the same value.
  const auto loads = Requests(kSetLinear);
  ASSERT_EQ(loads.size(), 2u);
  for (const auto& load : loads) {
    ASSERT_EQ(load.payload.size(), 16u);
    EXPECT_EQ(load.payload[8], 0x60);  // reference -4000
    EXPECT_EQ(load.payload[9], 0xF0);
    EXPECT_EQ(load.payload[10], 0xFF);
    EXPECT_EQ(load.payload[11], 0xFF);
  }
  EXPECT_EQ(Requests(kStartLinear).size(), 2u);
}

// The second axis refuses its start (servo off): the stops sent after it must not hide why.
TEST_F(CliMotion, LinearRefusedStartReportsTheRefusalNotTheStop) {
  ServoOn({3});
  // Only drive 3 has its servo on. stderr must equal the refusal text exactly, so no message from
  // the later stops may be appended.
  const CliResult r = Run({"linear", "3", "7", "1000", "-4000"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "error 131: 운전명령 실패\n   -현재모터가 운전중\n   -정지명령중\n   -Servo Off상태\n"
            "   -기타 잘못된 운전명령\n");
}

// The data lines of a status CSV file, split into their six fields (time as text).
std::vector<std::vector<std::string>> CsvRows(const std::string& path, std::string* header) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  // The first line goes to `header`; if the file is missing or empty, no rows come back and
  // `header` is left unchanged.
  if (!std::getline(in, *header)) return rows;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    // A plain comma split with no quote handling, which is enough for the numeric fields.
    for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

constexpr char kCsvHeader[] = "time_s,cmd_pos,actual_pos,actual_vel,pos_error,status_word";

TEST_F(CliMotion, MoveWithWaitRecordsTheMoveFromRestToTheTarget) {
  ServoOn({3});
  const std::string path = ::testing::TempDir() + "/velmora_move.csv";
  const CliResult r = Run({"move", "3", "--abs", "5000", "--speed", "20000", "--wait", "10",
                           "--csv", path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "actual position: 5000\n");
  std::string header;
  const auto rows = CsvRows(path, &header);
  // The file is removed before the checks, so a failed assertion does not leave it behind.
  std::remove(path.c_str());
  EXPECT_EQ(header, kCsvHeader);
  // 5000 pulses at 20000 pps with the default ramps take several polls.
  ASSERT_GE(rows.size(), 4u);
  // The first row is at time 0 with the drive still at rest, recorded before the move was sent.
  EXPECT_EQ(rows.front()[0], "0.000000");
  EXPECT_EQ(rows.front()[2], "0");  // at rest, before the move was sent
  double previous = -1;
  bool moved = false;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 6u);
    const double t = std::stod(row[0]);
    // Time must rise strictly from row to row; `previous` starts at -1 so that the 0.000000 row
    // passes.
    EXPECT_GT(t, previous) << row[0];
    previous = t;
    // At least one row must show a non-zero velocity, so the recording covers the motion itself.
    moved = moved || row[3] != "0";
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(rows.back()[1], "5000");
  EXPECT_EQ(rows.back()[2], "5000");
  // The last status word is read as hex, and bit 18 must be set.
  EXPECT_NE(std::stoul(rows.back()[5], nullptr, 16) & (1u << 18), 0u) << rows.back()[5];
}

TEST_F(CliMotion, WatchCsvKeepsEveryReadingNotOnlyChanges) {
  const std::string path = ::testing::TempDir() + "/velmora_watch.csv";
  // Six CSV rows against one stdout line: the file gets every reading, stdout only the changes.
  const CliResult r = Run({"watch", "7", "--count", "6", "--interval", "5", "--csv", path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "cmd=0 act=0 vel=0 err=0 status=0x00000000 lamps=\n");
  std::string header;
  const auto rows = CsvRows(path, &header);
  std::remove(path.c_str());
  EXPECT_EQ(header, kCsvHeader);
  EXPECT_EQ(rows.size(), 6u);
}

// A recording that cannot be created is its own failure, found before the port is opened.
TEST(CliMotionCsv, FileThatCannotBeCreatedExitsFiveBeforeThePortOpens) {
  // The folder does not exist. Exit 5 without the port-init failure text shows that the file is
  // checked before the nonexistent port is opened.
  const std::string path = ::testing::TempDir() + "/no-such-folder/record.csv";
  const std::vector<std::vector<std::string>> commands = {
      {"watch", "3", "--csv", path},
      {"move", "3", "--abs", "5", "--speed", "10", "--wait", "--csv", path}};
  for (const auto& command : commands) {
    std::vector<std::string> args = {"--port", "/dev/velmora-no-such-port"};
    args.insert(args.end(), command.begin(), command.end());
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 5) << command[0] << ": " << r.err;
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no-such-folder"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("포트 초기화 실패"), std::string::npos) << r.err;
  }
}

struct MotionUsageCase {
  const char* name;  // test name shown by ctest
  std::vector<std::string> args;
  std::string message;  // part of the stderr text
};

void PrintTo(const MotionUsageCase& c, std::ostream* os) { *os << c.name; }

class CliMotionBadInput : public ::testing::TestWithParam<MotionUsageCase> {};

// The port named here does not exist: every case must be refused before any open.
TEST_P(CliMotionBadInput, ExitsTwoBeforeThePortOpens) {
  const MotionUsageCase& c = GetParam();
  // The port does not exist, so exit 2 without the port-init failure text shows that validation
  // ran before any open.
  std::vector<std::string> args = {"--port", "/dev/velmora-no-such-port"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("포트 초기화 실패"), std::string::npos) << r.err;
}

// Among the cases, a wait of 86401 s, one second past a day, is refused; so are --csv without
// --wait and linear with three arguments.
INSTANTIATE_TEST_SUITE_P(
    Table, CliMotionBadInput,
    ::testing::Values(
        MotionUsageCase{"MoveWaitZero", {"move", "3", "--abs", "5", "--speed", "10", "--wait", "0"}, "wait [s] '0'"},
        MotionUsageCase{"MoveWaitPastADay", {"move", "3", "--abs", "5", "--speed", "10", "--wait", "86401"}, "wait [s]"},
        MotionUsageCase{"JogForZero", {"jog", "3", "cw", "--speed", "10", "--for", "0"}, "jog time [s] '0'"},
        MotionUsageCase{"MoveCsvWithoutWait", {"move", "3", "--abs", "5", "--speed", "10", "--csv", "x.csv"}, "--wait"},
        MotionUsageCase{"WatchIntervalZero", {"watch", "3", "--interval", "0"}, "interval [ms] '0'"},
        MotionUsageCase{"WatchNegativeCount", {"watch", "3", "--count", "-1"}, "count '-1'"},
        MotionUsageCase{"WatchIdAbove99", {"watch", "100"}, "drive ID '100'"},
        MotionUsageCase{"LinearSameDriveTwice", {"linear", "3", "3", "1", "2"}, "two different drives"},
        MotionUsageCase{"LinearPulseNotANumber", {"linear", "3", "7", "1", "x"}, "pulse 2 'x'"},
        MotionUsageCase{"LinearThreeArguments", {"linear", "3", "7", "1"}, "ARGS"}),
    [](const ::testing::TestParamInfo<MotionUsageCase>& info) {
      // Becomes the test name suffix shown by gtest and ctest.
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace velmora::testing
