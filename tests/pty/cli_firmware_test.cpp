// velmora-cli firmware against the simulator: final texts on stdout, status lines on stderr,
// exit codes, nothing sent for a bad file, and Ctrl-C between two transactions.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/firmware/FirmwareImage.h"
#include "sim/SimBus.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

class CliFirmware : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& path : m_files) std::remove(path.c_str());
  }

  void Start(sim::SimOptions options) {
    m_bus = std::make_unique<sim::SimBus>(std::move(options));
    std::string error;
    ASSERT_TRUE(m_bus->Start(&error)) << error;
  }
  sim::SimBus& Bus() { return *m_bus; }

  // An image file of `bytes` bytes; its words for comparison.
  std::string ImageFile(std::size_t bytes, std::vector<std::uint32_t>* words = nullptr) {
    std::string path = ::testing::TempDir() + "velmora_fw_" + std::to_string(::getpid()) + "_" +
                       std::to_string(m_files.size()) + ".bin";
    std::vector<std::uint8_t> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(i * 13 + 1);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(bytes));
    if (words) *words = FirmwareImageFromBytes(data.data(), data.size()).words;
    m_files.push_back(path);
    return path;
  }

  CliResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", m_bus->SlavePath()});
    return RunCli(args);
  }

  struct Watched {
    int status = 0;
    std::string err;
    bool acted = false;
    double secondsAfterAction = 0;  // from the action to the process's end
  };
  // Runs the CLI with `args` (after --port) and calls `action` once stderr shows `trigger`.
  Watched RunUntil(const std::vector<std::string>& args, const std::string& trigger,
                   const std::function<void(pid_t)>& action) {
    Watched w;
    int errPipe[2];
    if (pipe(errPipe) != 0) return w;
    const std::string cli = CliPath();
    std::vector<std::string> all = {cli, "--port", Bus().SlavePath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(errPipe[1], STDERR_FILENO);
      close(errPipe[0]);
      close(errPipe[1]);
      execv(cli.c_str(), argv.data());
      _exit(127);
    }
    close(errPipe[1]);
    std::chrono::steady_clock::time_point actedAt;
    for (;;) {
      pollfd p{errPipe[0], POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) break;
      char buffer[1024];
      const ssize_t n = read(errPipe[0], buffer, sizeof buffer);
      if (n <= 0) break;
      w.err.append(buffer, static_cast<std::size_t>(n));
      if (!w.acted && w.err.find(trigger) != std::string::npos) {
        w.acted = true;
        actedAt = std::chrono::steady_clock::now();
        action(pid);
      }
    }
    close(errPipe[0]);
    waitpid(pid, &w.status, 0);
    if (w.acted)
      w.secondsAfterAction =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - actedAt).count();
    return w;
  }

  std::unique_ptr<sim::SimBus> m_bus;
  std::vector<std::string> m_files;
};

sim::SimOptions Drives(std::vector<int> ids, std::vector<int> noBootloader = {}) {
  sim::SimOptions options;
  options.drives = std::move(ids);
  options.noBootloader = std::move(noBootloader);
  return options;
}

TEST_F(CliFirmware, DriveDownloadPrintsItsStepsAndSucceeds) {
  Start(Drives({1, 3}));
  std::vector<std::uint32_t> words;
  const std::string file = ImageFile(103, &words);
  const CliResult r = Run({"firmware", "drive", "3", file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "다운로드 성공 !\n");
  const FirmwareImage image = LoadFirmwareImage(file).image;
  char checksum[64];
  std::snprintf(checksum, sizeof checksum, "CHKSUM %lx %lx\n",
                static_cast<unsigned long>(image.checksum),
                static_cast<unsigned long>(image.checksum));
  EXPECT_EQ(r.err, std::string("[ 3] Boot Mode Check\nBOOTVER 1 2\nFlash Erase\nFlash Erase OK\n"
                               "ADDRESS : 0x0 [0][%]\nADDRESS : 0x28 [40][%]\n"
                               "ADDRESS : 0x50 [80][%]\n") +
                       checksum);
  EXPECT_EQ(Bus().Drive(3)->flash, words);
}

TEST_F(CliFirmware, LinkDownloadSucceeds) {
  Start(Drives({1}));
  std::vector<std::uint32_t> words;
  const CliResult r = Run({"firmware", "link", ImageFile(400, &words)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "다운로드 성공 !\n");
  EXPECT_EQ(Bus().LinkFlash(), words);
}

TEST_F(CliFirmware, FailuresExitOne) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "firmware"
    const char* console;            // simulator command first, or empty
    std::string out;
    std::string errTail;
  };
  Start(Drives({2, 5, 9}, {9}));
  const std::string file = ImageFile(103);
  const Case cases[] = {
      {"no boot loader", {"drive", "9", file}, "", "",
       "드라이버에 부트로더가 존재하지 않습니다.\n"},
      {"wrong checksum", {"drive", "5", file}, "boot 5 wrong-checksum on", "다운로드 실패 !\n",
       "over 26 words: the flash does not read as the image followed by erased flash; repeat the "
       "download\n"},
      {"corrupt reply on a middle block lands it twice", {"drive", "2", file},
       "boot 2 corrupt-reply 2", "다운로드 실패 !\n",
       "[ 2] ADDRESS 0x28: the block landed twice; repeat the download\n"},
      {"corrupt reply on the last block lands it twice", {"drive", "2", file},
       "boot 2 corrupt-reply 3", "다운로드 실패 !\n",
       "[ 2] ADDRESS 0x50: the block landed twice; repeat the download\n"},
      {"all drives from 5", {"drive", "5", file, "--all"}, "boot 5 clear",
       "FAIL REPORT : [9] - No Exist\n", ""},
      {"link device checksum", {"link", file}, "boot 0 wrong-checksum on", "다운로드 실패 !\n",
       "; repeat the download\n"},
      {"refused erase", {"drive", "2", file}, "boot 2 refuse-erase on", "",
       "[ 2] Flash Erase failed 3 times\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.console) {
      ASSERT_EQ(Bus().Console(c.console), "ok");
    }
    std::vector<std::string> args = {"firmware"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_GE(r.err.size(), c.errTail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - c.errTail.size()), c.errTail);
  }
}

