// The late-reply guard and the job retry on the fake line: after a failed exchange nothing is
// sent before the line has been quiet for the guard, a frame broken off is forgotten, a
// babbling line holds the next request only for the bound, and inside a JobRetryScope only
// idempotent requests are sent again.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/drive/DriveOps.h"
#include "core/link/Link.h"
#include "core/platform/PortMarker.h"
#include "tests/common/TempDir.h"
#include "tests/unit/link_fake_port.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;
using fake::Bytes;
using fake::ReplyFrame;
using fake::WithBadCrc;

constexpr std::uint8_t kDrive = 1;

Bytes ParameterReply(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  return ReplyFrame({0x00, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                     static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)},
                    kDrive, cmd::GetParameter);
}

// 1 ms a wait unit: a parameter read waits 300 ms, the guard is 100 ms of quiet within 500 ms.
constexpr double kUnitMs = 1.0;
Clock::duration Units(int units) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(units * kUnitMs));
}

class LateReplyGuard : public fake::FakeLinkTest {
 protected:
  void SetUp() override {
    fake::FakeLinkTest::SetUp();
    link.SetWaitUnitMilliseconds(kUnitMs);
  }
  // A parameter read whose request has gone unanswered.
  void TimeOut() {
    line->Script({Bytes{}});
    std::int32_t value = 0;
    ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 0);
  }
};

TEST_F(LateReplyGuard, NextRequestWaitsUntilTheLineWasQuietForTheGuard) {
  TimeOut();
  const Clock::time_point timedOut = Clock::now();
  // The reply to parameter 1 comes after the wait ended, as the next read is about to start.
  // Its bytes cannot arrive before Deliver is called; the receive thread may stamp them before
  // Deliver returns, so the quiet time is measured from the call.
  const Clock::time_point lateReplyIn = Clock::now();
  line->Deliver(ParameterReply(500000));
  line->Script({ParameterReply(42)});
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 2, value), 1);
  EXPECT_EQ(value, 42);
  const auto written = line->WrittenAt();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_GE(written[1] - timedOut, Units(kQuietGuardUnits));
  EXPECT_GE(written[1] - lateReplyIn, Units(kQuietGuardUnits))
      << "the late reply's arrival restarts the quiet time";
  EXPECT_EQ(link.StaleFrames(), 1u);
}

TEST_F(LateReplyGuard, AnAnsweredExchangeCostsNoGuard) {
  line->Script({ParameterReply(7), ParameterReply(8)});
  const Clock::time_point start = Clock::now();
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1);
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 2, value), 1);
  EXPECT_EQ(value, 8);
  EXPECT_LT(Clock::now() - start, Units(kQuietGuardUnits));
}

TEST_F(LateReplyGuard, AFrameBrokenOffAtTheTimeOutDoesNotSwallowTheNextReply) {
  TimeOut();
  const Bytes late = ParameterReply(500000);
  line->Deliver(Bytes(late.begin(), late.begin() + 7));  // start, ID, command, length, 2 bytes
  line->Script({ParameterReply(42)});
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 2, value), 1);
  EXPECT_EQ(value, 42);
}

TEST_F(LateReplyGuard, AGivenUpBadCrcIsGuardedLikeATimeOut) {
  line->Script({WithBadCrc(ParameterReply(1)), WithBadCrc(ParameterReply(1))});
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), -1);
  line->Script({ParameterReply(42)});
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 2, value), 1);
  const auto at = line->WrittenAt();
  ASSERT_EQ(at.size(), 3u);
  // The guard starts when the exchange is given up, which is after its last request went out.
  EXPECT_GE(at[2] - at[1], Units(kQuietGuardUnits));
}

