// A late reply to an earlier request never answers a later one: the earlier request timed out
// (the simulator answers just after the command's wait) or its process was killed while the
// reply was on its way; then the same command runs again with a prompt simulator. It must print
// or write what the drive holds (the output of the same command on a clean line), or fail;
// never a wrong value with exit 0.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/drive/DriveOps.h"
#include "core/link/Link.h"
#include "sim/SimBus.h"
#include "tests/common/FileBytes.h"
#include "tests/common/TempDir.h"
#include "tests/pty/cli_run.h"
#include "tests/common/OpsOut.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

enum class Earlier { TimedOut, Killed };

struct StaleCase {
  const char* name;
  Earlier earlier;
  // The command with its output named `tag` ("first", "second", "clean").
  std::function<std::vector<std::string>(const fs::path& dir, const std::string& tag)> args;
  // What the command produced under `tag`: its stdout or the files it wrote.
  std::function<std::string(const fs::path& dir, const std::string& tag, const CliResult&)> output;
  int interruptAt;  // index of the earlier run's request that times out or is in flight
  int waitMs;       // that request's wait
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

std::string Stdout(const fs::path&, const std::string&, const CliResult& r) { return r.out; }

std::function<std::string(const fs::path&, const std::string&, const CliResult&)> FileNamed(
    std::string extension) {
  return [extension](const fs::path& dir, const std::string& tag, const CliResult&) {
    return Slurp(dir / (tag + extension));
  };
}

// Every file of a backup folder but its manifest, which holds the time of the backup.
std::string BackupFiles(const fs::path& dir, const std::string& tag, const CliResult&) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir / tag, ec))
    if (entry.path().filename() != "manifest.json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::string all;
  for (const fs::path& f : files) all += f.filename().string() + "\n" + Slurp(f) + "\n";
  return all;
}

std::vector<StaleCase> Cases() {
  std::vector<StaleCase> cases;
  for (Earlier earlier : {Earlier::TimedOut, Earlier::Killed}) {
    const bool killed = earlier == Earlier::Killed;
    cases.push_back({killed ? "ParamGetAfterKill" : "ParamGetAfterTimeOut", earlier,
                     [](const fs::path&, const std::string& tag) {
                       // The earlier run reads parameter 1, the later ones parameter 2.
                       return std::vector<std::string>{"param", "get", "1",
                                                       tag == "first" ? "1" : "2"};
                     },
                     Stdout, 0, 600});
    cases.push_back({killed ? "ParamDumpAfterKill" : "ParamDumpAfterTimeOut", earlier,
                     [](const fs::path& dir, const std::string& tag) {
                       return std::vector<std::string>{"param", "dump", "1",
                                                       (dir / (tag + ".cpd")).string()};
                     },
                     FileNamed(".cpd"), 3, 600});
    cases.push_back({killed ? "IoDumpAfterKill" : "IoDumpAfterTimeOut", earlier,
                     [](const fs::path& dir, const std::string& tag) {
                       return std::vector<std::string>{"io", "dump", "1",
                                                       (dir / (tag + ".cid")).string()};
                     },
                     FileNamed(".cid"), 3, 1000});
    cases.push_back({killed ? "TableDumpAfterKill" : "TableDumpAfterTimeOut", earlier,
                     [](const fs::path& dir, const std::string& tag) {
                       return std::vector<std::string>{"table", "dump", "1",
                                                       (dir / (tag + ".cmt")).string()};
                     },
                     FileNamed(".cmt"), 2, 6000});
    cases.push_back({killed ? "BackupAfterKill" : "BackupAfterTimeOut", earlier,
                     [](const fs::path& dir, const std::string& tag) {
                       return std::vector<std::string>{"backup", (dir / tag).string(), "--ids",
                                                       "1"};
                     },
                     BackupFiles, 3, 600});
  }
  return cases;
}

