// The frame tracer cuts received bytes into frames, noise and broken-off frames whatever the
// reads' boundaries, and formats each as one trace line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/link/FrameTrace.h"
#include "tests/common/Frames.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Everything after the time stamp: "rx id 1: BB CC ...".
std::vector<std::string> Feed(const std::vector<Bytes>& reads, bool breakOffAtEnd = false) {
  // Feeds every read to one tracer and collects its lines with the time stamp removed, which is
  // everything up to the first space.
  std::vector<std::string> lines;
  FrameTracer tracer;
  tracer.SetSink(
      [&lines](const std::string& line) { lines.push_back(line.substr(line.find(' ') + 1)); });
  // All reads are fed in order, so a frame may be split across any read boundary.
  for (const Bytes& r : reads) tracer.Received(r.data(), r.size(), Clock::now());
  // BreakOff turns a partly received frame into a line marked "(broken off)".
  if (breakOffAtEnd) tracer.BreakOff();
  return lines;
}

// Upper-case hex with a space before each byte, matching what the tracer writes after "id n:".
std::string Hex(const Bytes& bytes) {
  std::string s;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const std::uint8_t b : bytes) {
    s += ' ';
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

TEST(FrameTrace, ReceivedBytesBecomeOneLinePerFrame) {
  const Bytes a = test::ReplyFrame({0, 1, 2}, 1, 18);
  const Bytes b = test::ReplyFrame({0, 0xBB, 7}, 12, 16);  // a stuffed byte inside
  const Bytes bad = test::WithBadCrc(test::ReplyFrame({0, 5}, 3, 16));
  const Bytes ab = test::Cat(a, b);
  struct Case {
    const char* name;
    std::vector<Bytes> reads;
    bool breakOff;
    std::vector<std::string> expected;
  };
  // The same frame `b` must give one identical line whether it arrives whole or one byte per read.
  // Bytes before a frame start get their own noise line. `bad` still yields a line, but one
  // suffixed "(bad CRC)".
  const Case cases[] = {
      {"two frames in one read", {ab}, false, {"rx id 1:" + Hex(a), "rx id 12:" + Hex(b)}},
      {"a frame split byte by byte",
       [&] {
         std::vector<Bytes> v;
         // One read per byte.
         for (const std::uint8_t x : b) v.push_back({x});
         return v;
       }(),
       false,
       {"rx id 12:" + Hex(b)}},
      {"noise before a frame", {{0x17, 0x00}, a}, false, {"rx noise: 17 00", "rx id 1:" + Hex(a)}},
      {"a bad CRC is marked", {bad}, false, {"rx id 3:" + Hex(bad) + " (bad CRC)"}},
      {"a frame the guard broke off",
       {Bytes(a.begin(), a.begin() + 6)},
       true,
       {"rx id 1:" + Hex(Bytes(a.begin(), a.begin() + 6)) + " (broken off)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Feed(c.reads, c.breakOff), c.expected);
  }
}

TEST(FrameTrace, LinesCarryMonotonicMicrosecondsAndSentFrames) {
  const Bytes frame = {0xBB, 0xCC, 0x05, 0x12, 0x00, 0x12, 0x34, 0xBB, 0xEE};
  // The time point is 81234567890 µs from the clock's epoch, and it prints unchanged as the first
  // field.
  const Clock::time_point at{std::chrono::microseconds(81234567890)};
  EXPECT_EQ(FormatTraceLine(at, "tx", 5, frame.data(), frame.size()),
            "81234567890 tx id 5: BB CC 05 12 00 12 34 BB EE");

  std::vector<std::string> lines;
  FrameTracer tracer;
  // No sink is attached yet, so this call writes nothing.
  tracer.Sent(5, frame.data(), frame.size());  // nothing attached: nothing written
  tracer.SetSink([&lines](const std::string& line) { lines.push_back(line); });
  // Taken before the traced send, so the line's stamp must be at least this many microseconds
  // since steady_clock's epoch.
  const auto before = std::chrono::duration_cast<std::chrono::microseconds>(
                          Clock::now().time_since_epoch()).count();
  tracer.Sent(5, frame.data(), frame.size());
  // A null sink detaches the output again, so the next Sent writes nothing and exactly one line is
  // collected.
  tracer.SetSink(nullptr);
  tracer.Sent(5, frame.data(), frame.size());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_GE(std::stoll(lines[0]), before);
  EXPECT_NE(lines[0].find(" tx id 5: BB CC 05 12"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace velmora
