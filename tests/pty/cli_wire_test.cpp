// velmora-cli against a drive emulator of its own: a thread on the master side of a
// pseudo-terminal records the exact bytes the tool sends and answers with scripted frames.
// The emulator frames, stuffs and checks CRCs with code of its own (bitwise CRC, its own frame
// parser), so a fault shared by the tool's encoder and decoder cannot hide here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <sys/inotify.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/FileBytes.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// CRC-16/MODBUS, bit by bit.
std::uint16_t RefCrc(const Bytes& bytes) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

Bytes RefFrame(std::uint8_t id, std::uint8_t command, const Bytes& payload) {
  Bytes covered = {id, command};
  auto put = [&covered](std::uint8_t b) {
    covered.push_back(b);
    if (b == 0xBB) covered.push_back(0xBB);
  };
  put(static_cast<std::uint8_t>(payload.size()));
  for (std::uint8_t b : payload) put(b);
  const std::uint16_t crc = RefCrc(covered);
  Bytes frame = {0xBB, 0xCC};
  frame.insert(frame.end(), covered.begin(), covered.end());
  frame.insert(frame.end(), {static_cast<std::uint8_t>(crc & 0xFF),
                             static_cast<std::uint8_t>(crc >> 8), 0xBB, 0xEE});
  return frame;
}

// A reply with a CRC that does not match.
Bytes Spoiled(Bytes frame) {
  frame[frame.size() - 4] ^= 0x21;
  return frame;
}

Bytes Hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  unsigned v = 0;
  while (in >> std::hex >> v) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

std::string Show(const Bytes& bytes) {
  std::string s;
  char hex[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(hex, sizeof hex, "%02X ", b);
    s += hex;
  }
  return s;
}

struct Request {
  Bytes raw;  // the frame exactly as it arrived
  std::chrono::steady_clock::time_point at;  // when its last byte was read
  std::uint8_t id = 0;
  std::uint8_t command = 0;
  Bytes payload;  // unstuffed
  bool crcGood = false;
};

// What the drive side answers to the n-th request (from 0); empty = silence.
using Answer = std::function<Bytes(const Request&, int n)>;

class Emulator {
 public:
  Emulator() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
    m_path = ::ptsname(m_master);
    // Holding the slave open keeps the master from reporting hang-up between two runs.
    m_slaveHold = ::open(m_path.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    if (::tcgetattr(m_master, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(m_master, TCSANOW, &tio);
    }
    if (::pipe(m_stop) != 0) return;
    m_thread = std::thread([this] { Run(); });
  }
  ~Emulator() {
    if (m_stop[1] >= 0) [[maybe_unused]] ssize_t n = ::write(m_stop[1], "x", 1);
    if (m_thread.joinable()) m_thread.join();
    for (int fd : {m_master, m_slaveHold, m_stop[0], m_stop[1]})
      if (fd >= 0) ::close(fd);
  }

  const std::string& Path() const { return m_path; }
  void OnRequest(Answer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = std::move(answer);
    m_count = 0;
    m_requests.clear();
  }
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }

 private:
  // Takes one whole frame from the front of m_pending when it is there. Bytes before a start
  // pair are dropped.
  bool TakeFrame(Request& out) {
    Bytes& b = m_pending;
    while (b.size() >= 2 && !(b[0] == 0xBB && b[1] == 0xCC)) b.erase(b.begin());
    std::size_t i = 2;
    auto need = [&](std::size_t n) { return i + n <= b.size(); };
    if (!need(3)) return false;
    out = Request{};
    out.id = b[i++];
    out.command = b[i++];
    auto take = [&](std::uint8_t& value) {
      if (!need(1)) return false;
      value = b[i++];
      if (value == 0xBB) {
        if (!need(1)) return false;
        ++i;  // the doubled byte
      }
      return true;
    };
    std::uint8_t length = 0;
    if (!take(length)) return false;
    for (int k = 0; k < length; ++k) {
      std::uint8_t v = 0;
      if (!take(v)) return false;
      out.payload.push_back(v);
    }
    if (!need(4)) return false;
    const std::uint16_t crc = static_cast<std::uint16_t>(b[i] | b[i + 1] << 8);
    out.crcGood = crc == RefCrc(Bytes(b.begin() + 2, b.begin() + static_cast<long>(i))) &&
                  b[i + 2] == 0xBB && b[i + 3] == 0xEE;
    i += 4;
    out.raw.assign(b.begin(), b.begin() + static_cast<long>(i));
    b.erase(b.begin(), b.begin() + static_cast<long>(i));
    return true;
  }