TEST_F(CliFirmware, BadArgumentsSendNothing) {
  Start(Drives({1}));
  const std::string tiny = ImageFile(3);
  const std::string good = ImageFile(8);
  const std::vector<std::vector<std::string>> cases = {
      {"firmware", "drive", "1", tiny},
      {"firmware", "link", tiny},
      {"firmware", "drive", "1", "/nonexistent/velmora.bin"},
      {"firmware", "drive", "1", "/tmp"},
      {"firmware", "drive", "0", good},
      {"firmware", "drive", "100", good},
  };
  for (const auto& args : cases) {
    const CliResult r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << args[2] << " " << args[3] << ": " << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  // A file that opened but holds no whole word says so; only a file that did not open is an
  // open error.
  const std::string tinyErr = Run(cases[0]).err;
  EXPECT_NE(tinyErr.find("image holds no whole 32-bit word"), std::string::npos) << tinyErr;
  EXPECT_EQ(tinyErr.find("FILE OPEN ERROR !"), std::string::npos) << tinyErr;
  EXPECT_NE(Run(cases[2]).err.find("FILE OPEN ERROR !"), std::string::npos);
  EXPECT_TRUE(Bus().Requests().empty());

  const CliResult noPort =
      RunCli({"--port", "/dev/velmora-missing-tty", "firmware", "drive", "1", good});
  EXPECT_EQ(noPort.exitCode, 4);
}

// Ctrl-C once the blocks flow: the run stops between two transactions and says where.
TEST_F(CliFirmware, InterruptStopsBetweenTwoTransactions) {
  sim::SimOptions options = Drives({4});
  options.baud = 9600;  // about 70 ms a block: the run is still going when the signal comes
  Start(options);
  const std::string file = ImageFile(40000);
  int errPipe[2];
  ASSERT_EQ(pipe(errPipe), 0);
  const std::string cli = CliPath();
  const std::string port = Bus().SlavePath();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(errPipe[1], STDERR_FILENO);
    close(errPipe[0]);
    close(errPipe[1]);
    execl(cli.c_str(), cli.c_str(), "--port", port.c_str(), "firmware", "drive", "4",
          file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(errPipe[1]);
  std::string err;
  bool signalled = false;
  for (;;) {
    pollfd p{errPipe[0], POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    char buffer[1024];
    const ssize_t n = read(errPipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    err.append(buffer, static_cast<std::size_t>(n));
    if (!signalled && err.find("ADDRESS : 0x28 ") != std::string::npos) {
      kill(pid, SIGINT);
      signalled = true;
    }
  }
  close(errPipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(signalled) << err;
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::size_t at = err.find("interrupted: drive 4, address 0x");
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.back(), '\n');
  // The address named is the one after the last block the drive took.
  const std::size_t words = Bus().Drive(4)->flash.size();
  char expected[64];
  std::snprintf(expected, sizeof expected, "interrupted: drive 4, address 0x%zx\n", 4 * words);
  EXPECT_EQ(err.substr(at), expected);
  EXPECT_LT(words, 10000u);
}

// A lost reply leaves the block in the flash once: it is looked up, not resent, and the download
// succeeds with exactly the image in the flash, on the last block as in the middle.
TEST_F(CliFirmware, LostReplyIsLookedUpNotResent) {
  Start(Drives({2}));
  std::vector<std::uint32_t> words;
  const std::string file = ImageFile(103, &words);
  for (const char* console : {"boot 2 lose-reply 2", "boot 2 lose-reply 3"}) {
    SCOPED_TRACE(console);
    ASSERT_EQ(Bus().Console(console), "ok");
    const CliResult r = Run({"firmware", "drive", "2", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "다운로드 성공 !\n");
    EXPECT_EQ(Bus().Drive(2)->flash, words);
  }
}

// The line gone (the simulator stopped, as when it is killed) or the target silent mid-download:
// the run ends within the stated time, naming the address reached.
TEST_F(CliFirmware, DeadLineOrSilentTargetEndsTheDownloadQuickly) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* console;  // empty: stop the simulator
    const char* errTail;
    double limitSeconds;
  };
  const Case cases[] = {
      {"drive, line gone", {"firmware", "drive", "4"}, "", "the line is gone; repeat the download\n",
       3},
      {"link, line gone", {"firmware", "link"}, "", "the line is gone; repeat the download\n", 3},
      {"drive unplugged", {"firmware", "drive", "4"}, "unplug 4",
       "no reply to 3 requests in a row; repeat the download\n", 8},
      {"link device off", {"firmware", "link"}, "link off",
       "no reply to 3 requests in a row; repeat the download\n", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimOptions options = Drives({4});
    options.baud = 9600;  // the run is still going when the line goes
    Start(options);
    std::vector<std::string> args = c.args;
    args.push_back(ImageFile(40000));
    const std::string console = c.console;
    const Watched w = RunUntil(args, "ADDRESS : 0x28 ", [this, &console](pid_t) {
      if (console.empty())
        Bus().Stop();
      else
        Bus().Console(console);
    });
    ASSERT_TRUE(w.acted) << w.err;
    ASSERT_TRUE(WIFEXITED(w.status)) << w.err;
    EXPECT_EQ(WEXITSTATUS(w.status), 1) << w.err;
    EXPECT_LT(w.secondsAfterAction, c.limitSeconds) << w.err;
    ASSERT_GE(w.err.size(), std::string(c.errTail).size());
    EXPECT_EQ(w.err.substr(w.err.size() - std::string(c.errTail).size()), c.errTail) << w.err;
    EXPECT_NE(w.err.find("ADDRESS 0x"), std::string::npos) << w.err;
    m_bus.reset();
  }
}

// --keep-settings: a download that fails after the accepted erase reset the drive's settings
// says so in one line naming the folder and the restore command, and exits 6.
TEST_F(CliFirmware, KeepSettingsFailureAfterTheEraseSaysHowToRestore) {
  Start(Drives({2}));
  ASSERT_EQ(Bus().Console("boot 2 reset-settings on"), "ok");
  ASSERT_EQ(Bus().Console("boot 2 corrupt-reply 2"), "ok");
  const std::string folder = ::testing::TempDir() + "velmora_keep_" + std::to_string(::getpid());
  const CliResult r =
      Run({"firmware", "drive", "2", ImageFile(103), "--keep-settings", "--backup-dir", folder});
  EXPECT_EQ(r.exitCode, 6) << r.err;
  EXPECT_EQ(r.out, "다운로드 실패 !\n");
  const std::string line = "drive 2 may be at its default settings: they are saved in " + folder +
                           "; once the firmware is in, run: velmora-cli --port " +
                           Bus().SlavePath() + " restore " + folder + " --ids 2\n";
  ASSERT_GE(r.err.size(), line.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line);
  // The backup it names restores the drive once the firmware is in.
  ASSERT_EQ(Bus().Console("boot 2 clear"), "ok");
  EXPECT_EQ(Run({"firmware", "drive", "2", ImageFile(103)}).exitCode, 0);
  const CliResult restored = Run({"restore", folder, "--ids", "2"});
  EXPECT_EQ(restored.exitCode, 0) << restored.err;
  std::system(("rm -rf '" + folder + "'").c_str());
}

// A stop request during the backup part: nothing downloaded, the drive unchanged, 128 + n.
TEST_F(CliFirmware, KeepSettingsSignalDuringTheBackupDownloadsNothing) {
  const std::pair<int, int> signals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& entry : signals) {
    // Plain copies: clang 14 cannot capture a structured binding in a lambda.
    const int signal = entry.first;
    const int code = entry.second;
    SCOPED_TRACE(signal);
    sim::SimOptions options = Drives({4});
    options.baud = 9600;  // the backup takes seconds
    Start(options);
    const std::string folder =
        ::testing::TempDir() + "velmora_keep_sig_" + std::to_string(::getpid());
    const Watched w = RunUntil(
        {"firmware", "drive", "4", ImageFile(103), "--keep-settings", "--backup-dir", folder},
        "backup: ", [signal](pid_t pid) { kill(pid, signal); });
    ASSERT_TRUE(w.acted) << w.err;
    ASSERT_TRUE(WIFEXITED(w.status)) << w.err;
    EXPECT_EQ(WEXITSTATUS(w.status), code) << w.err;
    EXPECT_NE(w.err.find("interrupted during the backup of drive 4: nothing was downloaded, the "
                         "drive is unchanged"),
              std::string::npos)
        << w.err;
    EXPECT_TRUE(Bus().Drive(4)->flash.empty());
    std::system(("rm -rf '" + folder + "'*").c_str());
    m_bus.reset();
  }
}

}  // namespace
}  // namespace velmora::testing
