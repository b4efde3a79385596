#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/drive/DriveOps.h"
#include "core/link/FrameCodec.h"
#include "core/link/Link.h"
#include "core/link/ReplyDecoder.h"
#include "core/platform/PosixSerialPort.h"
#include "tests/common/Frames.h"
#include "tests/common/OpsOut.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::Cat;
using test::WithBadCrc;

Bytes Frame(const Bytes& payload, std::uint8_t id, std::uint8_t command) {
  return test::ReplyFrame(payload, id, command);
}

int ThreadCount() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.' ? 1 : 0;
    ::closedir(d);
  }
  return n;
}

template <typename Pred>
bool WaitFor(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The drive side of a pseudo-terminal pair: decodes each request written to the slave and
// answers with the next scripted bytes (empty = silence, kHangUp = close the master).
class Responder {
 public:
  static inline const Bytes kHangUp = {0xDE, 0xAD};

  Responder() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
    m_path = ::ptsname(m_master);
    if (::pipe(m_stop) != 0) return;
    m_thread = std::thread([this] { Run(); });
  }
  ~Responder() {
    [[maybe_unused]] ssize_t n = ::write(m_stop[1], "x", 1);
    if (m_thread.joinable()) m_thread.join();
    CloseMaster();
    ::close(m_stop[0]);
    ::close(m_stop[1]);
  }

  const std::string& Path() const { return m_path; }
  // Writes `bytes` now, unasked.
  void Send(const Bytes& bytes) {
    [[maybe_unused]] ssize_t n = ::write(m_master, bytes.data(), bytes.size());
  }
  // Closes the master side now, between requests.
  void HangUp() {
    [[maybe_unused]] ssize_t n = ::write(m_stop[1], "x", 1);
    if (m_thread.joinable()) m_thread.join();
    CloseMaster();
  }
  void Script(std::initializer_list<Bytes> answers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.insert(m_script.end(), answers);
  }
  std::vector<Bytes> Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }

 private:
  void CloseMaster() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
  }

  void Run() {
    ReplyDecoder decoder;
    Bytes current;
    std::uint8_t buf[512];
    while (m_master >= 0) {
      pollfd p[2] = {{m_master, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 || p[1].revents) return;
      const ssize_t n = ::read(m_master, buf, sizeof buf);
      if (n <= 0) continue;
      for (ssize_t i = 0; i < n; ++i) {
        if (!decoder.InFrame()) current.clear();
        current.push_back(buf[i]);
        if (decoder.Feed(buf[i]) != ReplyDecoder::Event::FrameEnd) continue;
        Bytes answer;
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_requests.push_back(current);
          if (!m_script.empty()) {
            answer = m_script.front();
            m_script.pop_front();
          }
        }
        if (answer == kHangUp) {
          CloseMaster();
          return;
        }
        if (!answer.empty()) [[maybe_unused]] ssize_t w = ::write(m_master, answer.data(), answer.size());
      }
    }
  }

  int m_master = -1;
  int m_stop[2] = {-1, -1};
  std::string m_path;
  std::thread m_thread;
  std::mutex m_mutex;
  std::deque<Bytes> m_script;
  std::vector<Bytes> m_requests;
};

class PtyLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(drive.Path().empty());
    ASSERT_EQ(link.Open(drive.Path(), 115200), 1);
  }
  void TearDown() override {
    link.Close();
  }
  // Silence costs a whole wait: keep those short (the history keeps the nominal limit).
  void ShortWaits() { link.SetWaitUnitMilliseconds(0.05); }

  Link link;

  int Info(std::uint8_t id) { return Darvix_GetSlaveInfo(link, id, type, mainVer, sub1, sub2, motor); }

  Responder drive;
  std::int32_t type = -1, mainVer = -1, sub1 = -1, sub2 = -1, motor = -1;
};