class StaleReplies : public ::testing::TestWithParam<StaleCase> {
 protected:
  void SetUp() override {
    sim::SimOptions options;
    options.drives = {1};
    m_bus = std::make_unique<sim::SimBus>(options);
    std::string error;
    ASSERT_TRUE(m_bus->Start(&error)) << error;
    m_dir = MakeTempDir("velmora-stale-");
    ASSERT_FALSE(m_dir.empty());
    // Table items that differ from one another, so a row shifted by one shows.
    ASSERT_EQ(link.Open(m_bus->SlavePath(), 115200), 1);
    for (std::uint16_t item = 0; item < 4; ++item) {
      std::uint8_t bytes[kPosTableItemSize] = {};
      bytes[0] = static_cast<std::uint8_t>(10 + item);                 // POS
      bytes[8] = 0x10;                                                  // HIGHPPS 4096
      bytes[9] = 0x10;
      bytes[12] = 50;                                                   // ACCEL
      bytes[14] = 60;                                                   // DECEL
      for (int k : {22, 23, 24, 25, 26, 27, 28, 29, 32, 33}) bytes[k] = 0xFF;  // no jumps
      bytes[36] = bytes[37] = 0xFF;                                     // LOOPCLR off
      ASSERT_EQ(Darvix_SetPosTableItem(link, 1, item, bytes), 1);
    }
    link.Close();
  }
  void TearDown() override {
    link.Close();
    m_bus.reset();
    fs::remove_all(m_dir);
  }

  Link link;

  CliResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--port", m_bus->SlavePath()};
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all);
  }

  pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<std::string> all = {CliPath(), "--port", m_bus->SlavePath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execv(all[0].c_str(), argv.data());
      _exit(127);
    }
    return pid;
  }

  bool WaitForRequests(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_bus->Requests().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::unique_ptr<sim::SimBus> m_bus;
  fs::path m_dir;
};

// Replies of the simulator when nothing goes wrong: prompt, yet late enough that a command
// which took a stale reply for one request takes each following reply for the request after
// it (rows shifted), as on a real bus.
constexpr int kPromptMs = 10;

TEST_P(StaleReplies, ALateReplyNeverAnswersTheNextCommand) {
  const StaleCase& c = GetParam();
  const CliResult clean = Run(c.args(m_dir, "clean"));
  ASSERT_EQ(clean.exitCode, 0) << clean.err;
  const std::string expected = c.output(m_dir, "clean", clean);
  ASSERT_FALSE(expected.empty());

  // The earlier run: its request number interruptAt is answered just after its wait (it
  // times out), or well within it while the process is killed.
  m_bus->ClearRequests();
  m_bus->SetLatency(c.interruptAt == 0 ? 0 : kPromptMs);
  const bool killed = c.earlier == Earlier::Killed;
  const int slowMs = killed ? 700 : c.waitMs + 50;
  if (c.interruptAt == 0) m_bus->SetLatency(slowMs);
  const pid_t pid = Spawn(c.args(m_dir, "first"));
  ASSERT_GT(pid, 0);
  const bool reached = WaitForRequests(static_cast<std::size_t>(c.interruptAt));
  m_bus->SetLatency(slowMs);
  if (killed && reached) WaitForRequests(static_cast<std::size_t>(c.interruptAt) + 1);
  if (killed) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(reached) << "the earlier run sent too little";
  if (killed)
    ASSERT_TRUE(WIFSIGNALED(status)) << "the earlier run ended before its reply came";
  else
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "nothing timed out";

  m_bus->SetLatency(kPromptMs);
  const CliResult second = Run(c.args(m_dir, "second"));
  const std::string got = c.output(m_dir, "second", second);
  if (second.exitCode == 0) {
    EXPECT_EQ(got, expected) << "a wrong result with exit 0";
  }
  EXPECT_EQ(second.exitCode, 0) << "the line settled, so the command should succeed: "
                                << second.err;
}
INSTANTIATE_TEST_SUITE_P(EarlierRequest, StaleReplies, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::testing
