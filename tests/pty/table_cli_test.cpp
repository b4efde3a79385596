// velmora-cli's table commands against the simulator: dump and load leave a drive
// byte-identical, damaged files send nothing, failed reads write no file, run and stop.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/drive/DriveOps.h"
#include "core/link/Link.h"
#include "core/table/MotionTableFile.h"
#include "core/table/PosTable.h"
#include "sim/SimBus.h"
#include "tests/common/FileBytes.h"
#include "tests/pty/cli_run.h"
#include "tests/common/OpsOut.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Runs velmora-cli's table subcommands (dump, load, show, run, stop) as a child process against a
// simulated bus with drives 3 and 7. Each test seeds drive tables through its own Link with Put.
// Run then closes that link, runs the CLI on the same port and reopens the link, so only one side
// holds the line at a time. Results are judged by exit code, stdout, stderr, the files written,
// and the simulator's recorded requests and drive state. MakeItem builds an item whose jump, loop
// and loop-clear fields are all 0xFFFF.
PosTableItem MakeItem(std::uint16_t cmd, std::int32_t pos) {
  PosTableItem item{};
  item.cmd = cmd;
  item.pos = pos;
  item.lowPps = 100;
  item.highPps = 20000;
  item.accel = 20;
  item.decel = 30;
  item.jpTable = 0xFFFF;
  item.conJpt0 = item.conJpt1 = item.conJpt2 = 0xFFFF;
  item.loopJpt = 0xFFFF;
  item.loopClr = 0xFFFF;
  return item;
}

class TableCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_bus.Start(&error)) << error;
    m_port = m_bus.SlavePath();
    // mkdtemp rewrites the XXXXXX in place, so afterwards pattern holds the name of the directory
    // it created.
    char pattern[] = "/tmp/velmora-tablecli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    ASSERT_EQ(link.Open(m_port, 115200), 1);
  }
  void TearDown() override {
    link.Close();
    fs::remove_all(m_dir);
  }

  Link link;

  // Takes args by value so "--port" and the simulator's port can be put in front of the caller's
  // arguments. The reopen afterwards lets Put and the direct drive calls work again.
  CliResult Run(std::vector<std::string> args) {
    // The test's own link lets go of the line while the CLI has it.
    link.Close();
    args.insert(args.begin(), {"--port", m_port});
    CliResult r = RunCli(args);
    link.Open(m_port, 115200);
    return r;
  }

  void Put(std::uint8_t drive, int index, const PosTableItem& item) {
    // The item goes out as its raw bytes, so the in-memory layout of PosTableItem is exactly what
    // the drive stores.
    ASSERT_EQ(Darvix_SetPosTableItem(link, drive, static_cast<std::uint16_t>(index),
                                     reinterpret_cast<const std::uint8_t*>(&item)),
              1);
  }

  static sim::SimOptions Drives() {
    sim::SimOptions options;
    options.drives = {3, 7};
    return options;
  }

  sim::SimBus m_bus{Drives()};
  std::string m_port;
  fs::path m_dir;
};

TEST_F(TableCli, DumpThenLoadLeavesTheOtherDriveByteIdentical) {
  // -2147483647 - 1 is the int32 minimum written without an overflowing literal. Together with
  // pSpeed at the int32 maximum, it tests the extremes of the signed fields across the file round
  // trip.
  PosTableItem odd = MakeItem(4, -2147483647 - 1);
  odd.pSpeed = 2147483647;
  odd.continu = 0xFFFF;
  odd.loopJpt = 0;
  odd.jpTable = 0xBB;
  Put(3, 0, odd);
  Put(3, 17, MakeItem(1, 0xBBBB));
  Put(3, 255, MakeItem(0, -1));
  // Drive 7 holds items the file does not have: they must go.
  Put(7, 5, MakeItem(1, 5));
  Put(7, 17, MakeItem(0, 99));

  const CliResult dump = Run({"table", "dump", "3", (m_dir / "backup").string()});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  const fs::path file = m_dir / "backup.cmt";
  EXPECT_EQ(dump.out, file.string() + "\n");
  const std::string text = Slurp(file);
  // Two header lines plus one line for every index 0 through 255, whether or not that item is
  // present: 258 newlines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 256);

  // Clearing first leaves only the load's own requests for the check of written items below.
  m_bus.ClearRequests();
  const CliResult load = Run({"table", "load", "7", file.string()});
  ASSERT_EQ(load.exitCode, 0) << load.err;
  const auto three = *m_bus.Drive(3);
  const auto seven = *m_bus.Drive(7);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(seven.itemPresent[i], three.itemPresent[i]) << i;
    if (three.itemPresent[i]) {
      // The file does not carry the six trailing bytes; the items here have them zero.
      EXPECT_EQ(seven.items[i], three.items[i]) << i;
    }
  }
  // Item 5 went as deleted; only the items that needed it were written.
  std::vector<int> written;
  // Command 34 writes an item and carries the item index little-endian in its first two payload
  // bytes; for example, bytes 17, 0 give 17. The expected 0, 5, 17, 255 are drive 3's three items
  // plus item 5, which is sent as deleted.
  for (const sim::SimRequest& r : m_bus.Requests())
    if (r.command == 34) written.push_back(r.payload[0] | r.payload[1] << 8);
  EXPECT_EQ(written, (std::vector<int>{0, 5, 17, 255}));

  // Dumping the loaded drive gives the same file.
  const CliResult again = Run({"table", "dump", "7"});
  // Without a file argument the dump prints the file text to stdout, so matching the earlier file
  // shows that drive 7 now holds the same table.
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, text);
}