TEST_F(LateReplyGuard, ABabblingLineHoldsTheNextRequestOnlyForTheBound) {
  TimeOut();
  std::atomic<bool> stop{false};
  std::thread babble([&] {
    while (!stop.load()) {
      line->Deliver({0x55});
      std::this_thread::sleep_for(Units(kQuietGuardUnits) / 5);
    }
  });
  const Clock::time_point start = Clock::now();
  line->Script({ParameterReply(42)});
  std::int32_t value = 0;
  const int result = Darvix_GetParameter(link, kDrive, 2, value);
  const Clock::duration took = Clock::now() - start;
  stop.store(true);
  babble.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(value, 42);
  // The bound plus one wait at most, with room for a loaded machine.
  EXPECT_LT(took, Units(kQuietGuardBoundUnits) + Units(300) + std::chrono::seconds(2));
}

// Job retries: each a scripted line and what the job must see.
struct RetryCase {
  const char* name;
  std::uint8_t command;
  std::size_t payloadLength;
  std::vector<Bytes> answers;  // one per request written; empty = silence
  int result;
  std::size_t requests;        // frames written
  std::uint64_t retries;       // counted in LinkStats
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class JobRetry : public fake::FakeLinkTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(JobRetry, OnlyIdempotentRequestsAreSentAgain) {
  const RetryCase& c = GetParam();
  ShortWaits();
  for (const Bytes& a : c.answers) line->Script({a});
  request[0] = 5;
  int result = 0;
  {
    JobRetryScope scope(link, 3);
    result = Exchange(kDrive, c.command, c.payloadLength, 300, true);
  }
  EXPECT_EQ(result, c.result);
  const auto written = line->Written();
  EXPECT_EQ(written.size(), c.requests);
  for (const Bytes& w : written) EXPECT_EQ(w, written.front()) << "a retry sends the same frame";
  const LinkStatsSnapshot stats = link.Stats();
  EXPECT_EQ(stats.totals.retries, c.retries);
  EXPECT_EQ(stats.totals.requests, stats.totals.replies + stats.totals.timeouts);
  EXPECT_LE(stats.totals.retries,
            stats.totals.timeouts + stats.totals.crcFailures - stats.totals.resends);
  if (c.result == 1) {
    EXPECT_EQ(replyData[1], 0x2A) << "the data of the answer, not of a loss";
  }
}

const Bytes kGood = ReplyFrame({0x00, 0x2A, 0, 0, 0}, kDrive, cmd::GetParameter);
const Bytes kGoodMove = ReplyFrame({0x00}, kDrive, cmd::MoveSingleAxisAbsPos);
const Bytes kRefused = ReplyFrame({131}, kDrive, cmd::GetParameter);

INSTANTIATE_TEST_SUITE_P(
    OnTheFakeLine, JobRetry,
    ::testing::Values(
        RetryCase{"ReadAnsweredAtOnce", cmd::GetParameter, 1, {kGood}, 1, 1, 0},
        RetryCase{"ReadWithOneDroppedReply", cmd::GetParameter, 1, {{}, kGood}, 1, 2, 1},
        RetryCase{"ReadWithTwoBadCrcsThenGood", cmd::GetParameter, 1,
                  {WithBadCrc(kGood), WithBadCrc(kGood), kGood}, 1, 3, 1},
        RetryCase{"ReadThatNeverAnswersEndsAfterThreeRetries", cmd::GetParameter, 1,
                  {{}, {}, {}, {}, kGood}, 0, 4, 3},
        RetryCase{"RefusalIsAnAnswerNeverRetried", cmd::GetParameter, 1, {kRefused, kGood},
                  kDriveRefused, 1, 0},
        RetryCase{"MoveIsNeverRetried", cmd::MoveSingleAxisAbsPos, 9, {{}, kGoodMove}, 0, 1, 0},
        RetryCase{"MoveWithBadCrcGetsOnlyTheProtocolResend", cmd::MoveSingleAxisAbsPos, 9,
                  {WithBadCrc(kGoodMove), WithBadCrc(kGoodMove), kGoodMove}, -1, 2, 0},
        RetryCase{"FlashBlockWithoutAddressIsNeverRetried", cmd::WriteFlashBlock, 9,
                  {{}, ReplyFrame({0}, kDrive, cmd::WriteFlashBlock)}, 0, 1, 0},
        RetryCase{"RawCommandZeroIsNeverRetried", 0, 1, {{}, ReplyFrame({0}, kDrive, 0)}, 0, 1,
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

class JobRetryScopes : public fake::FakeLinkTest {};

TEST_F(JobRetryScopes, OutsideAScopeATimeOutIsNeverRetried) {
  ShortWaits();
  line->Script({Bytes{}, kGood});
  std::int32_t value = 0;
  EXPECT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 0);
  EXPECT_EQ(line->Written().size(), 1u);
  EXPECT_EQ(JobRetryScope::Current(link), 0);
}

TEST_F(JobRetryScopes, ScopesNestAndTheInnerOneCounts) {
  ShortWaits();
  JobRetryScope outer(link, 3);
  {
    JobRetryScope inner(link, 0);
    EXPECT_EQ(JobRetryScope::Current(link), 0);
    line->Script({Bytes{}, kGood});
    std::int32_t value = 0;
    EXPECT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 0);
  }
  EXPECT_EQ(JobRetryScope::Current(link), 3);
  std::int32_t value = 0;
  EXPECT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1) << "the outer scope retries again";
  EXPECT_EQ(value, 42);
}

// Adaptive first waits and fences: the fake line answers within a few ms, so a pair's learned
// wait is far below a parameter read's 300 units once it has its samples.
class AdaptiveWait : public fake::FakeLinkTest {
 protected:
  void SetUp() override {
    fake::FakeLinkTest::SetUp();
    link.SetWaitUnitMilliseconds(kUnitMs);
  }
  // Parameter reads answered at once, enough for the pair's samples.
  void Learn() {
    for (int i = 0; i < kAdaptiveMinSamples; ++i) {
      line->Script({kGood});
      std::int32_t value = 0;
      ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1);
    }
  }
  std::uint32_t LastLimit() const { return link.TxHistory()[0].waitLimit; }
  static std::uint8_t CommandOf(const Bytes& frame) { return frame.size() > 3 ? frame[3] : 0; }
};

