// velmora-cli against the simulator when its reader or its user goes away: every stop request
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT) stops what the command started and ends with 128 + the
// signal; the loads say what they leave on the drive; output that cannot be written is never a
// success.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/table/MotionTableFile.h"
#include "core/table/PosTable.h"
#include "sim/SimBus.h"
#include "sim/SimProtocol.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "INT";
    case SIGTERM: return "TERM";
    case SIGHUP: return "HUP";
    default: return "QUIT";
  }
}

// One table item that runs long enough to be caught: a slow move of a million pulses.
PosTableItem SlowItem() {
  PosTableItem item{};
  item.cmd = 0;  // INC MOVE
  item.pos = 1000000;
  item.lowPps = 100;
  item.highPps = 2000;
  item.accel = 20;
  item.decel = 30;
  item.jpTable = item.conJpt0 = item.conJpt1 = item.conJpt2 = 0xFFFF;
  item.loopJpt = item.loopClr = 0xFFFF;
  return item;
}

// A child velmora-cli whose stderr is collected.
class Child {
 public:
  // stdoutPath: where stdout goes ("" for /dev/null).
  Child(const std::vector<std::string>& args, const std::string& stdoutPath = "") {
    int err[2];
    if (pipe(err) != 0) return;
    const std::string path = CliPath();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      const int out = open(stdoutPath.empty() ? "/dev/null" : stdoutPath.c_str(), O_WRONLY);
      dup2(out, STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(err[0]);
      close(err[1]);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    close(err[1]);
    m_err = err[0];
  }
  ~Child() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_err >= 0) close(m_err);
  }

  void Signal(int signal) { kill(m_pid, signal); }

  // Waits for the end; the exit code (-1 when it did not exit by itself), stderr in `err`.
  int Wait(std::string* err = nullptr) {
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(m_err, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    int status = 0;
    const bool ended = waitpid(m_pid, &status, 0) == m_pid;
    m_pid = -1;
    if (err) *err = text;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
  int m_err = -1;
};

class CliSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_bus->Start(&error)) << error;
    m_port = m_bus->SlavePath();
    char pattern[] = "/tmp/velmora-signals-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::vector<std::string> WithPort(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--port", m_port});
    return args;
  }
  CliResult Run(const std::vector<std::string>& args) const { return RunCli(WithPort(args)); }

  std::size_t Count(int command) const {
    std::size_t n = 0;
    for (const sim::SimRequest& r : m_bus->Requests()) n += r.command == command;
    return n;
  }
  // Waits (bounded) until the bus has seen `count` requests with `command`.
  bool WaitFor(int command, std::size_t count = 1) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Count(command) < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Waits (bounded) until the drive stands still.
  bool Stands(int id) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_bus->Drive(id)->velocity != 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::string WriteTable(int rows) const {
    std::vector<PosTableItem> items(static_cast<std::size_t>(rows), SlowItem());
    const std::string path = (m_dir / "table.cmt").string();
    std::ofstream(path, std::ios::binary) << FormatMotionTableFile(items.data(), rows);
    return path;
  }

  static sim::SimOptions Drives(int latencyMs = 0) {
    sim::SimOptions options;
    options.drives = {3, 7};
    options.latencyMs = latencyMs;
    return options;
  }

  std::unique_ptr<sim::SimBus> m_bus = std::make_unique<sim::SimBus>(Drives());
  std::string m_port;
  fs::path m_dir;
};

// Each motion command, caught by each stop request once its motion request reached the drive
// (while it waits for the reply or after): exit 128 + n, a slow stop to every drive it moved,
// and those drives stand still.
TEST_F(CliSignals, EveryStopRequestStopsEveryMotionCommand) {
  ASSERT_EQ(Run({"servo", "3", "on"}).exitCode, 0);
  ASSERT_EQ(Run({"servo", "7", "on"}).exitCode, 0);
  ASSERT_EQ(Run({"table", "load", "3", WriteTable(1)}).exitCode, 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int started;  // the request after which the command runs on
    std::vector<int> moved;
  };
  const Case cases[] = {
      {"jog --for", {"jog", "3", "cw", "--speed", "2000", "--for", "60"}, sim::cmd::Jog, {3}},
      {"move --wait",
       {"move", "3", "--inc", "10000000", "--speed", "2000", "--wait", "60"},
       sim::cmd::MoveRelative,
       {3}},
      {"linear --wait",
       {"linear", "3", "7", "10000000", "10000000", "--wait", "60"},
       sim::cmd::LinearStart,
       {3, 7}},
      {"table run --follow", {"table", "run", "3", "0", "--follow"}, sim::cmd::RunTable, {3}},
      {"watch", {"watch", "3"}, sim::cmd::GetAllStatus, {}},
  };
  for (const Case& c : cases) {
    for (int signal : kStopSignals) {
      const std::string name = std::string(c.name) + " SIG" + SignalName(signal);
      m_bus->ClearRequests();
      Child child(WithPort(c.args));
      ASSERT_TRUE(WaitFor(c.started)) << name;
      child.Signal(signal);
      std::string err;
      EXPECT_EQ(child.Wait(&err), 128 + signal) << name << ": " << err;
      for (int id : c.moved) {
        bool stopped = false;
        for (const sim::SimRequest& r : m_bus->Requests())
          stopped = stopped || (r.command == sim::cmd::SlowStop && r.driveId == id);
        EXPECT_TRUE(stopped) << name << " drive " << id;
        EXPECT_TRUE(Stands(id)) << name << " drive " << id;
      }
      if (c.moved.empty()) {
        EXPECT_EQ(Count(sim::cmd::SlowStop), 0u) << name;
      }
    }
  }
}