TEST_F(TableCli, ShowPrintsTheListColumnsOfValidItems) {
  PosTableItem item = MakeItem(1, 1500);
  item.loopClr = 1;
  Put(3, 2, item);
  PosTableItem invalid = MakeItem(1, 7);
  // Accel 0 makes this item invalid, so show leaves it out and prints only item 2's row.
  invalid.accel = 0;
  Put(3, 4, invalid);
  const CliResult r = Run({"table", "show", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "2\t1\t1500\t100/20000\t20/30\t0\t-1\t-\t-\tV\t-\t-\t-\n");
}

TEST_F(TableCli, DamagedFilesExitTwoAndSendNothing) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"row.cmt", "  0      1        10 \r\n256 1 \r\n"},
      {"value.cmt", "  0  70000 \r\n"},
      {"digits.cmt", "  0      1 123456789012 \r\n"},
      {"norows.cmt", "#Motion Pattern\r\n"},
  };
  for (const auto& c : cases) {
    Spit(m_dir / c.name, c.text);
    m_bus.ClearRequests();
    const CliResult r = Run({"table", "load", "3", (m_dir / c.name).string()});
    EXPECT_EQ(r.exitCode, 2) << c.name;
    EXPECT_NE(r.err.find("파일이 손상되어 열수 없습니다."), std::string::npos) << c.name << r.err;
    EXPECT_TRUE(m_bus.Requests().empty()) << c.name;
  }
  // A missing file fails the same way, with exit 2 and nothing on the bus.
  const CliResult missing = Run({"table", "load", "3", (m_dir / "none.cmt").string()});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(m_bus.Requests().empty());
}

TEST_F(TableCli, FailedReadWritesNoFileAndKeepsTheOldOne) {
  const fs::path file = m_dir / "old.cmt";
  Spit(file, "old");
  // With the link off, the simulator answers nothing. The dump exits 1, prints nothing and leaves
  // the file reading "old", so a failed read never replaces an existing backup.
  m_bus.SetLinkOn(false);
  const CliResult r = Run({"table", "dump", "3", file.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("통신 에러입니다."), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(Slurp(file), "old");
  m_bus.SetLinkOn(true);
  // Two corrupted replies give exit 3, which is distinct from exit 1 for no answer.
  m_bus.CorruptNext(2);
  EXPECT_EQ(Run({"table", "show", "3"}).exitCode, 3);
}

TEST_F(TableCli, RunFollowPrintsTheRunningItemsAndStopStops) {
  Put(3, 0, MakeItem(1, 4000));
  PosTableItem second = MakeItem(0, -1000);
  second.delay = 300;
  Put(3, 1, second);
  ASSERT_EQ(Darvix_ServoEnable(link, 3, 1), 1);
  const CliResult follow = Run({"table", "run", "3", "0", "--normal", "--follow"});
  ASSERT_EQ(follow.exitCode, 0) << follow.err;
  EXPECT_EQ(follow.out, "0\n1\n");
  // 3000 is item 0's 4000 followed by item 1's -1000.
  EXPECT_EQ(m_bus.Drive(3)->actualPos, 3000);

  m_bus.ClearRequests();
  ASSERT_EQ(Run({"table", "run", "3", "1"}).exitCode, 0);
  ASSERT_EQ(Run({"table", "stop", "3"}).exitCode, 0);
  const auto requests = m_bus.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].command, 68);
  // The run request carries item 1 as two little-endian bytes, then 0. The stop request that
  // follows is command 66.
  EXPECT_EQ(requests[0].payload, (std::vector<std::uint8_t>{1, 0, 0}));
  EXPECT_EQ(requests[1].command, 66);

  const struct {
    std::vector<std::string> args;
  } bad[] = {{{"table", "run", "3", "256"}}, {{"table", "run", "100", "1"}},
             {{"table", "show", "x"}},       {{"table", "dump", "-1"}}};
  m_bus.ClearRequests();
  // Item 256, drive 100, a non-numeric drive and a negative drive are each rejected with exit 2
  // before any request.
  for (const auto& b : bad) EXPECT_EQ(Run(b.args).exitCode, 2) << b.args[1];
  EXPECT_TRUE(m_bus.Requests().empty());
}

TEST_F(TableCli, CtrlCWhileFollowingStopsTheDrive) {
  PosTableItem slow = MakeItem(1, 1000000);
  // At 1000 pps toward 1000000, the move lasts far longer than the test, so SIGINT is certain to
  // arrive mid-move. The test's link is closed below so the child can open the line.
  slow.highPps = 1000;
  Put(3, 0, slow);
  ASSERT_EQ(Darvix_ServoEnable(link, 3, 1), 1);
  link.Close();
  m_bus.ClearRequests();

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string path = CliPath();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(path.c_str(), path.c_str(), "--port", m_port.c_str(), "table", "run", "3", "0",
          "--normal", "--follow", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // The first running item on stdout says the follow loop runs.
  char line[8] = {};
  // Blocking for exactly the two bytes "0\n" waits until the follow loop has printed its first
  // item.
  ASSERT_EQ(read(out[0], line, 2), 2);
  EXPECT_EQ(std::string(line), "0\n");
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(out[0]);
  ASSERT_TRUE(WIFEXITED(status));
  // 130 is 128 plus SIGINT's number 2. The last request being 66 (stop) shows the CLI stopped the
  // drive before it exited.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const auto requests = m_bus.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().command, 68);
  EXPECT_EQ(requests.back().command, 66);
  // Reopened so that TearDown's Close has a link to close.
  link.Open(m_port, 115200);
}

}  // namespace
}  // namespace velmora::testing
