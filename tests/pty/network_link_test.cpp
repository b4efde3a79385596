// velmora-cli over the network: ser2net on 127.0.0.1 in front of the simulator's
// pseudo-terminal, raw and with Telnet COM-port control, against the pseudo-terminal itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimBus.h"
#include "tests/common/LoopbackPorts.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// SetUp skips every test of this file when this path is not executable.
const char* const kSer2net = "/usr/sbin/ser2net";

using loopback::Accepts;
using loopback::FreePort;

// ser2net serving one device on a free port of 127.0.0.1, its configuration in a temporary
// folder; stopped (SIGKILL: the peer vanishes at once) by Kill or at the end.
class Ser2net {
 public:
  Ser2net(const std::string& device, bool telnet) {
    std::string folder = (fs::temp_directory_path() / "velmora-ser2net-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return;
    m_folder = folder;
    m_port = FreePort();
    const std::string config = (m_folder / "ser2net.yaml").string();
    std::ofstream(config) << "connection: &sim\n"
                          << "  accepter: " << (telnet ? "telnet(rfc2217),tcp," : "tcp,")
                          << "127.0.0.1," << m_port << "\n"
                          << "  enable: on\n"
                          << "  connector: serialdev," << device << ",115200n81,local\n";
    const std::string pidFile = (m_folder / "pid").string();
    // The child runs ser2net in the foreground (-n) with this config and pid file. If execl fails,
    // the child leaves through _exit(127), so it never goes on into the test's own code.
    m_pid = fork();
    if (m_pid == 0) {
      execl(kSer2net, kSer2net, "-n", "-c", config.c_str(), "-P", pidFile.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once it accepts (the probe's connection opens and closes the device).
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Polls every 10 ms for up to 10 s, and stops early if ser2net has already exited.
    while (!Accepts(m_port) && Clock::now() < deadline && Running())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_url = std::string(telnet ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(m_port);
  }
  ~Ser2net() {
    Kill();
    if (!m_folder.empty()) fs::remove_all(m_folder);
  }
  // Reaps the process without blocking. Once ser2net has been reaped, m_pid becomes -1, so Kill
  // never signals that pid again.
  bool Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) m_pid = -1;
    return m_pid > 0;
  }
  // Waits for the killed child so that none is left behind. Repeated calls do nothing.
  void Kill() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  const std::string& Url() const { return m_url; }

 private:
  fs::path m_folder;
  int m_port = 0;
  pid_t m_pid = -1;
  std::string m_url;
};

struct Mode {
  const char* name;
  bool telnet;
};
const Mode kModes[] = {{"raw TCP", false}, {"RFC 2217", true}};

class NetworkLink : public ::testing::Test {
 protected:
  // Each test gets its own simulator with drives 3 and 7 and its own temporary folder.
  void SetUp() override {
    if (access(kSer2net, X_OK) != 0)
      GTEST_SKIP() << "ser2net is not installed (scripts/install-deps installs it)";
    sim::SimOptions options;
    options.drives = {3, 7};
    m_bus = std::make_unique<sim::SimBus>(options);
    std::string error;
    ASSERT_TRUE(m_bus->Start(&error)) << error;
    std::string folder = (fs::temp_directory_path() / "velmora-net-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    m_dir = folder;
  }
  void TearDown() override {
    if (!m_dir.empty()) fs::remove_all(m_dir);
  }

  // Puts "--port" and the port in front of the given arguments.
  CliResult Run(const std::string& port, std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", port});
    return RunCli(args);
  }

  // Every file of a backup folder by name; the manifest without its time line.
  static std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      std::string content = text.str();
      // The manifest's time line differs between runs; dropping it lets backups made at different
      // moments compare equal.
      if (entry.path().filename() == "manifest.json") {
        std::istringstream lines(content);
        content.clear();
        for (std::string line; std::getline(lines, line);)
          if (line.find("\"time\"") == std::string::npos) content += line + "\n";
      }
      // Keyed by path relative to the folder, so backups in different folders compare as maps.
      files[fs::relative(entry.path(), folder).string()] = content;
    }
    return files;
  }

  std::unique_ptr<sim::SimBus> m_bus;
  fs::path m_dir;
};

TEST_F(NetworkLink, ScanDumpAndBackupMatchThePseudoTerminal) {
  const std::string pty = m_bus->SlavePath();
  // The pseudo-terminal runs come first; each network mode must give the same stdout, stderr and
  // backup files.
  const CliResult scan = Run(pty, {"scan"});
  const CliResult dump = Run(pty, {"param", "dump", "3"});
  const CliResult backup = Run(pty, {"backup", (m_dir / "pty").string()});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  ASSERT_EQ(backup.exitCode, 0) << backup.err;
  const auto ptyFiles = Files(m_dir / "pty");
  ASSERT_FALSE(ptyFiles.empty());

  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    Ser2net server(pty, mode.telnet);
    ASSERT_TRUE(server.Running()) << "ser2net did not start";
    const CliResult netScan = Run(server.Url(), {"scan"});
    EXPECT_EQ(netScan.exitCode, 0) << netScan.err;
    EXPECT_EQ(netScan.out, scan.out);
    EXPECT_EQ(netScan.err, scan.err);
    const CliResult netDump = Run(server.Url(), {"param", "dump", "3"});
    EXPECT_EQ(netDump.exitCode, 0) << netDump.err;
    EXPECT_EQ(netDump.out, dump.out);
    const fs::path folder = m_dir / (mode.telnet ? "rfc2217" : "raw");
    const CliResult netBackup = Run(server.Url(), {"backup", folder.string()});
    EXPECT_EQ(netBackup.exitCode, 0) << netBackup.err;
    EXPECT_EQ(Files(folder), ptyFiles);
  }
}

// The server going away mid-dump is a line that is gone, as when the adapter is unplugged:
// the same exit and message as the pseudo-terminal's simulator stopping, and soon.
TEST_F(NetworkLink, PeerClosingMidDumpEndsAsAnUnpluggedAdapter) {
  // Runs a parameter dump on a thread and stops the line once the bus has logged 5 requests. The
  // wait gives up after 10 s, or earlier if the dump has already ended. It returns the CLI's
  // result and the seconds from the stop to the CLI's exit.
  auto runStopping = [this](const std::string& port, const std::function<void()>& stop) {
    CliResult result;
    std::atomic<bool> done{false};
    std::thread cli([&] {
      result = Run(port, {"param", "dump", "3"});
      done = true;
    });
    // Slow replies keep the dump going; act once it is under way.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (m_bus->Requests().size() < 5 && Clock::now() < deadline && !done)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto stoppedAt = Clock::now();
    stop();
    cli.join();
    return std::pair{result, std::chrono::duration<double>(Clock::now() - stoppedAt).count()};
  };
  // Each reply now takes 20 ms, so the dump is still running when the line is stopped.
  m_bus->SetLatency(20);
  const auto [unplugged, unpluggedSeconds] =
      runStopping(m_bus->SlavePath(), [this] { m_bus->Stop(); });
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    sim::SimOptions options;
    options.drives = {3, 7};
    options.latencyMs = 20;
    // The bus stopped in the run above cannot be reused, so each mode gets a fresh one with the
    // same latency.
    m_bus = std::make_unique<sim::SimBus>(options);
    ASSERT_TRUE(m_bus->Start());
    Ser2net server(m_bus->SlavePath(), mode.telnet);
    ASSERT_TRUE(server.Running());
    const auto [gone, seconds] = runStopping(server.Url(), [&server] { server.Kill(); });
    EXPECT_NE(gone.exitCode, 0) << gone.err;
    EXPECT_EQ(gone.exitCode, unplugged.exitCode) << gone.err;
    EXPECT_EQ(gone.err, unplugged.err);
    EXPECT_LT(seconds, 3.0) << gone.err;
  }
  EXPECT_LT(unpluggedSeconds, 3.0);
}

