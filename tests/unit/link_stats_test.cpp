// Link counters kept by the transaction layer, and the histogram behind their median.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/link/Link.h"
#include "core/link/RoundTripHistogram.h"
#include "tests/unit/link_fake_port.h"

namespace velmora {
namespace {

using fake::Bytes;
using fake::Cat;
using fake::ReplyFrame;
using fake::WithBadCrc;

// Checks that the link's per-drive and total counters match what a scripted fake line answered,
// and that the round-trip histogram behind the reported median is accurate. Counts gathers the six
// counters of a DriveLinkStats so that a whole row compares with one == and prints readably when
// an expectation fails. Script pairs the answers queued for one exchange with the result and
// counts it must produce. FakePort hands out one scripted answer per written frame, so each test
// queues its answers before calling Exchange. The histogram tests need no line: they feed
// microsecond values directly and compare the median, minimum and maximum with values computed
// from the same inputs.
struct Counts {
  std::uint64_t requests, replies, timeouts, crcFailures, resends, refusals;
};

Counts CountsOf(const DriveLinkStats& s) {
  return {s.requests, s.replies, s.timeouts, s.crcFailures, s.resends, s.refusals};
}

bool operator==(const Counts& a, const Counts& b) {
  return a.requests == b.requests && a.replies == b.replies && a.timeouts == b.timeouts &&
         a.crcFailures == b.crcFailures && a.resends == b.resends && a.refusals == b.refusals;
}

std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "{req " << c.requests << ", rep " << c.replies << ", t/o " << c.timeouts
            << ", crc " << c.crcFailures << ", resend " << c.resends << ", refused "
            << c.refusals << "}";
}

struct Script {
  const char* name;
  std::vector<Bytes> answers;  // one per request written; empty = silence
  int result;
  Counts counts;
};

// Drive 2's answer to command 16, the pair every Script exchange uses. Its corrupted copy and its
// refusal (status 131) share that pair.
const Bytes kGood = ReplyFrame({0x00, 0x01}, 2, 16);
const Bytes kBad = WithBadCrc(kGood);
const Bytes kRefusal = ReplyFrame({131}, 2, 16);
const Bytes kStale = ReplyFrame({0x00, 0x09}, 4, 16);  // a late reply of drive 4

// Worked row, "bad CRC then good": the corrupt frame still counts as a reply and is resent once.
// That gives 2 requests, 2 replies, 1 CRC failure, 1 resend and result 1. With "two bad CRCs" the
// link gives up after that single resend and returns -1.
const Script kScripts[] = {
    {"good reply", {kGood}, 1, {1, 1, 0, 0, 0, 0}},
    {"silence", {{}}, 0, {1, 0, 1, 0, 0, 0}},
    {"bad CRC then good", {kBad, kGood}, 1, {2, 2, 0, 1, 1, 0}},
    {"two bad CRCs", {kBad, kBad}, -1, {2, 2, 0, 2, 1, 0}},
    {"bad CRC then silence", {kBad, {}}, 0, {2, 1, 1, 1, 1, 0}},
    {"refusal", {kRefusal}, kDriveRefused, {1, 1, 0, 0, 0, 1}},
    {"stale frame, then silence", {kStale}, 0, {1, 0, 1, 0, 0, 0}},
    {"stale frame, then the answer", {Cat(kStale, kGood)}, 1, {1, 1, 0, 0, 0, 0}},
};

class LinkStatsOnFakeLine : public fake::FakeLinkTest {};

TEST_F(LinkStatsOnFakeLine, EachScriptedAnswerCountsExactly) {
  ShortWaits();
  for (const Script& s : kScripts) {
    SCOPED_TRACE(s.name);
    // Cleared on every pass so each row's counts stand alone.
    link.ResetStats();
    for (const Bytes& a : s.answers) line->Script({a});
    ASSERT_EQ(Exchange(2, 16, 0, 300, true), s.result);
    const LinkStatsSnapshot snap = link.Stats();
    ASSERT_EQ(snap.drives.size(), 1u) << "a stale frame's drive saw no request";
    const DriveLinkStats& d = snap.drives[0];
    EXPECT_EQ(d.driveId, 2);
    EXPECT_EQ(CountsOf(d), s.counts);
    EXPECT_EQ(CountsOf(snap.totals), s.counts);
    EXPECT_EQ(d.requests, d.replies + d.timeouts);
    // Every reply gets a round-trip sample and no time-out does, so the two counts must match.
    EXPECT_EQ(d.roundTrips, d.replies) << "every reply is timed, no time-out is";
    EXPECT_LE(d.roundTripMinMs, d.roundTripMedianMs);
    EXPECT_LE(d.roundTripMedianMs, d.roundTripMaxMs);
    // Short waits: a reply published after a 6 ms wait could not have been its answer.
    if (d.replies > 0) {
      EXPECT_LT(d.roundTripMaxMs, 1000.0);
    }
  }
}

TEST_F(LinkStatsOnFakeLine, DrivesAreCountedApartAndSummedInTheTotals) {
  ShortWaits();
  const std::uint8_t ids[] = {255, 0, 7, 7};
  for (std::uint8_t id : ids) {
    // Each pass costs two requests, two replies, one CRC failure and one resend. Drive 7 runs
    // twice and then adds a time-out, giving {5, 4, 1, 2, 2, 0}. The totals over all drives are
    // {9, 8, 1, 4, 4, 0}.
    line->Script({WithBadCrc(ReplyFrame({0x00}, id, 18)), ReplyFrame({0x00}, id, 18)});
    ASSERT_EQ(Exchange(id, 18, 0, 300), 1);
  }
  line->Script({{}});
  ASSERT_EQ(Exchange(7, 18, 0, 300), 0);

  const LinkStatsSnapshot snap = link.Stats();
  ASSERT_EQ(snap.drives.size(), 3u);
  // Rows come out sorted by drive ID, not in the order the drives were asked.
  EXPECT_EQ(snap.drives[0].driveId, 0);
  EXPECT_EQ(snap.drives[1].driveId, 7);
  EXPECT_EQ(snap.drives[2].driveId, 255);
  EXPECT_EQ(CountsOf(snap.drives[0]), (Counts{2, 2, 0, 1, 1, 0}));
  EXPECT_EQ(CountsOf(snap.drives[1]), (Counts{5, 4, 1, 2, 2, 0}));
  EXPECT_EQ(CountsOf(snap.totals), (Counts{9, 8, 1, 4, 4, 0}));
  EXPECT_EQ(snap.totals.roundTrips, 8u);
  // The totals row has no drive of its own and carries -1 as its drive ID.
  EXPECT_EQ(snap.totals.driveId, -1);

  link.ResetStats();
  const LinkStatsSnapshot cleared = link.Stats();
  EXPECT_TRUE(cleared.drives.empty());
  EXPECT_EQ(CountsOf(cleared.totals), (Counts{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(cleared.totals.roundTripMaxMs, 0.0);
}

TEST_F(LinkStatsOnFakeLine, ALinkResetClearsTheCounters) {
  line->Script({kGood});
  ASSERT_EQ(Exchange(2, 16, 0, 300), 1);
  ASSERT_EQ(link.Stats().totals.requests, 1u);
  link.Reset();
  EXPECT_TRUE(link.Stats().drives.empty());
}

// Walks the buckets in order: each must start where the previous one ended and hold both of its
// edges. The widths must sum to 2^25 µs, about 33.5 s. Every value from there up to UINT64_MAX
// falls into the last bucket.
TEST(RoundTripHistogram, BucketsTileTheRangeWithoutGaps) {
  std::uint64_t next = 0;
  for (std::size_t b = 0; b < RoundTripHistogram::kBucketCount; ++b) {
    ASSERT_EQ(RoundTripHistogram::BucketLow(b), next) << "bucket " << b;
    const std::uint64_t width = RoundTripHistogram::BucketWidth(b);
    EXPECT_EQ(RoundTripHistogram::BucketOf(next), b);
    EXPECT_EQ(RoundTripHistogram::BucketOf(next + width - 1), b);
    // Fine buckets: never wider than 1/64 of what they hold.
    if (b >= RoundTripHistogram::kExactBelow) {
      EXPECT_LE(width * 64, next) << "bucket " << b;
    }
    next += width;
  }
  EXPECT_EQ(next, std::uint64_t{1} << 25);
  EXPECT_EQ(RoundTripHistogram::BucketOf(next), RoundTripHistogram::kBucketCount - 1);
  EXPECT_EQ(RoundTripHistogram::BucketOf(UINT64_MAX), RoundTripHistogram::kBucketCount - 1);
}

TEST(RoundTripHistogram, MedianOfSmallSetsIsExact) {
  struct Case {
    std::vector<std::uint64_t> us;
    std::uint64_t median;
  };
  const Case cases[] = {
      {{}, 0},
      {{42}, 42},
      {{5, 1, 3}, 3},
      {{10, 20}, 10},  // the lower median
      {{0, 0, 127, 127, 127}, 127},
  };
  for (const Case& c : cases) {
    RoundTripHistogram h;
    for (std::uint64_t v : c.us) h.AddMicroseconds(v);
    EXPECT_EQ(h.MedianMicroseconds(), c.median) << "of " << c.us.size() << " values";
  }
}

TEST(RoundTripHistogram, MedianStaysWithinHalfABucketOfTheTrueOne) {
  // A fixed seed makes every run draw the same values.
  std::mt19937 rng(7);
  // Serial round trips: a few hundred microseconds to seconds, spread over many octaves.
  std::lognormal_distribution<double> spread(8.0, 2.0);
  for (int trial = 0; trial < 50; ++trial) {
    RoundTripHistogram h;
    std::vector<std::uint64_t> values(1 + rng() % 400);
    for (std::uint64_t& v : values) {
      // The clamp at 3.0e7 µs keeps every value below 2^25, inside the tiled range.
      v = static_cast<std::uint64_t>(std::min(spread(rng), 3.0e7));
      h.AddMicroseconds(v);
    }
    std::sort(values.begin(), values.end());
    // Lower-median index: four values give index 1 and five values give index 2.
    const std::uint64_t truth = values[(values.size() + 1) / 2 - 1];
    const std::uint64_t got = h.MedianMicroseconds();
    // A fine bucket is at most 1/64 of its low edge wide, so half a bucket is about truth/128. The
    // added 1 µs gives room for integer rounding.
    const double tolerance = static_cast<double>(truth) / 128.0 + 1.0;
    EXPECT_NEAR(static_cast<double>(got), static_cast<double>(truth), tolerance)
        << "trial " << trial;
    EXPECT_EQ(h.MinMicroseconds(), values.front());
    EXPECT_EQ(h.MaxMicroseconds(), values.back());
  }
}

TEST(RoundTripHistogram, MergeGivesTheMedianOfTheUnion) {
  RoundTripHistogram a, b, both;
  for (std::uint64_t v : {100u, 200u, 300u}) {
    a.AddMicroseconds(v);
    both.AddMicroseconds(v);
  }
  for (std::uint64_t v : {50u, 60u, 5000u, 9000u}) {
    b.AddMicroseconds(v);
    both.AddMicroseconds(v);
  }
  a.Merge(b);
  EXPECT_EQ(a.Count(), 7u);
  EXPECT_EQ(a.MinMicroseconds(), 50u);
  EXPECT_EQ(a.MaxMicroseconds(), 9000u);
  EXPECT_EQ(a.MedianMicroseconds(), both.MedianMicroseconds());
  // The union is 50, 60, 100, 200, 300, 5000, 9000. Its fourth value, 200, is the median.
  EXPECT_NEAR(static_cast<double>(a.MedianMicroseconds()), 200.0, 200.0 / 128);
}

}  // namespace
}  // namespace velmora