constexpr std::uint32_t kParameterLimit = 600;
const Bytes kSlaveInfo = ReplyFrame({0x00, 1, 2, 0, 5, 7}, kDrive, cmd::GetSlaveInfo);

TEST_F(AdaptiveWait, AShortWaitOnlyInsideAScopeAndOnlyAfterSamples) {
  std::int32_t value = 0;
  JobRetryScope scope(link, 3);
  for (int i = 0; i < kAdaptiveMinSamples; ++i) {
    line->Script({kGood});
    ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1);
    EXPECT_EQ(LastLimit(), kParameterLimit) << "sample " << i << ": not learned yet";
  }
  const int learned = link.AdaptiveWaitUnits(kDrive, cmd::GetParameter, 300);
  EXPECT_GE(learned, kAdaptiveFloorUnits);
  EXPECT_LT(learned, 300);
  line->Script({kGood});
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1);
  EXPECT_EQ(LastLimit(), 2u * static_cast<std::uint32_t>(learned));
  EXPECT_EQ(link.AdaptiveWaitUnits(kDrive + 1, cmd::GetParameter, 300), learned)
      << "another drive without samples of its own takes the command's";
  EXPECT_EQ(link.AdaptiveWaitUnits(kDrive, cmd::GetIO, 500), 500) << "another command";
  {
    JobRetryScope none(link, 0);
    line->Script({kGood});
    ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1);
    EXPECT_EQ(LastLimit(), kParameterLimit) << "no retry, so no short wait";
  }
  // A move is never repeated, so it never gets a wait it could lose its reply to.
  const Bytes moved = ReplyFrame({0x00}, kDrive, cmd::MoveSingleAxisAbsPos);
  for (int i = 0; i <= kAdaptiveMinSamples; ++i) {
    line->Script({moved});
    ASSERT_EQ(Exchange(kDrive, cmd::MoveSingleAxisAbsPos, 9, 500), 1);
    EXPECT_EQ(LastLimit(), 1000u);
  }
}