  void Run() {
    std::uint8_t buf[1024];
    for (;;) {
      pollfd p[2] = {{m_master, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 || p[1].revents) return;
      const ssize_t n = ::read(m_master, buf, sizeof buf);
      if (n <= 0) continue;
      const auto at = std::chrono::steady_clock::now();
      m_pending.insert(m_pending.end(), buf, buf + n);
      Request request;
      while (TakeFrame(request)) {
        request.at = at;
        Bytes reply;
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_requests.push_back(request);
          if (m_answer) reply = m_answer(request, m_count++);
        }
        if (!reply.empty()) [[maybe_unused]] ssize_t w = ::write(m_master, reply.data(), reply.size());
      }
    }
  }

  int m_master = -1;
  int m_slaveHold = -1;
  int m_stop[2] = {-1, -1};
  std::string m_path;
  std::thread m_thread;
  std::mutex m_mutex;
  Answer m_answer;
  int m_count = 0;
  std::vector<Request> m_requests;
  Bytes m_pending;
};

// A reply to `r` with status 0 and the given bytes after it.
Bytes Accept(const Request& r, const Bytes& data = {}) {
  Bytes payload = {0};
  payload.insert(payload.end(), data.begin(), data.end());
  return RefFrame(r.id, r.command, payload);
}

class CliWire : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_drive.Path().empty()); }
  CliResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", m_drive.Path()});
    return RunCli(args);
  }
  Emulator m_drive;
};

struct WireCase {
  std::vector<std::string> args;
  Bytes frame;        // the one frame the tool must send
  Bytes replyData;    // reply bytes after the status byte
  std::string out;    // expected stdout, or "*" for not checked
};

TEST_F(CliWire, EachCommandSendsItsExactFrame) {
  const std::vector<WireCase> cases = {
      // The worked frames: an empty payload, and 0xBB doubled in the payload only.
      {{"info", "1"}, Hex("BB CC 01 12 00 2C A0 BB EE"), {1, 2, 0, 5, 10}, "1\tV_DRIVE-C\tVer2.0.5\t60A-4A\n"},
      {{"param", "set", "2", "5", "443"}, Hex("BB CC 02 20 05 05 BB BB 01 00 00 D5 E2 BB EE"), {}, ""},
      {{"raw", "1", "10", "bb"}, Hex("BB CC 01 10 01 BB BB 7E 43 BB EE"), {0xBB, 1, 0, 0}, "bb 01 00 00\n"},
      {{"param", "set", "1", "5", "443"}, RefFrame(1, 0x20, {5, 0xBB, 1, 0, 0}), {}, ""},
      {{"param", "set", "3", "12", "-1"}, RefFrame(3, 0x20, {12, 0xFF, 0xFF, 0xFF, 0xFF}), {}, ""},
      // A value carrying 0xBB in the reply is unstuffed before it is printed.
      {{"param", "get", "3", "5"}, RefFrame(3, 0x10, {5}), {0xBB, 1, 0, 0}, "443\n"},
      {{"param", "get", "3", "187"}, RefFrame(3, 0x10, {0xBB}), {0xFF, 0xFF, 0xFF, 0xFF}, "-1\n"},
      {{"param", "save", "4"}, RefFrame(4, 0x04, {}), {}, ""},
      {{"status", "2"}, RefFrame(2, 0x19, {0xFF}), Bytes(31, 0), "*"},
      {{"servo", "5", "on"}, RefFrame(5, 0x41, {1}), {}, ""},
      {{"servo", "5", "off"}, RefFrame(5, 0x41, {0}), {}, ""},
      {{"alarm-reset", "6"}, RefFrame(6, 0x03, {}), {}, ""},
      {{"clear-pos", "7"}, RefFrame(7, 0x40, {}), {}, ""},
      {{"stop", "8"}, RefFrame(8, 0x42, {}), {}, ""},
      {{"stop", "8", "--quick"}, RefFrame(8, 0x43, {}), {}, ""},
      {{"origin", "9"}, RefFrame(9, 0x30, {}), {}, ""},
      {{"move", "1", "--abs", "-1000", "--speed", "5000"},
       RefFrame(1, 0x31, Hex("18 FC FF FF 88 13 00 00 01")), {}, ""},
      {{"move", "1", "--inc", "187", "--speed", "48059"},
       RefFrame(1, 0x32, Hex("BB 00 00 00 BB BB 00 00")), {}, ""},
      {{"jog", "2", "cw", "--speed", "30000"}, RefFrame(2, 0x33, Hex("01 30 75 00 00")), {}, ""},
      {{"jog", "2", "ccw", "--speed", "30000"}, RefFrame(2, 0x33, Hex("00 30 75 00 00")), {}, ""},
      // The link device itself, and a payload that is all start bytes.
      {{"raw", "0", "54"}, RefFrame(0, 0x54, {}), {1, 0}, "01 00\n"},
      {{"raw", "99", "bb", "bb", "bb"}, RefFrame(99, 0xBB, {0xBB, 0xBB}), {}, "\n"},
  };
  for (const WireCase& c : cases) {
    const std::string name = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    const Bytes data = c.replyData;
    m_drive.OnRequest([data](const Request& r, int) { return Accept(r, data); });
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    if (c.out != "*") {
      EXPECT_EQ(r.out, c.out) << name;
    }
    const std::vector<Request> got = m_drive.Requests();
    ASSERT_EQ(got.size(), 1u) << name;
    EXPECT_EQ(Show(got[0].raw), Show(c.frame)) << name;
    EXPECT_TRUE(got[0].crcGood) << name;
  }
}

