// velmora-cli without a drive network: argument checks, port failures, CRC output and a
// link that never answers.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/PosixSerialPort.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

// One row of the table: the arguments added after the port, and a fragment that must appear
// somewhere in stderr.
struct UsageCase {
  const char* name;  // test name shown by ctest
  std::vector<std::string> args;
  std::string message;  // part of the stderr text
};

// GoogleTest prints parameters through this overload, so a failing row is reported by its name
// rather than as raw object bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CliBadInput : public ::testing::TestWithParam<UsageCase> {};

// The port named here does not exist: every case must be refused before any open.
TEST_P(CliBadInput, ExitsTwoWithAMessage) {
  const UsageCase& c = GetParam();
  // The nonexistent port comes first in every row, so a row that got past argument checking would
  // reach the open and print the port failure line, which the third check rejects.
  std::vector<std::string> args = {"--port", "/dev/velmora-no-such-port"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("포트 초기화 실패"), std::string::npos) << r.err;
  // A refusal writes only to stderr; stdout must stay empty.
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// The name generator turns each row's name into the test suffix, so names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CliBadInput,
    ::testing::Values(
        UsageCase{"InfoIdAbove99", {"info", "100"}, "drive ID '100'"},
        UsageCase{"InfoNegativeId", {"info", "-1"}, "drive ID '-1'"},
        UsageCase{"InfoIdWithLetters", {"info", "3x"}, "drive ID '3x'"},
        UsageCase{"InfoHexId", {"info", "0x03"}, "drive ID '0x03'"},
        UsageCase{"ParamNumberAbove255", {"param", "get", "3", "256"}, "parameter number '256'"},
        UsageCase{"ValuePast32Bits", {"param", "set", "3", "5", "2147483648"}, "value '2147483648'"},
        UsageCase{"ValueInExponentForm", {"param", "set", "3", "5", "1e3"}, "value '1e3'"},
        UsageCase{"EmptyValue", {"param", "set", "3", "5", ""}, "value ''"},
        UsageCase{"ZeroSpeed", {"move", "3", "--abs", "10", "--speed", "0"}, "speed [pps] '0'"},
        UsageCase{"MoveWithoutTarget", {"move", "3", "--speed", "100"}, "--abs POS or --inc DIST"},
        UsageCase{"MoveWithBothTargets", {"move", "3", "--abs", "1", "--inc", "1", "--speed", "100"}, "excludes"},
        UsageCase{"JogWithoutDirection", {"jog", "3", "up", "--speed", "100"}, "neither cw nor ccw"},
        UsageCase{"ServoWithoutOnOff", {"servo", "3", "1"}, "neither on nor off"},
        UsageCase{"RawCommandAbove255", {"raw", "3", "100"}, "command '100'"},
        UsageCase{"RawByteNotHex", {"raw", "3", "10", "05", "g1"}, "byte 'g1'"},
        UsageCase{"RawZeroWait", {"raw", "3", "10", "--wait", "0"}, "wait '0'"},
        UsageCase{"CrcNegativeByte", {"crc", "31", "-1"}, "byte '-1'"},
        UsageCase{"UnknownBaudRate", {"--baud", "1234", "scan"}, "baud rate 1234"},
        UsageCase{"ParamWithoutSubcommand", {"param"}, "subcommand is required"},
        UsageCase{"UnknownCommand", {"frob"}, "frob"},
        UsageCase{"NoCommand", {}, "no command given"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// With no --port at all, each of these commands is refused with exit 2, and the message names the
// missing option.
TEST(Cli, CommandsThatTalkToDrivesNeedAPort) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"scan"}, {"param", "get", "3", "5"}, {"raw", "3", "12"}}) {
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2) << args[0];
    EXPECT_NE(r.err.find("--port"), std::string::npos) << r.err;
  }
}

// A pseudo-terminal slave that nothing answers on, for the ports that exist but will not open.
class SlaveTty {
 public:
  // When any of the three calls fails, m_path stays empty; the test asserts on that before it uses
  // the path.
  SlaveTty() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
      m_path = ptsname(m_master);
  }
  // Only the master descriptor is owned. The slave path was copied out of ptsname's buffer, so
  // nothing else needs releasing.
  ~SlaveTty() {
    if (m_master >= 0) close(m_master);
  }
  const std::string& Path() const { return m_path; }

 private:
  int m_master = -1;
  std::string m_path;
};