// A scan asks each drive once: the drives that answered first teach the wait of the next.
TEST_F(AdaptiveWait, OneReplyFromEachOfSeveralDrivesTeachesTheCommandsWait) {
  JobRetryScope scope(link, 3);
  for (std::uint8_t id = 1; id <= kAdaptiveMinSamples; ++id) {
    EXPECT_EQ(link.AdaptiveWaitUnits(id, cmd::GetSlaveInfo, 500), 500) << "drive " << int(id);
    line->Script({ReplyFrame({0x00, 1, 2, 0, 5, 7}, id, cmd::GetSlaveInfo)});
    ASSERT_EQ(Exchange(id, cmd::GetSlaveInfo, 0, 500), 1);
  }
  const int learned = link.AdaptiveWaitUnits(kAdaptiveMinSamples + 1, cmd::GetSlaveInfo, 500);
  EXPECT_GE(learned, kAdaptiveFloorUnits);
  EXPECT_LT(learned, 500);
  EXPECT_EQ(link.AdaptiveWaitUnits(kAdaptiveMinSamples + 1, cmd::GetParameter, 300), 300);
}

TEST_F(AdaptiveWait, OutsideAScopeTheProtocolWaitStays) {
  Learn();
  line->Script({kGood});
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1);
  EXPECT_EQ(LastLimit(), kParameterLimit);
}

TEST_F(AdaptiveWait, ARetryAfterAShortTimeOutIsFencedAndWaitsInFull) {
  Learn();
  JobRetryScope scope(link, 3);
  line->Script({Bytes{}, kSlaveInfo, ParameterReply(42)});
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1);
  EXPECT_EQ(value, 42);
  const auto written = line->Written();
  const auto at = line->WrittenAt();
  const std::size_t n = kAdaptiveMinSamples;
  ASSERT_EQ(written.size(), n + 3);
  EXPECT_EQ(CommandOf(written[n + 1]), cmd::GetSlaveInfo) << "the fence";
  EXPECT_EQ(written[n + 1][2], kDrive);
  EXPECT_EQ(written[n + 2], written[n]) << "the retry sends the same frame";
  EXPECT_LT(at[n + 2] - at[n + 1], Units(kQuietGuardUnits)) << "the fence replaces the guard";
  EXPECT_EQ(link.TxHistory()[0].waitLimit, kParameterLimit) << "the retry waits in full";
  EXPECT_EQ(link.TxHistory()[0].result, 2u);
  EXPECT_EQ(link.TxHistory()[1].result, 2u) << "the fence's answer";
  EXPECT_LT(link.TxHistory()[2].waitLimit, kParameterLimit) << "the first attempt's short wait";
  EXPECT_EQ(link.TxHistory()[2].result, 3u);
  const LinkStatsSnapshot stats = link.Stats();
  EXPECT_EQ(stats.totals.requests, stats.totals.replies + stats.totals.timeouts)
      << "the fence is a request and its answer a reply";
  EXPECT_EQ(stats.totals.requests, n + 3);
  EXPECT_EQ(stats.totals.retries, 1u);
}

TEST_F(AdaptiveWait, TheFencesAnswerLeavesTheLateReplyBehindIt) {
  Learn();
  JobRetryScope scope(link, 3);
  // The late reply to the timed-out read comes just before the fence's answer.
  line->Script({Bytes{}, fake::Cat(ParameterReply(500000), kSlaveInfo), ParameterReply(42)});
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1);
  EXPECT_EQ(value, 42) << "the retry's own answer, not the late one";
  EXPECT_EQ(link.StaleFrames(), 1u);
}

