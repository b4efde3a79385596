// The text of a network port and the Telnet layer of COM-port control, byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/platform/NetworkAddress.h"
#include "core/platform/TelnetComPort.h"

namespace velmora {
namespace {

using namespace telnet;
using Bytes = std::vector<std::uint8_t>;

// ParseNetworkAddress accepts the tcp and rfc2217 schemes in any letter case, then a host and a
// decimal port from 1 to 65535. IPv6 hosts come in brackets, which are not kept in host. Anything
// else fails, including signed, zero, too large or non-digit ports, an empty host, user info, a
// path, unbalanced brackets, other schemes, and hosts holding characters such as ';', '$', spaces
// or a leading '-'.
TEST(NetworkAddress, AcceptsOnlyAStrictHostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    NetworkAddress::Kind kind;
    const char* host;
    int port;
  };
  using K = NetworkAddress::Kind;
  const Case cases[] = {
      {"tcp://127.0.0.1:4001", true, K::RawTcp, "127.0.0.1", 4001},
      {"rfc2217://plant-gw.example.com:7000", true, K::Rfc2217, "plant-gw.example.com", 7000},
      {"TCP://host:1", true, K::RawTcp, "host", 1},
      {"tcp://[::1]:65535", true, K::RawTcp, "::1", 65535},
      {"tcp://host:0", false, K::RawTcp, "", 0},
      {"tcp://host:65536", false, K::RawTcp, "", 0},
      {"tcp://host:+80", false, K::RawTcp, "", 0},
      {"tcp://host:080a", false, K::RawTcp, "", 0},
      {"tcp://host:123456", false, K::RawTcp, "", 0},
      {"tcp://host", false, K::RawTcp, "", 0},
      {"tcp://:4001", false, K::RawTcp, "", 0},
      {"tcp://host;rm -rf ~:4001", false, K::RawTcp, "", 0},
      {"tcp://$(id):4001", false, K::RawTcp, "", 0},
      {"tcp://-oProxyCommand:4001", false, K::RawTcp, "", 0},
      {"tcp://user@host:4001", false, K::RawTcp, "", 0},
      {"tcp://host:4001/path", false, K::RawTcp, "", 0},
      {"tcp://[::1:4001", false, K::RawTcp, "", 0},
      {"tcp://[::1]4001", false, K::RawTcp, "", 0},
      {"telnet://host:23", false, K::RawTcp, "", 0},
  };
  for (const Case& c : cases) {
    NetworkAddress address;
    std::string error;
    EXPECT_EQ(ParseNetworkAddress(c.text, address, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(address.kind, c.kind) << c.text;
      EXPECT_EQ(address.host, c.host) << c.text;
      EXPECT_EQ(address.port, c.port) << c.text;
    } else {
      // On failure only the error text is checked; kind, host and port are not looked at.
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
  // A host of 254 characters is refused while 253 characters pass, which puts the limit between
  // them.
  std::string longHost(254, 'a');
  NetworkAddress address;
  EXPECT_FALSE(ParseNetworkAddress("tcp://" + longHost + ":1", address, nullptr));
  EXPECT_TRUE(ParseNetworkAddress("tcp://" + longHost.substr(1) + ":1", address, nullptr));
  // Device paths and COM names are not network port names.
  EXPECT_FALSE(IsNetworkPortName("/dev/ttyUSB0"));
  EXPECT_FALSE(IsNetworkPortName("COM3"));
}

// The opening offers and asks for binary and suppress-go-ahead, and offers COM-port control. It
// then sends one COM-port subnegotiation each for rate, data size, parity, stop size, control and
// purge. The rate goes most significant byte first, as the four bytes for 115200 show.
TEST(TelnetComPort, OpeningAsksForBinaryAndSets8N1AtTheRate) {
  const Bytes expected = {
      kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kSuppressGoAhead,
      kIac, kDo, kSuppressGoAhead, kIac, kWill, kComPort,
      kIac, kSb, kComPort, kSetBaudRate, 0x00, 0x01, 0xC2, 0x00, kIac, kSe,  // 115200
      kIac, kSb, kComPort, kSetDataSize, 8, kIac, kSe,
      kIac, kSb, kComPort, kSetParity, 1, kIac, kSe,
      kIac, kSb, kComPort, kSetStopSize, 1, kIac, kSe,
      kIac, kSb, kComPort, kSetControl, 1, kIac, kSe,
      kIac, kSb, kComPort, kPurgeData, 3, kIac, kSe};
  EXPECT_EQ(ComPortOpening(115200), expected);
  // A rate with 0xFF in it is escaped inside the subnegotiation.
  const Bytes odd = ComPortOpening(0x0000FFFF);
  const Bytes sub = {kIac, kSb, kComPort, kSetBaudRate, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, kIac, kSe};
  EXPECT_NE(std::search(odd.begin(), odd.end(), sub.begin(), sub.end()), odd.end());
}

// AppendEscaped doubles each 0xFF, and the parser turns each doubled pair back into one line byte.
TEST(TelnetComPort, LineBytesPassWithIacDoubledBothWays) {
  const Bytes line = {0x02, 0xFF, 0x10, 0xFF, 0xFF, 0x03};
  Bytes wire;
  AppendEscaped(line.data(), line.size(), wire);
  EXPECT_EQ(wire, (Bytes{0x02, 0xFF, 0xFF, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x03}));
  // Split at every point: an IAC at the end of one read pairs with the start of the next.
  for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
    // A fresh parser for each cut. Cut 0 and cut wire.size() feed one empty chunk, and some cuts
    // split a doubled 0xFF across the two calls, so the parser must carry a pending IAC from one
    // Feed to the next.
    TelnetParser parser;
    Bytes data, answers;
    parser.Feed(wire.data(), cut, data, answers);
    parser.Feed(wire.data() + cut, wire.size() - cut, data, answers);
    EXPECT_EQ(data, line) << "cut at " << cut;
    EXPECT_TRUE(answers.empty());
  }
}

// The parser takes Telnet commands and COM-port subnegotiations off the stream, keeps only line
// bytes as data, and writes its own answers into the second buffer. The 101 reply carries the rate
// that ConfirmedBaud returns, most significant byte first. 102 changes no counter, and 106 and 107
// count as notifications. An option is refused once however often it is asked for, while DO
// COM-PORT and WILL BINARY get no answer.
TEST(TelnetComPort, ServerRepliesAndNotificationsAreReadNotPassedOn) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes data;
    Bytes answers;
    std::uint32_t baud;
    bool accepted, refused;
    std::uint64_t notifications, dropped;
  };
  const Case cases[] = {
      {"agreement and confirmed settings around data",
       {kIac, kDo, kComPort, kIac, kWill, kBinary, 0x41,
        kIac, kSb, kComPort, 101, 0x00, 0x01, 0xC2, 0x00, kIac, kSe,
        kIac, kSb, kComPort, 102, 8, kIac, kSe, 0x42},
       {0x41, 0x42}, {}, 115200, true, false, 0, 0},
      {"refusal of COM-port control is acknowledged once",
       {kIac, kDont, kComPort, kIac, kDont, kComPort}, {}, {kIac, kWont, kComPort}, 0, false, true, 0, 0},
      {"an option we do not take is refused once",
       {kIac, kDo, 24, kIac, kDo, 24, kIac, kWill, 1, kIac, kWill, 1},
       {}, {kIac, kWont, 24, kIac, kDont, 1}, 0, false, false, 0, 0},
      {"line-state and modem-state notifications",
       {kIac, kSb, kComPort, 106, 0x60, kIac, kSe, kIac, kSb, kComPort, 107, 0x30, kIac, kSe, 0x07},
       {0x07}, {}, 0, false, false, 2, 0},
      {"NOP and go-ahead between bytes", {0x01, kIac, 241, 0x02, kIac, 249, 0x03}, {1, 2, 3}, {}, 0, false, false, 0, 0},
      {"a baud reply of the wrong size is dropped",
       {kIac, kSb, kComPort, 101, 0x01, kIac, kSe}, {}, {}, 0, false, false, 0, 1},
      {"a subnegotiation of another option is dropped",
       {kIac, kSb, 24, 1, kIac, kSe, 0x55}, {0x55}, {}, 0, false, false, 0, 1},
      {"a subnegotiation cut by a command ends and the command counts",
       {kIac, kSb, kComPort, 101, 0, kIac, kDo, kComPort, 0x66}, {0x66}, {}, 0, true, false, 0, 1},
  };
  // Each case starts a fresh parser and feeds its whole input in one call. Wrong-size or
  // foreign-option subnegotiations count in Dropped. One cut off by IAC DO ends there and is
  // dropped, and the DO is then acted on.
  for (const Case& c : cases) {
    TelnetParser parser;
    Bytes data, answers;
    parser.Feed(c.in.data(), c.in.size(), data, answers);
    EXPECT_EQ(data, c.data) << c.name;
    EXPECT_EQ(answers, c.answers) << c.name;
    EXPECT_EQ(parser.ConfirmedBaud(), c.baud) << c.name;
    EXPECT_EQ(parser.ComPortAccepted(), c.accepted) << c.name;
    EXPECT_EQ(parser.ComPortRefused(), c.refused) << c.name;
    EXPECT_EQ(parser.Notifications(), c.notifications) << c.name;
    EXPECT_EQ(parser.Dropped(), c.dropped) << c.name;
  }
}

// 100000 bytes inside one subnegotiation: it is dropped as a whole and counted once, confirms no
// rate, and the byte after IAC SE still comes out as data.
TEST(TelnetComPort, EndlessSubnegotiationStaysBoundedAndDataResumesAfterIt) {
  TelnetParser parser;
  Bytes in = {kIac, kSb, kComPort, 101};
  in.insert(in.end(), 100000, 0x11);
  in.insert(in.end(), {kIac, kSe, 0x5A});
  Bytes data, answers;
  parser.Feed(in.data(), in.size(), data, answers);
  EXPECT_EQ(data, Bytes{0x5A});
  EXPECT_EQ(parser.Dropped(), 1u);
  EXPECT_EQ(parser.ConfirmedBaud(), 0u);
}

// Whatever a peer sends, the line data never exceed the input, answers stay a few bytes per
// command, and escaped line bytes always come back unchanged after it.
TEST(TelnetComPort, RandomPeerInputStaysBounded) {
  // A fixed seed, so every run feeds the same 2000 inputs.
  std::mt19937 random(24);
  for (int round = 0; round < 2000; ++round) {
    Bytes in(random() % 300);
    for (std::uint8_t& b : in) {
      // About one byte in eight is IAC and one in eight a command byte from 240 to 255; the rest
      // take any value, so commands and subnegotiations both come up often.
      const unsigned pick = random() % 8;
      b = pick == 0 ? kIac : pick == 1 ? static_cast<std::uint8_t>(240 + random() % 16)
                                        : static_cast<std::uint8_t>(random());
    }
    TelnetParser parser;
    Bytes data, answers;
    parser.Feed(in.data(), in.size(), data, answers);
    EXPECT_LE(data.size(), in.size());
    // At most three answer bytes for each input byte.
    EXPECT_LE(answers.size(), 3 * in.size());
    // The stream still carries line bytes once the peer's noise is over.
    const Bytes line = {0xFF, 0x00, 0x7E};
    // IAC SE ends an open subnegotiation; the NOP after it leaves every state at line data.
    Bytes wire = {kIac, kSe, kIac, 241};
    AppendEscaped(line.data(), line.size(), wire);
    data.clear();
    parser.Feed(wire.data(), wire.size(), data, answers);
    // Bytes the noise left pending may come out ahead of the line bytes. So the check asks for at
    // least three and compares only the last three.
    ASSERT_GE(data.size(), line.size()) << "round " << round;
    EXPECT_EQ(Bytes(data.end() - 3, data.end()), line) << "round " << round;
  }
}

}  // namespace
}  // namespace velmora