TEST_F(NetworkLink, PortsThatDoNotConnectSayWhyAndExitFour) {
  // A listener whose queue is full takes no connection: the attempt gives up on its own.
  const int full = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(full, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(full, 0), 0);
  ASSERT_EQ(getsockname(full, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const int fullPort = ntohs(address.sin_port);
  std::vector<int> queued;
  // Non-blocking connects return at once; their results are left unchecked because they serve only
  // to fill the queue.
  for (int i = 0; i < 8; ++i) {  // fill the queue (the kernel allows a little more than 0)
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    queued.push_back(fd);
  }
  // A free port with nothing bound to it, so a connection attempt is refused.
  const std::string nobody = "127.0.0.1:" + std::to_string(FreePort());
  const std::string stuck = "127.0.0.1:" + std::to_string(fullPort);
  struct Case {
    std::string port;
    std::string reason;
    double limitSeconds;
  };
  const Case cases[] = {
      {"tcp://" + nobody, "tcp://" + nobody + ": connection refused (nothing listens there)", 1},
      {"rfc2217://" + nobody, "rfc2217://" + nobody + ": connection refused (nothing listens there)", 1},
      {"tcp://" + stuck, "tcp://" + stuck + ": no answer within 2 s", 3.5},
      {"tcp://127.0.0.1:70000", "tcp://127.0.0.1:70000: the port is a number from 1 to 65535", 1},
      {"tcp://bad host:1", "tcp://bad host:1: the host may hold only letters, digits, '-' and '.'", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const auto start = Clock::now();
    const CliResult r = Run(c.port, {"scan"});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(r.exitCode, 4);
    // Every failure prints the same first line, then the reason for that port.
    EXPECT_EQ(r.err, "포트 초기화 실패\n" + c.reason + "\n");
    EXPECT_LT(seconds, c.limitSeconds);
  }
  // A Telnet peer that never confirms the settings (a raw server here) is given up on too.
  Ser2net raw(m_bus->SlavePath(), false);
  ASSERT_TRUE(raw.Running());
  const std::string rawUrl = raw.Url();
  const std::string telnetUrl = "rfc2217://" + rawUrl.substr(6);
  const auto start = Clock::now();
  const CliResult r = Run(telnetUrl, {"scan"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.err, "포트 초기화 실패\n" + telnetUrl +
                       ": the server did not confirm the line settings within 2 s\n");
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.5);
  // The queued connections stay open until here so the listener's queue stays full throughout the
  // stuck case.
  for (int fd : queued) close(fd);
  close(full);
}

}  // namespace
}  // namespace velmora::testing