// A stop request in the middle of a load: the transaction under way completes, the message says
// exactly what the drive now holds, and the exit code is 128 + n.
class CliLoadSignals : public CliSignals {
 protected:
  void SetUp() override {
    // Each reply a little late, so that a load lasts long enough to be caught in its middle.
    m_bus = std::make_unique<sim::SimBus>(Drives(4));
    CliSignals::SetUp();
  }
};

TEST_F(CliLoadSignals, TableLoadSaysWhichItemsItWrote) {
  const std::string file = WriteTable(256);
  const std::regex said(
      "stopped: drive 3: (\\d+) items written, items 0 to (\\d+) now as in the file, items "
      "(\\d+) to 255 as they were \\(each written item is stored in the drive's ROM at once\\)\n");
  for (int signal : kStopSignals) {
    // The drive starts each round with an empty table: a file of one item without a command.
    PosTableItem none = SlowItem();
    none.cmd = kNoTableCommand;
    const fs::path empty = m_dir / "empty.cmt";
    std::ofstream(empty, std::ios::binary) << FormatMotionTableFile(&none, 1);
    ASSERT_EQ(Run({"table", "load", "3", empty.string()}).exitCode, 0);
    ASSERT_FALSE(m_bus->Drive(3)->itemPresent[0]);
    m_bus->ClearRequests();
    Child child(WithPort({"table", "load", "3", file}));
    ASSERT_TRUE(WaitFor(sim::cmd::SetTableItem, 3)) << SignalName(signal);
    child.Signal(signal);
    std::string err;
    EXPECT_EQ(child.Wait(&err), 128 + signal) << err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, said)) << err;
    const int written = std::stoi(m[1]);
    const int last = std::stoi(m[2]);
    EXPECT_EQ(std::stoi(m[3]), last + 1);
    EXPECT_EQ(written, last + 1);
    EXPECT_EQ(static_cast<std::size_t>(written), Count(sim::cmd::SetTableItem));
    EXPECT_LT(last, 255);
    const auto drive = *m_bus->Drive(3);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(drive.itemPresent[i], i <= last) << i;
  }
}

TEST_F(CliLoadSignals, IoLoadSaysWhichTerminalsItSent) {
  const std::string file = (m_dir / "io.cid").string();
  ASSERT_EQ(Run({"io", "dump", "3", file}).exitCode, 0);
  const std::regex said(
      "stopped: drive 3: terminals 0 to (\\d+) of 0 to 23 sent, the others as they were; "
      "nothing stored in ROM");
  for (int signal : kStopSignals) {
    m_bus->ClearRequests();
    Child child(WithPort({"io", "load", "3", file, "--save"}));
    ASSERT_TRUE(WaitFor(sim::cmd::SetIoAssign, 2)) << SignalName(signal);
    child.Signal(signal);
    std::string err;
    EXPECT_EQ(child.Wait(&err), 128 + signal) << err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, said)) << err;
    EXPECT_EQ(static_cast<std::size_t>(std::stoi(m[1]) + 1), Count(sim::cmd::SetIoAssign));
    EXPECT_EQ(Count(sim::cmd::SaveAll), 0u);
  }
}

// A stop request before anything was written says so.
TEST_F(CliLoadSignals, LoadsStoppedWhileReadingWroteNothing) {
  const std::string table = WriteTable(256);
  const std::string io = (m_dir / "io.cid").string();
  ASSERT_EQ(Run({"io", "dump", "3", io}).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    int reading;
    const char* said;
  } cases[] = {
      {{"table", "load", "3", table}, sim::cmd::GetTableMap,
       "stopped: drive 3: nothing written, its table is as it was\n"},
      {{"io", "load", "3", io, "--save"}, sim::cmd::GetIoAssign,
       "stopped: drive 3: nothing sent, its I/O assignment is as it was\n"},
  };
  for (const Case& c : cases) {
    m_bus->ClearRequests();
    Child child(WithPort(c.args));
    ASSERT_TRUE(WaitFor(c.reading)) << c.args[0];
    child.Signal(SIGTERM);
    std::string err;
    EXPECT_EQ(child.Wait(&err), 128 + SIGTERM) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(Count(sim::cmd::SetTableItem) + Count(sim::cmd::SetIoAssign), 0u) << c.args[0];
  }
}

// stdout on a full device: every command that prints its result fails with exit 5, and one that
// prints as it goes stops (a followed table is stopped on the drive).
TEST_F(CliSignals, OutputOnAFullDeviceIsNeverASuccess) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(Run({"servo", "3", "on"}).exitCode, 0);
  ASSERT_EQ(Run({"table", "load", "3", WriteTable(1)}).exitCode, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"param", "get", "3", "1"},     {"param", "dump", "3"},  {"info", "3"},
      {"motor", "dump", "3"},         {"table", "show", "3"},  {"table", "dump", "3"},
      {"io", "show", "3"},            {"io", "dump", "3"},     {"status", "3"},
      {"status", "3", "--json"},      {"scan"},                {"scan", "--json"},
      {"watch", "3"},                 {"io", "watch", "3"},    {"raw", "3", "12"},
      {"table", "run", "3", "0", "--follow"},
  };
  for (const auto& args : commands) {
    std::string name;
    for (const std::string& a : args) name += a + " ";
    m_bus->ClearRequests();
    Child child(WithPort(args), "/dev/full");
    std::string err;
    EXPECT_EQ(child.Wait(&err), 5) << name << err;
    EXPECT_NE(err.find("the output could not be written"), std::string::npos) << name << err;
  }
  // The followed table was stopped, not left running.
  EXPECT_EQ(Count(sim::cmd::SlowStop), 1u);
  EXPECT_TRUE(Stands(3));
}

}  // namespace
}  // namespace velmora::testing