TEST_F(AdaptiveWait, AFenceWithoutAnswerFallsBackToTheGuard) {
  Learn();
  JobRetryScope scope(link, 3);
  line->Script({Bytes{}, Bytes{}, ParameterReply(42)});
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1);
  EXPECT_EQ(value, 42);
  const auto written = line->Written();
  const auto at = line->WrittenAt();
  const std::size_t n = kAdaptiveMinSamples;
  ASSERT_EQ(written.size(), n + 3);
  EXPECT_EQ(CommandOf(written[n + 1]), cmd::GetSlaveInfo);
  EXPECT_GE(at[n + 2] - at[n], Units(kQuietGuardUnits));
  EXPECT_EQ(link.TxHistory()[0].waitLimit, kParameterLimit);
}

// After a fence that went unanswered, the guard alone let the retry go: the answer it took
// may have been the first attempt's, so the retry's own may still come. The next request is
// fenced first, and that answer arrives as a stale frame instead of answering it.
TEST_F(AdaptiveWait, AnAnswerOnlyTheGuardClearedIsFencedBeforeTheNextRequest) {
  Learn();
  JobRetryScope scope(link, 3);
  line->Script({Bytes{}, Bytes{}, ParameterReply(42)});
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1);
  EXPECT_EQ(value, 42);
  const std::uint32_t staleBefore = link.StaleFrames();
  Bytes lateThenFence = ParameterReply(42);
  lateThenFence.insert(lateThenFence.end(), kSlaveInfo.begin(), kSlaveInfo.end());
  line->Script({lateThenFence, ParameterReply(7)});
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 2, value), 1);
  EXPECT_EQ(value, 7);
  const auto written = line->Written();
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(CommandOf(written[written.size() - 2]), cmd::GetSlaveInfo);
  EXPECT_EQ(link.StaleFrames(), staleBefore + 1);
  // Proven now: the request after it goes straight out.
  line->Script({ParameterReply(8)});
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 3, value), 1);
  EXPECT_EQ(line->Written().size(), written.size() + 1);
}

TEST_F(AdaptiveWait, AFenceWhoseAnswerFailsItsCrcFallsBackToTheGuard) {
  Learn();
  JobRetryScope scope(link, 3);
  line->Script({Bytes{}, WithBadCrc(kSlaveInfo), ParameterReply(42)});
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1);
  EXPECT_EQ(value, 42);
  const auto at = line->WrittenAt();
  const std::size_t n = kAdaptiveMinSamples;
  ASSERT_EQ(at.size(), n + 3) << "a fence is never resent";
  EXPECT_GE(at[n + 2] - at[n], Units(kQuietGuardUnits));
}

// The link device answers slave info for every ID and nothing else for an empty one, so a
// scan's lost probe is fenced with slave info of the neighbouring ID.
TEST_F(AdaptiveWait, ASlaveInfoReadIsFencedWithTheNeighboursSlaveInfo) {
  JobRetryScope scope(link, 3);
  for (int i = 0; i < kAdaptiveMinSamples; ++i) {
    line->Script({kSlaveInfo});
    ASSERT_EQ(Exchange(kDrive, cmd::GetSlaveInfo, 0, 500), 1);
  }
  line->Script({Bytes{}, ReplyFrame({0x00, 0, 0, 0, 0, 0}, kDrive + 1, cmd::GetSlaveInfo),
                kSlaveInfo});
  ASSERT_EQ(Exchange(kDrive, cmd::GetSlaveInfo, 0, 500), 1);
  const auto written = line->Written();
  ASSERT_EQ(written.size(), static_cast<std::size_t>(kAdaptiveMinSamples) + 3);
  const Bytes& fence = written[written.size() - 2];
  EXPECT_EQ(CommandOf(fence), cmd::GetSlaveInfo);
  EXPECT_EQ(fence[2], kDrive + 1);
  EXPECT_EQ(replyData[1], 1) << "the slave info, not the fence's answer";
}

