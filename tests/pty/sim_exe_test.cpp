// The velmora-sim program: the slave path as its first line, the console on stdin, the end of
// stdin or SIGTERM ending it, and the --link name.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "core/drive/DriveOps.h"
#include "tests/pty/sim_fixture.h"

namespace velmora::sim::testing {
namespace {

// The simulator as a child process with pipes on its stdin and stdout.
class SimProcess {
 public:
  // The constructor starts the simulator with the given arguments after its own path. If any pipe
  // cannot be made, no child is started.
  explicit SimProcess(const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
    const std::string path = std::string(VELMORA_BIN_DIR) + "/sim/velmora-sim";
    // argv points into the c_str buffers of path and args. They stay valid through execv because
    // fork gives the child its own copy of this frame.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    // In the child the pipe ends become stdin, stdout and stderr, and every original descriptor is
    // then closed. A write end of the input pipe left open here would keep the simulator's stdin
    // from ever reaching end of file.
    if (m_pid == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      execv(path.c_str(), argv.data());
      // Only reached when execv fails. _exit with 127 leaves the child without running the
      // parent's copied atexit handlers or flushing its stdio buffers.
      _exit(127);
    }
    // The parent closes the child's ends. Without this, reads on stdout and stderr would never see
    // end of file after the child exits, because the parent would still hold a write end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
  }
  // A process whose end Wait never saw is killed and reaped, so no child outlives the test.
  ~SimProcess() {
    if (m_pid > 0 && !m_exited) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    CloseInput();
    if (m_out >= 0) close(m_out);
    if (m_err >= 0) close(m_err);
  }

