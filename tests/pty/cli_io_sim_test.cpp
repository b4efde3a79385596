// The io commands of velmora-cli against the simulated drives.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/link/DriveError.h"
#include "sim/SimBus.h"
#include "tests/pty/cli_run.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Command numbers as the simulated bus records them in each request's `command` field; the load
// test below compares the recorded sequence against these two.
constexpr int kGetIOAssignMap = 17;
constexpr int kSetIOAssignMap = 33;

// The simulator's drive list becomes exactly `ids`, so only these IDs answer on the bus.
sim::SimOptions DrivesAt(std::vector<int> ids) {
  sim::SimOptions options;
  options.drives = std::move(ids);
  return options;
}

// Each test gets a fresh simulated bus with drives 3 and 7, started in SetUp, and a scratch
// directory; TearDown deletes the directory through the error_code overload, so a failed removal
// does not throw.
class CliIoOnSim : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A bus that cannot start fails the test here, and the bus's own error text is shown.
    ASSERT_TRUE(m_bus.Start(&error)) << error;
    // The process ID in the name keeps test processes running at the same time from sharing one
    // directory.
    m_dir = fs::temp_directory_path() / ("velmora_cli_io_" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  testing::CliResult Run(std::vector<std::string> args) {
    // Every command is sent to the simulator's slave device; `--port` goes ahead of the
    // subcommand, as a global option.
    args.insert(args.begin(), {"--port", m_bus.SlavePath()});
    return testing::RunCli(args);
  }
  // Reads the whole file in binary so that CRLF line ends survive the comparison; a file that
  // cannot be opened yields an empty string.
  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static sim::SimOptions TwoDrives() { return DrivesAt({3, 7}); }

  // Built from TwoDrives when the fixture is constructed; it does not run until SetUp calls Start.
  sim::SimBus m_bus{TwoDrives()};
  fs::path m_dir;
};