// When the slave side of the pseudo-terminal is next opened, as the kernel reports it.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : m_fd(::inotify_init1(IN_CLOEXEC)) {
    if (m_fd >= 0 && ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN) >= 0)
      m_thread = std::thread([this] {
        alignas(inotify_event) char event[sizeof(inotify_event) + 256];
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 30000) == 1 && ::read(m_fd, event, sizeof event) > 0)
          m_at = std::chrono::steady_clock::now();
      });
  }
  ~OpenWatch() {
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
  }
  // Waits for the watcher; the time of the first open (epoch when there was none).
  std::chrono::steady_clock::time_point OpenedAt() {
    if (m_thread.joinable()) m_thread.join();
    return m_at;
  }

 private:
  int m_fd;
  std::thread m_thread;
  std::chrono::steady_clock::time_point m_at{};
};

// A command passes the windows' settling ticks at once: its first request follows the port's
// open within a few milliseconds, where 20 ticks of the window's 1 ms timer would hold it back
// 20 ms or more (the window's sweep still settles: ParamsSweep.ReadSettlesThenReadsAll32). The
// best of three runs is judged, so that one run stalled by a busy machine cannot fail it.
TEST_F(CliWire, SweepsSendTheFirstRequestRightAfterThePortOpens) {
  const std::vector<std::vector<std::string>> commands = {{"param", "dump", "1"},
                                                          {"motor", "dump", "1"}};
  for (const auto& command : commands) {
    auto best = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
      OpenWatch watch(m_drive.Path());
      // Both read parameters: every value 0.
      m_drive.OnRequest([](const Request& r, int) { return Accept(r, Bytes(4, 0)); });
      const CliResult r = Run(command);
      ASSERT_EQ(r.exitCode, 0) << command[0] << ": " << r.err;
      const auto opened = watch.OpenedAt();
      const auto requests = m_drive.Requests();
      ASSERT_FALSE(requests.empty());
      ASSERT_NE(opened, std::chrono::steady_clock::time_point{}) << "no open seen";
      best = std::min(best, requests.front().at - opened);
    }
    EXPECT_LT(best, std::chrono::milliseconds(10))
        << command[0] << " " << command[1] << ": "
        << std::chrono::duration<double, std::milli>(best).count() << " ms";
  }
}

