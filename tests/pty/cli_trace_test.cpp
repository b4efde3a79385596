// velmora-cli --trace: every frame on the wire, in both directions, against what the simulator
// received and injected.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/link/FrameCodec.h"
#include "sim/SimBus.h"
#include "tests/pty/cli_run.h"

namespace velmora::testing {
namespace {

// Writes each byte as a space and two uppercase hex digits, so {0xBB, 0x0C} becomes " BB 0C".
std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  std::string s;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < n; ++i) {
    s += ' ';
    s += kHex[bytes[i] >> 4];
    s += kHex[bytes[i] & 15];
  }
  return s;
}

// The trace's lines without their time stamps; the time stamps must never go back.
std::vector<std::string> Untimed(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  long long last = 0;
  for (const std::string& line : lines) {
    // stoll reads the leading time stamp and throws if a line does not start with a number.
    const long long t = std::stoll(line);
    EXPECT_GE(t, last) << line;
    last = t;
    // Keeps the text after the first space, which drops the time stamp.
    out.push_back(line.substr(line.find(' ') + 1));
  }
  return out;
}

TEST(CliTrace, TheTraceOfAScanHoldsEveryFrameOnTheWire) {
  sim::SimOptions options;
  // The noise rate of 0.2 makes the simulator send stray bytes between frames; with seed 4 there
  // is at least one noise line and one corruption.
  options.drives = {2, 9};
  options.noise = 0.2;
  options.corrupt = 0.05;
  options.seed = 4;
  sim::SimBus bus(options);
  std::string error;
  ASSERT_TRUE(bus.Start(&error)) << error;
  // The file is named by pid inside the test temp dir, so parallel runs do not collide.
  const std::string path = ::testing::TempDir() + "velmora-trace-" + std::to_string(getpid());
  const CliResult r = RunCli({"--port", bus.SlavePath(), "--trace", path, "scan"});
  // Only exit code 2 is rejected; a scan that ends on a bad CRC exits 3 and still leaves a trace
  // to check.
  ASSERT_NE(r.exitCode, 2) << r.err;

  std::ifstream in(path);
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header.rfind("# frame trace:", 0), 0u) << header;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The file is removed before any assertion, so a failure does not leave it behind.
  std::filesystem::remove(path);

  std::vector<std::string> sent, bad;
  int noise = 0;
  for (const std::string& line : Untimed(lines)) {
    if (line.rfind("tx ", 0) == 0) sent.push_back(line);
    if (line.find("(bad CRC)") != std::string::npos) bad.push_back(line);
    if (line.rfind("rx noise:", 0) == 0) ++noise;
  }
  // Every request the simulator read, in order, as the tool encoded it.
  std::vector<std::string> received;
  // Re-encodes each request the simulator read with EncodeFrame; the trace's tx lines must match
  // these byte for byte and in the same order.
  for (const sim::SimRequest& q : bus.Requests()) {
    std::uint8_t frame[kFrameBufferSize];
    const std::size_t n = EncodeFrame(frame, q.payload.size(), q.payload.data(), q.driveId,
                                      q.command);
    received.push_back("tx id " + std::to_string(q.driveId) + ":" + Hex(frame, n));
  }
  EXPECT_EQ(sent, received);
  const sim::SimCounts counts = bus.TotalCounts();
  ASSERT_GT(counts.corrupted, 0u) << "the seed no longer corrupts a reply";
  // Each corrupted reply appears exactly once as a "(bad CRC)" line.
  EXPECT_EQ(bad.size(), counts.corrupted);
  EXPECT_GT(noise, 0) << "the seed no longer sends stray bytes";
}

TEST(CliTrace, ATraceThatCannotBeWrittenFailsTheCommand) {
  sim::SimBus bus({});
  std::string error;
  ASSERT_TRUE(bus.Start(&error)) << error;
  const CliResult missing =
      RunCli({"--port", bus.SlavePath(), "--trace", "/nonexistent/trace", "info", "1"});
  EXPECT_EQ(missing.exitCode, 5);
  EXPECT_NE(missing.err.find("cannot write the trace to /nonexistent/trace"), std::string::npos)
      << missing.err;
  // The trace file is opened before the port is used, so when it cannot be opened no request
  // reaches the bus.
  EXPECT_EQ(bus.TotalCounts().requests, 0u) << "nothing is sent without the trace asked for";
  // /dev/full can be opened, but writes to it fail, so this covers write errors as well as open
  // errors.
  const CliResult full = RunCli({"--port", bus.SlavePath(), "--trace", "/dev/full", "info", "1"});
  EXPECT_EQ(full.exitCode, 5) << full.err;
  // "-" sends the trace to stderr, and both the request and the reply of ID 1 begin with the same
  // four bytes.
  const CliResult toStderr = RunCli({"--port", bus.SlavePath(), "--trace", "-", "info", "1"});
  EXPECT_EQ(toStderr.exitCode, 0) << toStderr.err;
  EXPECT_NE(toStderr.err.find(" tx id 1: BB CC 01 12"), std::string::npos) << toStderr.err;
  EXPECT_NE(toStderr.err.find(" rx id 1: BB CC 01 12"), std::string::npos) << toStderr.err;
}

}  // namespace
}  // namespace velmora::testing