TEST_F(PtyLink, OpenSetsPortStateFromTheDeviceName) {
  EXPECT_EQ(link.PortOpen(), 1);
  EXPECT_EQ(link.PortNo(), PortNumberFromPath(drive.Path()));
}

TEST_F(PtyLink, ReplyIsDecoded) {
  drive.Script({Frame({0x00, 1, 2, 0, 5, 7}, 3, 18)});
  EXPECT_EQ(Info(3), 1);
  EXPECT_EQ((std::vector<int>{type, mainVer, sub1, sub2, motor}), (std::vector<int>{1, 2, 0, 5, 7}));
  ASSERT_EQ(drive.Requests().size(), 1u);
  EXPECT_EQ(drive.Requests()[0], Frame({}, 3, 18));
  EXPECT_EQ(link.ReplyId(), 3);
}

TEST_F(PtyLink, SilenceTimesOutWithoutResend) {
  ShortWaits();
  drive.Script({{}});
  EXPECT_EQ(Info(3), 0);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(drive.Requests().size(), 1u);
  EXPECT_EQ(link.TxHistory()[0].command, 18u);
  EXPECT_EQ(link.TxHistory()[0].waitLimit, 1000u);
  EXPECT_EQ(link.TxHistory()[0].result, 3u);
  EXPECT_EQ(link.LastError(), 160);
}

TEST_F(PtyLink, BadCrcIsResentOnce) {
  const Bytes good = Frame({0x00, 1, 2, 0, 5, 7}, 3, 18);
  drive.Script({WithBadCrc(good), good});
  EXPECT_EQ(Info(3), 1);
  EXPECT_EQ(type, 1);
  const auto requests = drive.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], requests[1]);
  EXPECT_EQ(link.TxHistory()[0].result, 2u);
  EXPECT_EQ(link.TxHistory()[1].result, 3u);

  drive.Script({WithBadCrc(good), WithBadCrc(good)});
  EXPECT_EQ(Info(3), -1);
  EXPECT_EQ(drive.Requests().size(), 4u);
}

// The caller waits for its reply in the kernel, reading the line itself; it must not spin
// while a drive says nothing. A spin would cost the whole second; the
// bound is a generous share of it, measured as CPU time, so a busy machine cannot fail it.
TEST_F(PtyLink, SilentDriveWaitUsesNoMeasurableCpu) {
  drive.Script({{}});
  const auto cpu = [](clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  };
  const auto process0 = cpu(CLOCK_PROCESS_CPUTIME_ID);
  const auto thread0 = cpu(CLOCK_THREAD_CPUTIME_ID);
  const auto wall0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Info(3), 0);  // the protocol's 1 s wait
  const auto wall = std::chrono::steady_clock::now() - wall0;
  const auto thread = cpu(CLOCK_THREAD_CPUTIME_ID) - thread0;
  const auto process = cpu(CLOCK_PROCESS_CPUTIME_ID) - process0;
  EXPECT_GE(wall, std::chrono::milliseconds(990));
  EXPECT_LT(thread, std::chrono::milliseconds(50));
  EXPECT_LT(process, std::chrono::milliseconds(50)) << "nothing else may run meanwhile";
}

TEST_F(PtyLink, TwoFramesInOneWriteAreBothDecoded) {
  drive.Script({Cat(Frame({0x00, 1, 2, 0, 5, 7}, 3, 18), Frame({0x00, 9}, 4, 18))});
  EXPECT_EQ(Info(3), 1);
  EXPECT_TRUE(WaitFor([this] { return link.LastFrame().raw[2] == 4; }));
}

TEST_F(PtyLink, AFrameThatCameBetweenRequestsNeverAnswersTheNext) {
  drive.Script({Frame({0x00, 1, 2, 0, 5, 7}, 3, 18)});
  EXPECT_EQ(Info(3), 1);
  // A second answer to that request comes after it was taken, while nothing is asked; then
  // the drive stays silent to the same request.
  drive.Send(Frame({0x00, 1, 2, 0, 5, 8}, 3, 18));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  drive.Script({{}});
  ShortWaits();
  EXPECT_EQ(Info(3), 0);
  EXPECT_EQ(motor, 7);
  EXPECT_EQ(link.StaleFrames(), 1u);
}