TEST_F(CliWire, StatusPrintsTheReplyFields) {
  // first, second, status word (bits 0, 18, 19), positions, velocity, item 0xFFFF, alarm 3.
  Bytes data = Hex("00 00 00 00 00 00 00 00 01 00 0C 00 18 FC FF FF 10 27 00 00 FE FF FF FF "
                   "30 75 00 00 FF FF 03");
  m_drive.OnRequest([data](const Request& r, int) { return Accept(r, data); });
  const CliResult r = Run({"status", "4"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "status word: 0x000c0001\n"
            "command position: -1000\n"
            "actual position: 10000\n"
            "position error: -2\n"
            "actual velocity: 30000\n"
            "table item: 65535\n"
            "alarm code: 3\n"
            "lamps: Error, Inposition, Servo On\n");
}

// One resend after a bad CRC, never after a time-out.
TEST_F(CliWire, ResendsOnceAfterABadCrcAndNeverAfterSilence) {
  struct Case {
    const char* what;
    std::vector<bool> replies;  // per attempt: true = good, false = bad CRC; past the end: silence
    std::size_t frames;
    int exitCode;
    std::string err;
  };
  const std::string noReply =
      "error 160: 통신 에러입니다.\n  해당 드라이버의 전원이 꺼졌거나 통신케이블이 빠졌습니다.\n";
  for (const Case& c : {Case{"bad then good", {false, true}, 2, 0, ""},
                        Case{"bad twice", {false, false}, 2, 3, "CRC에러\n"},
                        Case{"silence", {}, 1, 1, noReply},
                        Case{"bad then silence", {false}, 2, 1, "*"}}) {
    const std::vector<bool> replies = c.replies;
    m_drive.OnRequest([replies](const Request& r, int n) {
      if (n >= static_cast<int>(replies.size())) return Bytes{};
      const Bytes good = Accept(r, {0x2A, 0, 0, 0});
      return replies[static_cast<std::size_t>(n)] ? good : Spoiled(good);
    });
    const CliResult r = Run({"param", "get", "3", "5"});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.exitCode == 0 ? "42\n" : "") << c.what;
    if (c.err != "*") {
      EXPECT_EQ(r.err, c.err) << c.what;
    }
    const std::vector<Request> got = m_drive.Requests();
    ASSERT_EQ(got.size(), c.frames) << c.what;
    for (const Request& q : got) EXPECT_EQ(Show(q.raw), Show(got[0].raw)) << c.what;
  }
}

// The link device answers every ID; `present` maps an ID to (type, motor), the rest are type 0.
Answer Bus(std::vector<std::pair<int, std::pair<int, int>>> present) {
  return [present](const Request& r, int) {
    Bytes data = {0, 0, 0, 0, 0};
    for (const auto& [id, what] : present)
      if (id == r.id)
        data = {static_cast<std::uint8_t>(what.first), 2, 0, 5,
                static_cast<std::uint8_t>(what.second)};
    return Accept(r, data);
  };
}