// After a guarded answer only a request of the same drive and command is fenced: the answer
// to any other request comes after the stray one and so proves the line.
TEST_F(AdaptiveWait, AGuardedAnswerIsFencedOnlyBeforeTheSamePair) {
  Learn();
  JobRetryScope scope(link, 3);
  line->Script({Bytes{}, Bytes{}, ParameterReply(42)});
  std::int32_t value = 0;
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 1, value), 1);
  const std::size_t before = line->Written().size();
  line->Script({kSlaveInfo, ParameterReply(9)});
  ASSERT_EQ(Exchange(kDrive, cmd::GetSlaveInfo, 0, 500), 1);
  ASSERT_EQ(Darvix_GetParameter(link, kDrive, 2, value), 1);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(line->Written().size(), before + 2) << "no fence";
}

// The link keeps its own list of codes (it sits below the drive operations): it must name
// them as the operations do.
TEST(IdempotentCommands, ReadsSetsAndStopsOnlyByTheOperationsNames) {
  for (std::uint8_t c : {cmd::GetParameter, cmd::GetIOAssignMap, cmd::GetSlaveInfo,
                         cmd::GetPosTableItem, cmd::GetAllStatus, cmd::GetIO, cmd::GetPosTableMap,
                         cmd::GetFlashChecksum, cmd::QubixGetFlashChecksum, cmd::SetParameter,
                         cmd::SetIOAssignMap, cmd::SetPosTableItem, cmd::SaveAllParameters,
                         cmd::SetIOOutput, cmd::SetLinearMove, cmd::SlowStop, cmd::QuickStop,
                         cmd::StopLinearMove})
    EXPECT_TRUE(IsIdempotentCommand(c)) << int{c};
  for (std::uint8_t c : {cmd::MoveOriginSingleAxis, cmd::MoveSingleAxisAbsPos,
                         cmd::MoveSingleAxisIncPos, cmd::MoveVelocity, cmd::RunPosTableItem,
                         cmd::StartLinearMove, cmd::ServoEnable, cmd::ServoAlarmReset,
                         cmd::ClearPosition, cmd::EraseFlash, cmd::WriteFlashBlock,
                         cmd::BootModeCheck, cmd::QubixEraseFlash, cmd::QubixWriteFlashBlock,
                         cmd::QubixBootModeCheck, std::uint8_t{0}})
    EXPECT_FALSE(IsIdempotentCommand(c)) << int{c};
}

// The marker of a line: made on open, found stale by the next owner when it was not removed.
TEST(PortMarkerFile, AMarkerLeftBehindIsFoundByTheNextOwner) {
  const std::string device = "velmora-test-marker-" + std::to_string(Clock::now().time_since_epoch().count());
  PortMarker first(device);
  ASSERT_FALSE(first.Path().empty());
  EXPECT_FALSE(first.Create()) << "none there before";
  EXPECT_TRUE(std::filesystem::exists(first.Path()));
  PortMarker killed(device);
  EXPECT_TRUE(killed.Create()) << "the first owner never removed its marker";
  killed.Remove();
  EXPECT_FALSE(std::filesystem::exists(first.Path()));
  PortMarker clean(device);
  EXPECT_FALSE(clean.Create());
  clean.Remove();
}

#ifdef _WIN32
TEST(PortMarkerFile, PortNamesInAnyCaseShareOneMarker) {
  EXPECT_EQ(PortMarker("com12").Path(), PortMarker("//./COM12").Path());
  EXPECT_NE(PortMarker("COM1").Path(), PortMarker("COM12").Path());
}
#else
TEST(PortMarkerFile, ALinkAndItsTargetShareOneMarker) {
  const std::filesystem::path dir = testing::MakeTempDir("velmora-marker-");
  ASSERT_FALSE(dir.empty());
  const std::string device = (dir / "ttyFAKE1").string();
  std::ofstream(device).put('x');
  const std::string link = (dir / "BUS").string();
  std::filesystem::create_symlink(device, link);
  EXPECT_EQ(PortMarker(link).Path(), PortMarker(device).Path());
  EXPECT_NE(PortMarker(device).Path(), PortMarker(device + "x").Path());
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace velmora