// Reads at most 63 bytes from /proc/self/comm and drops the trailing newline. If the open or the
// read fails, the result is an empty string.
std::string OwnProcessName() {
  char name[64] = {};
  const int fd = open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
  const ssize_t n = fd >= 0 ? read(fd, name, sizeof name - 1) : 0;
  if (fd >= 0) close(fd);
  std::string text(name, n > 0 ? static_cast<std::size_t>(n) : 0);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Every way a port fails to open keeps the first line and exit 4, and the second line says why
// in words the user can act on.
TEST(Cli, PortThatDoesNotOpenSaysWhyAndExitsFour) {
  // The cases run in order and share state: the in-use case fills holder, and the permission case
  // empties it again.
  struct Case {
    const char* name;
    // Prepares the port; returns the command line (empty: skipped) and the expected reason.
    std::function<std::pair<std::vector<std::string>, std::string>()> setUp;
  };
  SlaveTty tty;
  ASSERT_FALSE(tty.Path().empty());
  // mkstemp rewrites the Xs in place, so regular holds the real file name afterwards. The
  // descriptor is closed at once, and the file is unlinked at the end of the test.
  char regular[] = "/tmp/velmora-not-a-port-XXXXXX";
  const int regularFd = mkstemp(regular);
  ASSERT_GE(regularFd, 0);
  close(regularFd);
  std::unique_ptr<PosixSerialPort> holder;

  const Case cases[] = {
      {"missing path",
       [] {
         return std::pair{std::vector<std::string>{"--port", "/dev/velmora-no-such-port", "scan"},
                          std::string("/dev/velmora-no-such-port: no such device")};
       }},
      {"not a serial device",
       [&] {
         return std::pair{std::vector<std::string>{"--port", regular, "scan"},
                          std::string(regular) + ": not a serial device"};
       }},
      {"in use, with the holder from the lock table",
       [&] {
         // This test process opens the slave itself, so it is the program named in the lock table.
         // That is why the expected text uses this process's own name and pid.
         holder = PosixSerialPort::Open(tty.Path(), 115200);
         EXPECT_TRUE(holder);
         return std::pair{std::vector<std::string>{"--port", tty.Path(), "info", "3"},
                          tty.Path() + ": in use by another program (" + OwnProcessName() +
                              ", pid " + std::to_string(getpid()) + ")"};
       }},
      {"permission denied, with the group that gives access",
       [&]() -> std::pair<std::vector<std::string>, std::string> {
         // The holder is released first, so that the open in this case fails on permissions rather
         // than on the lock.
         holder.reset();
         // Root opens anything: the check needs another user, which only root can become.
         if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) return {};
         const group* dialout = getgrnam("dialout");
         const passwd* nobody = getpwuid(65534);
         if (dialout == nullptr || nobody == nullptr) return {};
         const std::string user = nobody->pw_name;
         // With owner root, group dialout and mode 0660, a user with no supplementary groups gets
         // no access. The error should then name dialout.
         EXPECT_EQ(chown(tty.Path().c_str(), 0, dialout->gr_gid), 0);
         EXPECT_EQ(chmod(tty.Path().c_str(), 0660), 0);
         // setpriv switches to uid and gid 65534 and clears all groups, then runs the tool. This
         // is how the open gets refused.
         return {{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  CliPath(), "--port", tty.Path(), "scan"},
                 tty.Path() + ": permission denied; it belongs to group dialout: add this user "
                              "to that group (sudo usermod -aG dialout " + user +
                     ") and log in again"};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // setUp is called inside the scoped trace, so any EXPECT inside a case is reported under that
    // case's name.
    const auto [args, reason] = c.setUp();
    if (args.empty()) {
      std::printf("[ SKIPPED  ] %s: needs root and setpriv to run as another user\n", c.name);
      continue;
    }
    // In the permission case the started program is setpriv and the tool is only its argument, so
    // it has to go through RunProgram and not RunCli.
    const CliResult r = args[0] == "/usr/bin/setpriv"
                            ? RunProgram(args[0], {args.begin() + 1, args.end()})
                            : RunCli(args);
    EXPECT_EQ(r.exitCode, 4) << r.err;
    // The whole of stderr is compared: the fixed first line, then the reason, each ending in a
    // newline.
    EXPECT_EQ(r.err, "포트 초기화 실패\n" + reason + "\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  unlink(regular);
}

TEST(Cli, PayloadThatCannotFitAFrameIsRefused) {
  // 200 bytes of 0xBB double on the wire and cannot fit the 256-byte frame.
  std::vector<std::string> args = {"--port", "/dev/velmora-no-such-port", "raw", "3", "20"};
  // The port does not exist, so exit 2 shows that the size check comes before any open.
  args.insert(args.end(), 200, "bb");
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("does not fit"), std::string::npos) << r.err;
}

TEST(Cli, CrcPrintsLowByteThenHigh) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // "31" and "0x31" give the same output, so bytes are read as hex. The bytes are the ASCII digits
  // 1 through 9, whose CRC-16/MODBUS is 0x4B37.
  for (const Case& c : {Case{{"crc", "31", "32", "33", "34", "35", "36", "37", "38", "39"}, "37 4b\n"},
                        Case{{"crc", "0x31", "32", "33", "34", "35", "36", "37", "38", "39"}, "37 4b\n"},
                        Case{{"crc"}, "ff ff\n"},
                        Case{{"crc", "1"}, "7e 80\n"}}) {
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// A pseudo-terminal whose master side never answers: the link device is silent.
class SilentLink : public ::testing::Test {
 protected:
  // The master is opened and held for the whole test, so the slave exists and opens, but no byte
  // ever comes back.
  void SetUp() override {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(m_master, 0);
    ASSERT_EQ(grantpt(m_master), 0);
    ASSERT_EQ(unlockpt(m_master), 0);
    m_slave = ptsname(m_master);
  }
  void TearDown() override {
    if (m_master >= 0) close(m_master);
  }
  int m_master = -1;
  std::string m_slave;
};

// The tool must wait out its time-out and then exit 1, with the drive error text on stderr and
// nothing on stdout.
TEST_F(SilentLink, NoReplyExitsOneWithTheDriveErrorText) {
  const CliResult r = RunCli({"--port", m_slave, "param", "get", "3", "5"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
  // ShowDriveError(LastError, ReplyId): no frame has arrived in this run, so ReplyId is 0 and
  // the text is the message alone.
  EXPECT_EQ(r.err,
            "error 160: 통신 에러입니다.\n  해당 드라이버의 전원이 꺼졌거나 통신케이블이 빠졌습니다.\n");
}

}  // namespace
}  // namespace velmora::testing
