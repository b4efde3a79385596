// The simulator serving a serial port it is given (one end of a linked pair, as the GUI tests
// under wine use) instead of a pseudo-terminal of its own. Here the pair is a pseudo-terminal
// whose master side the test holds as the client's end.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/link/FrameCodec.h"
#include "core/link/ReplyDecoder.h"
#include "sim/SimBus.h"
#include "sim/SimProtocol.h"

namespace velmora::sim::testing {
namespace {

class SimSerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(m_master, 0);
    ASSERT_EQ(::grantpt(m_master), 0);
    ASSERT_EQ(::unlockpt(m_master), 0);
    char name[128];
    ASSERT_EQ(::ptsname_r(m_master, name, sizeof name), 0);
    m_line = name;
    termios tio{};
    ASSERT_EQ(::tcgetattr(m_master, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(m_master, TCSANOW, &tio), 0);
  }
  void TearDown() override {
    if (m_master >= 0) ::close(m_master);
  }

  // Sends one request on the client's end and decodes what comes back within two seconds.
  bool Exchange(std::uint8_t id, std::uint8_t command, ReplyDecoder& reply) {
    std::uint8_t frame[kFrameBufferSize];
    const std::size_t length = EncodeFrame(frame, 0, nullptr, id, command);
    if (::write(m_master, frame, length) != static_cast<ssize_t>(length)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{m_master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      std::uint8_t buffer[256];
      const ssize_t n = ::read(m_master, buffer, sizeof buffer);
      for (ssize_t i = 0; i < n; ++i)
        if (reply.Feed(buffer[i]) == ReplyDecoder::Event::FrameEnd) return true;
    }
    return false;
  }

  int m_master = -1;
  std::string m_line;
};

TEST_F(SimSerialLineTest, ServesTheGivenPortAndNamesThePeer) {
  SimOptions options;
  options.drives = {3};
  options.linePort = m_line;
  options.peerPort = "COM21";
  SimBus bus(options);
  std::string error;
  ASSERT_TRUE(bus.Start(&error)) << error;
  EXPECT_EQ(bus.SlavePath(), "COM21");

  ReplyDecoder reply;
  ASSERT_TRUE(Exchange(3, cmd::GetSlaveInfo, reply));
  EXPECT_TRUE(reply.CrcGood());
  EXPECT_EQ(reply.DriveId(), 3);
  EXPECT_EQ(reply.Command(), cmd::GetSlaveInfo);
  ASSERT_GE(reply.PayloadLength(), 2u);
  EXPECT_EQ(reply.Payload()[0], drive_error::Accepted);
  EXPECT_EQ(reply.Payload()[1], 1);  // a drive is there
  ASSERT_EQ(bus.Requests().size(), 1u);
  EXPECT_EQ(bus.Requests()[0].driveId, 3);

  // Stopping ends the wait for the next request and releases the port for the next bus.
  bus.Stop();
  SimBus again(options);
  ASSERT_TRUE(again.Start(&error)) << error;
  ReplyDecoder second;
  EXPECT_TRUE(Exchange(3, cmd::GetSlaveInfo, second));
}

TEST_F(SimSerialLineTest, APortThatCannotBeOpenedFailsWithItsName) {
  SimOptions options;
  options.linePort = "/dev/velmora-no-such-line";
  SimBus bus(options);
  std::string error;
  EXPECT_FALSE(bus.Start(&error));
  EXPECT_NE(error.find("/dev/velmora-no-such-line"), std::string::npos) << error;
  EXPECT_EQ(bus.SlavePath(), "");
}

}  // namespace
}  // namespace velmora::sim::testing