TEST_F(CliWire, ScanReportsExactlyTheDrivesPresent) {
  // Type 2 shows as its number; motor 19 and a code past the name table show no name.
  m_drive.OnRequest(Bus({{3, {1, 7}}, {7, {2, 19}}, {42, {1, 200}}}));
  const CliResult r = Run({"scan"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "3\tV_DRIVE-C\tVer2.0.5\t60A\n7\t2\tVer2.0.5\t\n42\tV_DRIVE-C\tVer2.0.5\t\n");
  EXPECT_EQ(r.err, "3개의 드라이버가 연결되었습니다. ![3]\n");
  const std::vector<Request> got = m_drive.Requests();
  ASSERT_EQ(got.size(), 99u);
  for (int id = 1; id <= 99; ++id) {
    EXPECT_EQ(Show(got[static_cast<std::size_t>(id - 1)].raw),
              Show(RefFrame(static_cast<std::uint8_t>(id), 0x12, {})));
  }
}

TEST_F(CliWire, ScanWithoutDrivesExitsOne) {
  m_drive.OnRequest(Bus({}));
  const CliResult r = Run({"scan"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error 162: 연결된 드라이버가 없습니다.\n");
  EXPECT_EQ(m_drive.Requests().size(), 99u);
}

// Probes that fail (two bad replies each, so every failed probe is two frames) at the listed
// IDs, once each; every other probe answers.
Answer FailingProbes(std::vector<int> ids, int driveAt) {
  auto state = std::make_shared<std::vector<int>>();  // frames seen per ID
  state->assign(100, 0);
  return [ids, driveAt, state](const Request& r, int) {
    const int seen = (*state)[r.id]++;
    Bytes data = {0, 0, 0, 0, 0};
    if (r.id == driveAt) data = {1, 2, 0, 5, 7};
    const Bytes good = Accept(r, data);
    const bool failing = std::find(ids.begin(), ids.end(), r.id) != ids.end();
    return failing && seen < 2 ? Spoiled(good) : good;
  };
}

std::vector<int> Ids(const std::vector<Request>& requests) {
  std::vector<int> ids;
  for (const Request& q : requests) ids.push_back(q.id);
  return ids;
}

TEST_F(CliWire, ScanRepeatsAFailedProbeAndEndsOnTheSixth) {
  // Five failed probes spread over IDs: the scan still completes.
  m_drive.OnRequest(FailingProbes({2, 4, 6, 8, 10}, 5));
  CliResult r = Run({"scan"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "5\tV_DRIVE-C\tVer2.0.5\t60A\n");
  std::vector<int> ids = Ids(m_drive.Requests());
  ASSERT_EQ(ids.size(), 99u + 5 * 2);
  // ID 2 is probed three times in a row (bad, resend bad, the repeated probe).
  EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 5), (std::vector<int>{1, 2, 2, 2, 3}));

  // The sixth failed probe ends the scan on a CRC failure: exit 3, nothing on stdout.
  m_drive.OnRequest(FailingProbes({2, 4, 6, 8, 10, 12}, 5));
  r = Run({"scan"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "CRC에러\n");
  ids = Ids(m_drive.Requests());
  ASSERT_EQ(ids.size(), 11u + 6 * 2);
  EXPECT_EQ(ids.back(), 12);
}

TEST_F(CliWire, SilentLinkEndsTheScanAfterSixProbesOfTheFirstId) {
  // Six time-outs of 1 s: the one slow case, kept because silence takes no resend.
  m_drive.OnRequest([](const Request&, int) { return Bytes{}; });
  const CliResult r = Run({"scan"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error 161: QUBIX 통신 에러입니다.\n  QUBIX의 전원이나 연결상태를 확인하세요.\n");
  EXPECT_EQ(Ids(m_drive.Requests()), std::vector<int>(6, 1));
}


// The table commands: dump reads the map and then exactly the present items; load writes the
// valid items and the ones the drive had that the file leaves without a command, byte for byte.
TEST_F(CliWire, TableDumpAndLoadSendExactFramesInOrder) {
  // Items 0 and 187 present; their bytes carry start bytes to be stuffed both ways.
  const auto itemBytes = [](int item) {
    Bytes b(64);
    for (int k = 0; k < 64; ++k) b[k] = static_cast<std::uint8_t>(item + 5 * k);
    b[16] = 1;  // CMD 1
    b[17] = 0;
    b[12] = b[14] = 0xBB;  // ACCEL, DECEL non-zero
    b[58] = 0xBB;  // a trailing byte the file does not carry
    return b;
  };
  const auto drive = [&itemBytes](const std::vector<int>& present) {
    return [present, &itemBytes](const Request& r, int) {
      if (r.command == 28) {
        Bytes map(32, 0);
        for (int i : present) map[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        return Accept(r, map);
      }
      if (r.command == 19) return Accept(r, itemBytes(r.payload[0] | r.payload[1] << 8));
      return Accept(r);
    };
  };
  char dir[] = "/tmp/velmora-wire-table-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/t.cmt";

  m_drive.OnRequest(drive({0, 187}));
  const CliResult dump = Run({"table", "dump", "5", file});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  std::vector<Request> got = m_drive.Requests();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(Show(got[0].raw), Show(RefFrame(5, 28, {})));
  EXPECT_EQ(Show(got[1].raw), Show(RefFrame(5, 19, {0, 0})));
  EXPECT_EQ(Show(got[2].raw), Show(RefFrame(5, 19, {0xBB, 0})));

  // The same drive plus item 3, which the file has without a command.
  m_drive.OnRequest(drive({0, 3, 187}));
  const CliResult load = Run({"table", "load", "5", file});
  ASSERT_EQ(load.exitCode, 0) << load.err;
  got = m_drive.Requests();
  ASSERT_EQ(got.size(), 1u + 3 + 3);
  Bytes deleted = itemBytes(3);
  std::fill(deleted.begin(), deleted.begin() + 58, 0);
  deleted[16] = deleted[17] = 0xFF;
  const struct {
    int item;
    Bytes bytes;
  } writes[] = {{0, itemBytes(0)}, {3, deleted}, {187, itemBytes(187)}};
  for (int w = 0; w < 3; ++w) {
    Bytes payload = {static_cast<std::uint8_t>(writes[w].item), 0};
    payload.insert(payload.end(), writes[w].bytes.begin(), writes[w].bytes.end());
    EXPECT_EQ(Show(got[4 + w].raw), Show(RefFrame(5, 34, payload))) << writes[w].item;
  }
  std::remove(file.c_str());
  ::rmdir(dir);
}

// The io commands.

// What the emulated drive holds per terminal 0 ... 25: function (16 bits on the link) and level.
struct Terminal {
  int function;
  int level;
};
std::vector<Terminal> WiredDrive() {
  std::vector<Terminal> t(26, Terminal{0, 0});
  t[0] = {1, 0};
  t[3] = {0x0113, 1};  // only the low byte (19) is the tool's
  t[10] = {22, 1};     // past the rows: read, kept and sent back as it was
  t[12] = {1, 1};
  t[13] = {2, 1};
  t[14] = {3, 0};
  t[16] = {15, 1};
  t[23] = {32, 0};
  t[25] = {9, 1};
  return t;
}

Answer IoDrive(std::vector<Terminal> terminals) {
  return [terminals](const Request& r, int) {
    if (r.command == 0x11 && r.payload.size() == 1 && r.payload[0] < terminals.size()) {
      const Terminal& t = terminals[r.payload[0]];
      return Accept(r, {static_cast<std::uint8_t>(t.function & 0xFF),
                        static_cast<std::uint8_t>(t.function >> 8),
                        static_cast<std::uint8_t>(t.level)});
    }
    return Accept(r);
  };
}

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "velmora_wire_" + std::to_string(::getpid()) + "_" + name;
}

TEST_F(CliWire, IoDumpReadsEveryTerminalAndWritesTheFileByteForByte) {
  const std::vector<Terminal> wired = WiredDrive();
  m_drive.OnRequest(IoDrive(wired));
  const std::string chosen = TempPath("dump");
  std::remove((chosen + ".cid").c_str());
  const CliResult r = Run({"io", "dump", "2", chosen});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, chosen + ".cid\n");
  const std::vector<Request> got = m_drive.Requests();
  ASSERT_EQ(got.size(), 26u);
  for (std::uint8_t t = 0; t < 26; ++t) EXPECT_EQ(Show(got[t].raw), Show(RefFrame(2, 0x11, {t})));

  std::string expected = "#INPUT SETTING\r\n#I:NO:LogicNo:Level[L:0,H:1]\r\n";
  for (int n = 0; n < 12; ++n)
    expected += "I:" + std::to_string(n) + ":" + std::to_string(wired[12 + n].function & 0xFF) +
                ":" + std::to_string(wired[12 + n].level) + "\r\n";
  expected += "#OUTPUT SETTING\r\n#O:NO:LogicNo:Level[L:0,H:1]\r\n";
  for (int n = 0; n < 10; ++n)
    expected += "O:" + std::to_string(n) + ":" + std::to_string(wired[n].function & 0xFF) + ":" +
                std::to_string(wired[n].level) + "\r\n";
  EXPECT_EQ(Slurp(chosen + ".cid"), expected);
  EXPECT_NE(expected.find("O:3:19:1\r\n"), std::string::npos);

  // A dump that cannot be written leaves the file that was there.
  const CliResult failed = Run({"io", "dump", "2", chosen + ".cid/x"});
  EXPECT_EQ(failed.exitCode, 5);
  EXPECT_EQ(Slurp(chosen + ".cid"), expected);
  std::remove((chosen + ".cid").c_str());
}

TEST_F(CliWire, IoLoadReadsThenSendsTerminals0To23InOrderThenSaves) {
  const std::vector<Terminal> wired = WiredDrive();
  m_drive.OnRequest(IoDrive(wired));
  const std::string path = TempPath("load.cid");
  {
    std::ofstream out(path, std::ios::binary);
    out << "#INPUT SETTING\r\nI:0:1:0\r\nI:1:2:0\r\nI:2:3:1\r\nI:3:27:1\r\n"
           "#OUTPUT SETTING\r\nO:0:1:1\r\nO:1:23:0\r\n";
  }
  const CliResult r = Run({"io", "load", "2", path, "--save"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<Request> got = m_drive.Requests();
  ASSERT_EQ(got.size(), 26u + 24u + 1u);
  for (std::uint8_t t = 0; t < 26; ++t) EXPECT_EQ(Show(got[t].raw), Show(RefFrame(2, 0x11, {t})));
  // The file's rows, and what the drive had for the rest (low byte).
  std::vector<Terminal> sent(wired.begin(), wired.begin() + 24);
  sent[0] = {1, 1};
  sent[1] = {23, 0};
  sent[12] = {1, 0};
  sent[13] = {2, 0};
  sent[14] = {3, 1};
  sent[15] = {27, 1};
  sent[3].function &= 0xFF;
  for (std::uint8_t t = 0; t < 24; ++t) {
    const Bytes payload = {t, static_cast<std::uint8_t>(sent[t].function), 0,
                           static_cast<std::uint8_t>(sent[t].level)};
    EXPECT_EQ(Show(got[26 + t].raw), Show(RefFrame(2, 0x21, payload))) << int(t);
  }
  EXPECT_EQ(Show(got.back().raw), Show(RefFrame(2, 0x04, {})));
  std::remove(path.c_str());
}

TEST_F(CliWire, IoSetAndOutSendTheirFrameAndRefuseBadInputWithoutSending) {
  m_drive.OnRequest([](const Request& r, int) { return Accept(r); });
  const std::vector<WireCase> cases = {
      {{"io", "set", "4", "13", "2", "H"}, RefFrame(4, 0x21, {13, 2, 0, 1}), {}, ""},
      {{"io", "set", "4", "0", "23", "0"}, RefFrame(4, 0x21, {0, 23, 0, 0}), {}, ""},
      {{"io", "set", "4", "23", "32", "l"}, RefFrame(4, 0x21, {23, 32, 0, 0}), {}, ""},
      {{"io", "out", "4", "3", "on"}, RefFrame(4, 0x1B, {18, 1}), {}, ""},
      {{"io", "out", "4", "8", "off"}, RefFrame(4, 0x1B, {23, 0}), {}, ""},
      {{"io", "out", "4", "0", "on"}, RefFrame(4, 0x1B, {15, 1}), {}, ""},
  };
  for (const WireCase& c : cases) {
    m_drive.OnRequest([](const Request& r, int) { return Accept(r); });
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args[1] << ": " << r.err;
    const std::vector<Request> got = m_drive.Requests();
    ASSERT_EQ(got.size(), 1u) << c.args[1];
    EXPECT_EQ(Show(got[0].raw), Show(c.frame)) << c.args[1] << " " << c.args[3];
  }

  const std::string damaged = TempPath("bad.cid");
  {
    std::ofstream out(damaged, std::ios::binary);
    out << "I:0:1:1\r\nO:0:1:0\r\nO:12:0:0\r\n";
  }
  const std::vector<std::vector<std::string>> refused = {
      {"io", "load", "4", damaged}, {"io", "set", "4", "12", "33", "H"},
      {"io", "set", "4", "5", "24", "H"}, {"io", "set", "4", "5", "3", "X"},
      {"io", "out", "4", "9", "on"}, {"io", "set", "100", "5", "3", "1"}};
  for (const auto& args : refused) {
    m_drive.OnRequest([](const Request& r, int) { return Accept(r); });
    const CliResult r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << args[1] << " " << args[3];
    EXPECT_TRUE(m_drive.Requests().empty()) << args[1] << " " << args[3];
  }
  EXPECT_EQ(Run({"io", "load", "4", damaged}).err, "파일이 손상되어 열수 없습니다.OUT-N[12]\n");
  std::remove(damaged.c_str());
}

TEST_F(CliWire, IoCommandsMapSilenceAndBadCrcsToTheirExitCodes) {
  m_drive.OnRequest([](const Request& r, int) { return Spoiled(Accept(r)); });
  CliResult r = Run({"io", "set", "4", "13", "2", "1"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "CRC에러\n");
  EXPECT_EQ(m_drive.Requests().size(), 2u) << "one resend";

  m_drive.OnRequest([](const Request&, int) { return Bytes{}; });
  r = Run({"io", "out", "4", "1", "on"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("error 160: 통신 에러입니다.", 0), 0u) << r.err;
}

// A boot loader of the emulator's own: it keeps the words of each block and answers the
// checksum over them, so the frames are judged without any of the tool's code.
Answer BootLoader(bool linkDevice, std::shared_ptr<std::vector<std::uint32_t>> flash) {
  return [linkDevice, flash](const Request& r, int) {
    const std::uint8_t base = linkDevice ? 0x50 : 0x60;
    auto word = [&r](std::size_t at) {
      return static_cast<std::uint32_t>(r.payload[at] | r.payload[at + 1] << 8 |
                                        r.payload[at + 2] << 16 |
                                        static_cast<std::uint32_t>(r.payload[at + 3]) << 24);
    };
    if (r.command == base + 4) return Accept(r, {1, 0});
    if (r.command == base + 1) {
      flash->clear();
      return Accept(r);
    }
    if (r.command == base + 2) {
      const std::size_t first = linkDevice ? 5 : 1;
      for (std::size_t i = 0; i < r.payload[first - 1]; ++i) flash->push_back(word(first + 4 * i));
      return Accept(r);
    }
    // Words never written read as erased flash.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < word(0) && i < (1u << 20); ++i)
      sum += i < flash->size() ? (*flash)[i] : 0xFFFFFFFFu;
    return Accept(r, {static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8),
                      static_cast<std::uint8_t>(sum >> 16), static_cast<std::uint8_t>(sum >> 24)});
  };
}

TEST_F(CliWire, FirmwareDownloadsSendTheirExactFrames) {
  // 25 words of which some carry start bytes, plus three bytes that are no part of the image.
  Bytes file(103);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(0xB0 + i % 16);
  const std::string path = ::testing::TempDir() + "velmora_wire_fw.bin";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 4 <= file.size(); i += 4)
    sum += static_cast<std::uint32_t>(file[i] | file[i + 1] << 8 | file[i + 2] << 16 |
                                      static_cast<std::uint32_t>(file[i + 3]) << 24);
  const Bytes sumBytes = {static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8),
                          static_cast<std::uint8_t>(sum >> 16), static_cast<std::uint8_t>(sum >> 24)};

  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "link device" : "drive 7");
    auto flash = std::make_shared<std::vector<std::uint32_t>>();
    m_drive.OnRequest(BootLoader(link, flash));
    const CliResult r = link ? Run({"firmware", "link", path})
                             : Run({"firmware", "drive", "7", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "다운로드 성공 !\n");
    const std::uint8_t id = link ? 0 : 7;
    const std::uint8_t base = link ? 0x50 : 0x60;
    std::vector<Bytes> expected = {RefFrame(id, base + 4, {}), RefFrame(id, base + 1, {})};
    for (std::size_t first = 0; first < 25; first += 10) {
      const std::size_t n = std::min<std::size_t>(10, 25 - first);
      Bytes payload;
      if (link) payload = {static_cast<std::uint8_t>(4 * first), 0, 0, 0};
      payload.push_back(static_cast<std::uint8_t>(n));
      payload.insert(payload.end(), file.begin() + static_cast<long>(4 * first),
                     file.begin() + static_cast<long>(4 * (first + n)));
      if (!link) payload.insert(payload.end(), 4, 0);  // filler
      expected.push_back(RefFrame(id, base + 2, payload));
    }
    // One word past the image first (it must read erased), the image's own query last.
    const std::uint32_t pastSum = sum + 0xFFFFFFFFu;
    Bytes past = {26, 0, 0, 0};
    if (!link)
      past.insert(past.end(), {static_cast<std::uint8_t>(pastSum), static_cast<std::uint8_t>(pastSum >> 8),
                               static_cast<std::uint8_t>(pastSum >> 16),
                               static_cast<std::uint8_t>(pastSum >> 24)});
    expected.push_back(RefFrame(id, base + 3, past));
    Bytes query = {25, 0, 0, 0};
    if (!link) query.insert(query.end(), sumBytes.begin(), sumBytes.end());
    expected.push_back(RefFrame(id, base + 3, query));
    const std::vector<Request> got = m_drive.Requests();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(Show(got[i].raw), Show(expected[i])) << i;
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace velmora::testing