// Show prints one tab-separated row per terminal: name, function number, function name and level.
// The row for INPUT5 carries the function 27 at level H written by the set just before.
TEST_F(CliIoOnSim, ShowPrintsEveryRowWithFunctionAndLevel) {
  testing::CliResult r = Run({"io", "set", "7", "20", "27", "H"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Run({"io", "show", "7"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The row count is checked with ASSERT before any index is used, so a short output fails here
  // and is never read past its end.
  ASSERT_EQ(lines.size(), 22u) << r.out;
  EXPECT_EQ(lines[0], "LIMIT +\t1\tLIMIT +\tH");
  EXPECT_EQ(lines[2], "ORIGIN\t3\tORIGIN\tH");
  EXPECT_EQ(lines[3], "INPUT0\t0\tNONE\tL");
  EXPECT_EQ(lines[8], "INPUT5\t27\tUser IN 0\tH");
  EXPECT_EQ(lines[12], "COMPARE\t1\tCompare Out\tL");
  EXPECT_EQ(lines[21], "OUTPUT8\t0\tNONE\tL");
}

TEST_F(CliIoOnSim, DumpWritesTheFileAndLoadSendsItBack) {
  // Two non-default assignments on drive 3, so the dump contains lines that can be looked for.
  ASSERT_EQ(Run({"io", "set", "3", "5", "19", "1"}).exitCode, 0);
  ASSERT_EQ(Run({"io", "set", "3", "23", "32", "0"}).exitCode, 0);
  const testing::CliResult toStdout = Run({"io", "dump", "3"});
  ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
  const fs::path chosen = m_dir / "axis3";
  const testing::CliResult toFile = Run({"io", "dump", "3", chosen.string()});
  ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
  // With a path argument, dump adds the .cid extension and prints only the path it wrote.
  EXPECT_EQ(toFile.out, chosen.string() + ".cid\n");
  const std::string text = Slurp(chosen.string() + ".cid");
  // The file must match the stdout dump byte for byte, CRLF line ends included.
  EXPECT_EQ(text, toStdout.out);
  // Terminal 23 set above is expected as the I:11 line, and terminal 5 as the O:5 line.
  EXPECT_NE(text.find("I:11:32:0\r\n"), std::string::npos);
  EXPECT_NE(text.find("O:5:19:1\r\n"), std::string::npos);

  // Drive 7 takes drive 3's file, into its ROM with --save.
  m_bus.ClearRequests();
  // Drive 3's file is loaded into drive 7, which so far holds only its default assignment.
  const testing::CliResult load = Run({"io", "load", "7", chosen.string() + ".cid", "--save"});
  ASSERT_EQ(load.exitCode, 0) << load.err;
  // A copy of drive 7's state: ioFunction is the live assignment, while romIoFunction and
  // romIoLevel are what --save stored.
  const auto drive = *m_bus.Drive(7);
  EXPECT_EQ(drive.ioFunction[5], 19);
  EXPECT_EQ(drive.romIoFunction[5], 19);
  EXPECT_EQ(drive.romIoLevel[5], 1);
  EXPECT_EQ(drive.romIoFunction[23], 32);
  // The load must produce exactly this request sequence: 26 reads, then 24 writes, then a single
  // command 4. Any extra, missing or reordered request fails the comparison.
  std::vector<int> commands;
  for (const sim::SimRequest& request : m_bus.Requests()) commands.push_back(request.command);
  std::vector<int> expected(26, kGetIOAssignMap);
  expected.insert(expected.end(), 24, kSetIOAssignMap);
  expected.push_back(4);
  EXPECT_EQ(commands, expected);

  // A failed write leaves the file that was there and exits 5, like any file not written.
  const testing::CliResult failed = Run({"io", "dump", "3", (m_dir / "none" / "x").string()});
  // The directory "none" does not exist, so the write fails; that gives exit 5 and stderr starting
  // with the file-save message.
  EXPECT_EQ(failed.exitCode, 5);
  // rfind(text, 0) == 0 is a starts-with test.
  EXPECT_EQ(failed.err.rfind("파일을 저장할 수 없습니다.", 0), 0u) << failed.err;
}

// Each case must be refused with exit 2 and the given start of stderr. An empty request log shows
// that the refusal came before anything was sent to a drive.
TEST_F(CliIoOnSim, BadFilesAndArgumentsSendNothing) {
  const fs::path damaged = m_dir / "bad.cid";
  {
    // The inner scope closes the stream, so the file is complete on disk before the CLI reads it.
    std::ofstream out(damaged, std::ios::binary);
    // The second line names input function 33, the same value set refuses below; the expected load
    // error ends with IN-logic[33].
    out << "I:0:1:1\r\nI:3:33:0\r\nO:0:1:0\r\n";
  }
  const struct {
    std::vector<std::string> args;
    std::string err;  // start of stderr
  } cases[] = {
      {{"io", "load", "3", damaged.string()}, "파일이 손상되어 열수 없습니다.IN-logic[33]\n"},
      {{"io", "load", "3", (m_dir / "missing.cid").string()}, "파일을 열 수 없습니다."},
      {{"io", "set", "3", "24", "0", "0"}, "velmora-cli: terminal"},
      {{"io", "set", "3", "11", "24", "0"}, "velmora-cli: output function"},
      {{"io", "set", "3", "12", "33", "0"}, "velmora-cli: input function"},
      {{"io", "set", "3", "12", "32", "2"}, "velmora-cli: level"},
      {{"io", "out", "3", "9", "on"}, "velmora-cli: user output"},
      {{"io", "out", "3", "0", "1"}, "velmora-cli: state"},
      {{"io", "watch", "3", "--count", "0"}, "velmora-cli: count"},
      {{"io", "show", "100"}, "velmora-cli: drive ID"},
  };
  // The log is cleared for every case, so one case's requests are never counted against the next.
  for (const auto& c : cases) {
    m_bus.ClearRequests();
    const testing::CliResult r = Run(c.args);
    // c.args[1] names the subcommand in any failure message.
    EXPECT_EQ(r.exitCode, 2) << c.args[1];
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.args[1] << ": " << r.err;
    EXPECT_TRUE(m_bus.Requests().empty()) << c.args[1];
  }
}

TEST_F(CliIoOnSim, OutSetAndWatch) {
  // Terminal 4 gets function 18 so that user output 3 drives a real output line.
  ASSERT_EQ(Run({"io", "set", "3", "4", "18", "H"}).exitCode, 0);  // OUTPUT3: User OUT3
  testing::CliResult r = Run({"io", "out", "3", "3", "on"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // User output 3 is expected as bit 4 of the simulated output word, the bit of terminal 4
  // assigned above.
  EXPECT_EQ(m_bus.Drive(3)->outputs & (1u << 4), 1u << 4);
  // The simulator console raises input 4 on drive 3 and answers "ok".
  ASSERT_EQ(m_bus.Console("input 3 4 1"), "ok");
  // Three polls produce a single line, because nothing changes between them.
  r = Run({"io", "watch", "3", "--count", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // COMPARE is active low and off, so its line is high.
  EXPECT_EQ(r.out, "in LLLLHLLLLLLL out HLLLHLLLLL\n");

  // A drive that does not answer: the communication error, exit 1.
  r = Run({"io", "out", "5", "0", "on"});
  // No drive 5 exists on the bus, so the request gets no reply: error 160 and exit 1, apart from
  // the usage exit 2.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("error 160: 통신 에러입니다.\n", 0), 0u) << r.err;
  r = Run({"io", "watch", "5"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("error 160: 통신 에러입니다.\n", 0), 0u) << r.err;
}

// Watch without --count runs until Ctrl-C and then ends as a stopped command does (130).
TEST_F(CliIoOnSim, WatchEndsOnInterrupt) {
  // fork is used directly because RunCli waits for the child to end, and this watch ends only on a
  // signal; stdout is piped, stderr is inherited.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string path = testing::CliPath();
  const std::string port = m_bus.SlavePath();
  const pid_t pid = fork();
  if (pid == 0) {
    // In the child, both pipe ends are closed after dup2, so the parent's read sees EOF once the
    // CLI exits.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(path.c_str(), path.c_str(), "--port", port.c_str(), "io", "watch", "3",
          static_cast<char*>(nullptr));
    // Runs only if exec fails; _exit leaves the child without running the test's own exit
    // handlers.
    _exit(127);
  }
  // The parent closes its write end, or the read loop could never see EOF.
  close(out[1]);
  // The first poll always prints; once it has, the watch is polling.
  std::string first;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') first += c;
  // With no input raised, the only high output is COMPARE, which is active low.
  EXPECT_EQ(first, "in LLLLLLLLLLLL out HLLLLLLLLL");
  // SIGINT is sent only after the first line, so it reaches the watch while it polls and not
  // during startup.
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(out[0]);
  ASSERT_TRUE(WIFEXITED(status));
  // 130 is 128 plus SIGINT's number 2.
  EXPECT_EQ(WEXITSTATUS(status), 130);
}

}  // namespace
}  // namespace velmora