  // Everything the process wrote to stderr, once it has ended (call after Wait).
  std::string ErrorText() {
    std::string text;
    char chunk[512];
    pollfd p{m_err, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(m_err, chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
  }

  // One line of stdout, waiting up to 10 s; empty when none came.
  std::string ReadLine() {
    // The deadline is fixed once, so 10 s bounds the whole call, not each poll. Bytes after the
    // first newline stay in m_buffer for the next call. An empty result looks the same for a
    // time-out and an empty line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const auto nl = m_buffer.find('\n');
      if (nl != std::string::npos) {
        std::string line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // A negative poll timeout would block with no limit, so an exhausted deadline returns here
      // before poll is called.
      if (left.count() <= 0) return {};
      pollfd p{m_out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
      char chunk[512];
      const ssize_t n = read(m_out, chunk, sizeof chunk);
      // Zero means the child closed its stdout.
      if (n <= 0) return {};
      m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }
  void Write(const std::string& text) {
    // A short write fails the assertion. Because ASSERT returns from Write only, the calling test
    // goes on.
    ASSERT_EQ(write(m_in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Resetting m_in to -1 makes a second call, such as the one in the destructor, close nothing.
  void CloseInput() {
    if (m_in >= 0) close(m_in);
    m_in = -1;
  }
  // Exit status once the process has ended within 10 s, else -1.
  int Wait() {
    // 1000 checks 10 ms apart give the 10 s limit. A process ended by a signal reports 128 plus
    // the signal number, e.g. SIGKILL (9) gives 137.
    for (int n = 0; n < 1000; ++n) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  int m_err = -1;
  bool m_exited = false;
  std::string m_buffer;
};

// Only the fixture's Link and TearDown are used here. No in-process bus is opened, since the
// simulator runs as a separate program.
class SimExeTest : public SimFixture {};

// --drives 3,7 configures IDs 3 and 7 only, so slave info over IDs 1 to 9 reports type 1 for those
// two and 0 for the rest. The alarm set on the console is then read back over the serial link.
TEST_F(SimExeTest, ServesTheConfiguredDrivesAndTakesConsoleCommands) {
  SimProcess sim({"--drives", "3,7"});
  const std::string path = sim.ReadLine();
  // rfind with position 0 is a starts-with test: the first stdout line must be a device path.
  ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
  ASSERT_EQ(link.Open(path, 115200), 1);
  for (int id = 1; id <= 9; ++id) {
    std::int32_t type = -1, v = 0;
    // v collects all four version and motor outputs, since only the type is checked.
    ASSERT_EQ(Darvix_GetSlaveInfo(link, static_cast<std::uint8_t>(id), type, v, v, v, v), 1);
    EXPECT_EQ(type, (id == 3 || id == 7) ? 1 : 0) << id;
  }
  sim.Write("alarm 7 5\n");
  EXPECT_EQ(sim.ReadLine(), "ok");
  sim.Write("nonsense\n");
  EXPECT_EQ(sim.ReadLine().rfind("error: ", 0), 0u);
  std::uint32_t inputs = 0, outputs = 0;
  std::int32_t alarm = 0;
  ASSERT_EQ(Darvix_GetIO(link, 7, inputs, outputs, alarm), 1);
  EXPECT_EQ(alarm, 5);
  link.Close();
  sim.CloseInput();  // the end of a piped stdin ends the simulator
  EXPECT_EQ(sim.Wait(), 0);
}

TEST_F(SimExeTest, LinkNameLastsUntilSigterm) {
  const std::string linkName = ::testing::TempDir() + "velmora_sim_link";
  // Removing any leftover link first keeps a stale symlink from passing the readlink check.
  unlink(linkName.c_str());
  SimProcess sim({"--no-console", "--link", linkName});
  const std::string path = sim.ReadLine();
  char target[PATH_MAX] = {};
  // readlink does not add a terminating NUL, hence the zeroed buffer and the size minus one.
  ASSERT_GT(readlink(linkName.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(path, target);
  sim.CloseInput();  // ignored with --no-console
  ASSERT_EQ(link.Open(linkName, 115200), 1);
  std::int32_t value = 0;
  EXPECT_EQ(Darvix_GetParameter(link, 2, 0, value), 1);
  EXPECT_EQ(value, 11);
  link.Close();
  kill(sim.Pid(), SIGTERM);
  EXPECT_EQ(sim.Wait(), 0);
  // After SIGTERM the simulator must have removed its link name, so access fails.
  EXPECT_NE(access(linkName.c_str(), F_OK), 0);
}

TEST_F(SimExeTest, RefusesABadDriveList) {
  for (const char* drives : {"0", "1,1", "3,x", "100"}) {
    // Each list (an ID of 0, a repeated ID, a non-number and 100) must end with exit status 2.
    // --no-console keeps the child from waiting on stdin.
    SimProcess sim({"--drives", drives, "--no-console"});
    EXPECT_EQ(sim.Wait(), 2) << drives;
  }
}

// A state file that is not a plain file of bounded size is refused at once: a FIFO or a device
// would block the start or never end.
TEST_F(SimExeTest, RefusesAStateFileThatIsNotARegularFileOfBoundedSize) {
  const std::string fifo = ::testing::TempDir() + "velmora_sim_state_fifo";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = ::testing::TempDir() + "velmora_sim_state_folder";
  rmdir(folder.c_str());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string big = ::testing::TempDir() + "velmora_sim_state_big";
  {
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The file is 9 MiB, one MiB over the 8388608-byte (8 MiB) limit in the expected message.
    ASSERT_EQ(ftruncate(fd, 9 * 1024 * 1024), 0);
    close(fd);
  }
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {fifo, "is not a regular file"},
      {"/dev/zero", "is not a regular file"},
      {folder, "is a directory"},
      {big, "is larger than 8388608 bytes"},
  };
  for (const auto& c : cases) {
    SimProcess sim({"--no-console", "--state", c.path});
    // Status 1 marks a refused state file, apart from the 2 for a bad drive list. The error text
    // is read only after Wait, while it sits in the pipe.
    EXPECT_EQ(sim.Wait(), 1) << c.path;
    const std::string error = sim.ErrorText();
    // The message must hold the path, a space, then the reason.
    EXPECT_NE(error.find(c.path + " " + c.reason), std::string::npos) << error;
  }
  unlink(fifo.c_str());
  rmdir(folder.c_str());
  unlink(big.c_str());
}

}  // namespace
}  // namespace velmora::sim::testing
