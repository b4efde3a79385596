// velmora-cli firmware against the simulator: final texts on stdout, status lines on stderr,
// exit codes, nothing sent for a bad file, and Ctrl-C between two transactions.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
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
      {"wrong checksum", {"drive", "5", file}, "boot 5 wrong-checksum on", "다운로드 실패 !\n", ""},
      {"lost reply lands a block twice", {"drive", "2", file}, "boot 2 lose-reply 2",
       "다운로드 실패 !\n", ""},
      {"all drives from 5", {"drive", "5", file, "--all"}, "boot 5 clear",
       "FAIL REPORT : [9] - No Exist\n", ""},
      {"link device checksum", {"link", file}, "boot 0 wrong-checksum on", "다운로드 실패 !\n", ""},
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
  EXPECT_NE(Run(cases[0]).err.find("FILE OPEN ERROR !"), std::string::npos);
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

}  // namespace
}  // namespace velmora::testing