TEST_F(PtyLink, NoiseBeforeTheFrameIsIgnored) {
  drive.Script({Cat({0x00, 0xCC, 0xEE, 0x12}, Frame({0x00, 1, 2, 0, 5, 7}, 3, 18))});
  EXPECT_EQ(Info(3), 1);
  EXPECT_EQ(motor, 7);
}

TEST_F(PtyLink, HangUpEndsTheWaitAndShowsTheLineGone) {
  link.SetWaitUnitMilliseconds(50);  // a 10 s wait for a slave-info request
  drive.Script({Responder::kHangUp});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Info(3), 0);
  EXPECT_TRUE(link.LineGone());
  EXPECT_EQ(Info(3), 0);
  // Neither wait is sat out on a line that can bring nothing any more.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  link.Close();
  EXPECT_EQ(link.PortOpen(), 0);
}

TEST_F(PtyLink, HangUpBetweenRequestsShowsTheLineGone) {
  EXPECT_FALSE(link.LineGone());
  drive.HangUp();
  EXPECT_TRUE(WaitFor([&] { return link.LineGone(); }));
}

TEST_F(PtyLink, CloseAndReopenLeaveNoThreadBehind) {
  // The owner reads a serial line itself: opening it starts no thread, closing leaves none.
  const int open = ThreadCount();
  link.Close();
  EXPECT_EQ(ThreadCount(), open);
  link.Close();  // nothing to close
  ASSERT_EQ(link.Open(drive.Path(), 9600), 1);
  EXPECT_EQ(ThreadCount(), open);
  ASSERT_EQ(link.Open(drive.Path(), 921600), 1);  // reopening replaces the old port
  EXPECT_EQ(ThreadCount(), open);
  drive.Script({Frame({0x00, 1, 2, 0, 5, 7}, 3, 18)});
  EXPECT_EQ(Info(3), 1);
}

TEST(PtyOpen, FailuresLeaveNothingOpen) {
  Link link;
  const int threads = ThreadCount();
  EXPECT_EQ(link.Open("/nonexistent/ttyUSB7", 115200), 0);
  EXPECT_EQ(link.PortNo(), 7);
  EXPECT_EQ(link.Open("/dev/null", 115200), 0);  // not a serial line
  Responder drive;
  EXPECT_EQ(link.Open(drive.Path(), 12345), 0);  // not one of the offered rates
  EXPECT_EQ(link.PortOpen(), 0);
  EXPECT_EQ(ThreadCount(), threads + 1);  // the responder only
}

TEST(PtyOpen, OnePortHasOneOwner) {
  Link link;
  Responder drive;
  std::string error;
  auto first = PosixSerialPort::Open(drive.Path(), 115200, &error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(PosixSerialPort::Open(drive.Path(), 115200, &error));
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  EXPECT_EQ(link.Open(drive.Path(), 115200), 0);
  EXPECT_EQ(link.PortOpen(), 0);

  // Tools that take no lock are turned away by the line itself (root alone gets through).
  const int plain = ::open(drive.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (plain < 0) {
    EXPECT_EQ(errno, EBUSY);
  } else {
    int exclusive = 0;
    EXPECT_EQ(::ioctl(plain, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    ::close(plain);
  }

  // Released on close, exclusive flag included: the pseudo-terminal outlives our descriptor.
  first.reset();
  ASSERT_EQ(link.Open(drive.Path(), 115200), 1);
  link.Close();
  const int after = ::open(drive.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(after, 0);
  int exclusive = 1;
  EXPECT_EQ(::ioctl(after, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  ::close(after);
}

}  // namespace
}  // namespace velmora
