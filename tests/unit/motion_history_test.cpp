// The status history behind the live plot and the CSV files: the ring keeps the newest samples
// in order and never grows, readers pick up what is new by index, the CSV text is exact, and
// every successful poll (and only those) feeds the drive's ring.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/motion/StatusCsv.h"
#include "core/motion/StatusHistory.h"
#include "core/motion/StatusPoll.h"
#include "tests/common/FileBytes.h"
#include "tests/common/TempDir.h"
#include "tests/unit/link_fake_port.h"

namespace velmora {
namespace {

using ::velmora::testing::Slurp;
using ::velmora::testing::Spit;
namespace fs = std::filesystem;

using std::chrono::milliseconds;
using std::chrono::microseconds;

const std::chrono::steady_clock::time_point kT0{std::chrono::hours(5)};

// The command position one ahead of the actual one (wrapping at the top, as the drive counts).
StatusSample At(std::chrono::microseconds t, std::int32_t actual) {
  StatusSample s;
  s.time = kT0 + t;
  s.commandPos = static_cast<std::int32_t>(static_cast<std::uint32_t>(actual) + 1u);
  s.actualPos = actual;
  return s;
}

std::vector<std::int32_t> Actuals(const std::vector<StatusSample>& samples) {
  std::vector<std::int32_t> values;
  for (const StatusSample& s : samples) values.push_back(s.actualPos);
  return values;
}

TEST(StatusRing, KeepsTheNewestSamplesInOrderAndStaysBounded) {
  StatusRing ring(4);
  std::vector<StatusSample> out;
  EXPECT_EQ(ring.CopySince(0, out), 0u);
  EXPECT_TRUE(out.empty());

  for (int k = 0; k < 3; ++k) ring.Push(At(milliseconds(50 * k), k));
  EXPECT_EQ(ring.Size(), 3u);
  EXPECT_EQ(ring.CopySince(0, out), 3u);
  EXPECT_EQ(Actuals(out), (std::vector<std::int32_t>{0, 1, 2}));

  for (int k = 3; k < 10; ++k) ring.Push(At(milliseconds(50 * k), k));
  EXPECT_EQ(ring.Size(), 4u);
  EXPECT_EQ(ring.Fed(), 10u);

  struct Case {
    const char* name;
    std::uint64_t from;
    std::vector<std::int32_t> expected;
  } cases[] = {
      {"everything held: the oldest were dropped", 0, {6, 7, 8, 9}},
      {"from inside the ring", 8, {8, 9}},
      {"only the newest", 9, {9}},
      {"nothing new", 10, {}},
      {"an index from the future", 42, {}},
  };
  for (const Case& c : cases) {
    out.clear();
    EXPECT_EQ(ring.CopySince(c.from, out), 10u) << c.name;
    EXPECT_EQ(Actuals(out), c.expected) << c.name;
  }

  ring.Clear();
  out.clear();
  EXPECT_EQ(ring.CopySince(0, out), 0u);
  EXPECT_TRUE(out.empty());
}

TEST(StatusCsv, HeaderAndOneExactLinePerSample) {
  StatusSample a = At(microseconds(0), 0);
  a.statusWord = 0x00080000;
  StatusSample b = At(microseconds(50'123), -1500);
  b.actualVel = -3000;
  b.posError = -12;
  b.statusWord = 0x04080000;
  StatusSample c = At(microseconds(61'000'000), 2147483647);
  c.commandPos = -2147483647 - 1;
  c.statusWord = 0xffffffff;

  struct Case {
    const char* name;
    std::vector<StatusSample> samples;
    std::string text;
  } cases[] = {
      {"no samples: the header alone", {}, kStatusCsvHeader},
      {"time from the first sample, signed values, hexadecimal word",
       {a, b, c},
       "time_s,cmd_pos,actual_pos,actual_vel,pos_error,status_word\n"
       "0.000000,1,0,0,0,0x00080000\n"
       "0.050123,-1499,-1500,-3000,-12,0x04080000\n"
       "61.000000,-2147483648,2147483647,0,0,0xffffffff\n"},
      {"a later first sample is the new zero",
       {b, c},
       "time_s,cmd_pos,actual_pos,actual_vel,pos_error,status_word\n"
       "0.000000,-1499,-1500,-3000,-12,0x04080000\n"
       "60.949877,-2147483648,2147483647,0,0,0xffffffff\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusCsvText(c.samples), c.text) << c.name;
}

TEST(StatusCsv, StreamWritesWhatTheWholeTextHolds) {
  // Enough lines to pass the flush size several times, at 20 samples a second.
  std::vector<StatusSample> samples;
  for (int k = 0; k < 5000; ++k) samples.push_back(At(milliseconds(50 * k), k * 7));
  const std::string path = ::testing::TempDir() + "/velmora_stream.csv";
  StatusCsvStream stream;
  std::string error;
  ASSERT_TRUE(stream.Open(path, &error)) << error;
  for (const StatusSample& s : samples) stream.Append(s);
  EXPECT_EQ(stream.Lines(), samples.size());
  ASSERT_TRUE(stream.Close(&error)) << error;
  EXPECT_EQ(Slurp(path), StatusCsvText(samples));
  std::remove(path.c_str());

  // A folder that does not exist: refused at the open, with the reason.
  StatusCsvStream refused;
  EXPECT_FALSE(refused.Open(::testing::TempDir() + "/no-such-folder/x.csv", &error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos);
}

TEST(StatusCsv, StreamReportsAFullDisk) {
  std::FILE* probe = std::fopen("/dev/full", "wb");
  if (!probe) GTEST_SKIP() << "no /dev/full on this system";
  std::fclose(probe);
  StatusCsvStream stream;
  std::string error;
  ASSERT_TRUE(stream.Open("/dev/full", &error));
  stream.Append(At(microseconds(0), 1));
  EXPECT_FALSE(stream.Close(&error));
  EXPECT_FALSE(error.empty());
}

// The file size limit that stands in for a full disk is POSIX's.
#ifndef _WIN32
// A full disk half way through a recording: the file it was to replace stays as it was, and no
// temporary file is left beside it.
TEST(StatusCsv, StreamThatCannotBeWrittenNeverReplacesTheOldFile) {
  const fs::path folder = velmora::testing::MakeTempDir("velmora-csv-");
  ASSERT_FALSE(folder.empty());
  const std::string path = (folder / "old.csv").string();
  Spit(path, "old recording\n");
  StatusCsvStream stream;
  std::string error;
  ASSERT_TRUE(stream.Open(path, &error)) << error;
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  for (int k = 0; k < 5000; ++k) stream.Append(At(milliseconds(50 * k), k));
  const bool closed = stream.Close(&error);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(closed);
  EXPECT_EQ(Slurp(path), "old recording\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  fs::remove_all(folder);
}
#endif

class StatusHistoryLink : public ::testing::Test {
 protected:
  void SetUp() override {
    line = std::make_shared<fake::FakePort::Line>();
    ASSERT_EQ(link.OpenWith(std::make_unique<fake::FakePort>(line)), 1);
    link.SetWaitUnitMilliseconds(0.5);
  }
  void TearDown() override { link.Close(); }
  Link link;
  std::shared_ptr<fake::FakePort::Line> line;
};

// Whoever polls, a successful read lands in that drive's ring with what it read; a failed
// read leaves the ring alone; only a window's read counts as "another window polls".
TEST_F(StatusHistoryLink, EverySuccessfulPollFeedsTheDrivesRing) {
  fake::Bytes reply(32, 0);
  reply[11] = 0x04;  // status word bit 18
  reply[13] = 0x10;  // command position 16
  reply[17] = 0x0f;  // actual position 15
  reply[21] = 0x01;  // position error 1
  reply[25] = 0x30;  // velocity 48
  line->Script({fake::ReplyFrame(reply, 6, 25), {}, fake::ReplyFrame(reply, 6, 25)});
  AxisStatus status;
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(PollAxisStatus(link, 6, status, PollOrigin::Plot), 1);
  EXPECT_FALSE(link.History().LastWindowPoll().has_value());
  EXPECT_EQ(PollAxisStatus(link, 6, status), 0);
  ASSERT_EQ(PollAxisStatus(link, 6, status), 1);
  ASSERT_TRUE(link.History().LastWindowPoll().has_value());
  EXPECT_GE(*link.History().LastWindowPoll(), before);

  std::vector<StatusSample> samples;
  EXPECT_EQ(link.History().CopySince(6, 0, samples), 2u);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[1].statusWord, 1u << 18);
  EXPECT_EQ(samples[1].commandPos, 16);
  EXPECT_EQ(samples[1].actualPos, 15);
  EXPECT_EQ(samples[1].posError, 1);
  EXPECT_EQ(samples[1].actualVel, 48);
  EXPECT_GE(samples[0].time, before);
  EXPECT_LE(samples[0].time, samples[1].time);
  EXPECT_EQ(link.History().Fed(5), 0u);
  EXPECT_EQ(link.History().CopySince(100, 0, samples), 0u);
}

// Two buses with a drive 6 each: a poll lands in the history of the link it went over, and
// only a window's poll on that link holds that link's plot back. A close and reopen keeps the
// history (a plot keeps its past when the port comes back).
TEST_F(StatusHistoryLink, EachLinkKeepsTheHistoryOfItsOwnBus) {
  Link other;
  auto otherLine = std::make_shared<fake::FakePort::Line>();
  ASSERT_EQ(other.OpenWith(std::make_unique<fake::FakePort>(otherLine)), 1);
  fake::Bytes first(32, 0);
  first[17] = 0x0f;  // actual position 15
  fake::Bytes second(32, 0);
  second[17] = 0x21;  // actual position 33
  line->Script({fake::ReplyFrame(first, 6, 25)});
  otherLine->Script({fake::ReplyFrame(second, 6, 25)});
  AxisStatus status;
  ASSERT_EQ(PollAxisStatus(link, 6, status), 1);
  ASSERT_EQ(PollAxisStatus(other, 6, status, PollOrigin::Plot), 1);

  std::vector<StatusSample> mine;
  std::vector<StatusSample> theirs;
  EXPECT_EQ(link.History().CopySince(6, 0, mine), 1u);
  EXPECT_EQ(other.History().CopySince(6, 0, theirs), 1u);
  ASSERT_EQ(mine.size(), 1u);
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(mine[0].actualPos, 15);
  EXPECT_EQ(theirs[0].actualPos, 33);
  EXPECT_TRUE(link.History().LastWindowPoll().has_value());
  EXPECT_FALSE(other.History().LastWindowPoll().has_value());

  other.Close();
  ASSERT_EQ(other.OpenWith(std::make_unique<fake::FakePort>(
                std::make_shared<fake::FakePort::Line>())),
            1);
  EXPECT_EQ(other.History().Fed(6), 1u);
}

}  // namespace
}  // namespace velmora
