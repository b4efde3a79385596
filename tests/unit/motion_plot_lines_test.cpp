// The live plot's drawing worked out from a status ring: the time window's steps, the lines
// thinned to two points a column with their peaks, the window's samples only, the in-position
// markers, and when an autoscaled axis changes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/motion/PlotLines.h"
#include "core/motion/StatusBits.h"
#include "core/motion/StatusHistory.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;

// Passed to BuildPlotLines as the start of the time axis; readings are stamped as millisecond
// offsets from it, so a reading at 50 ms plots at t = 0.05 s.
const std::chrono::steady_clock::time_point kOrigin{std::chrono::hours(5)};

struct Reading {
  int ms;
  std::int32_t actual;
  bool inPosition = false;
  std::int32_t command = 0;
};

// The ring has 16 slots, more than any case here pushes, so no reading is overwritten. Velocity is
// set to ten times the actual position and error to its negative, so the checks after each case
// can tell that those lines are thinned into the same columns as the actual line.
StatusRing RingOf(const std::vector<Reading>& readings) {
  StatusRing ring(16);
  for (const Reading& r : readings) {
    StatusSample s;
    s.time = kOrigin + milliseconds(r.ms);
    s.actualPos = r.actual;
    s.commandPos = r.command;
    s.actualVel = r.actual * 10;
    s.posError = -r.actual;
    // Only the in-position bit is ever set, and only for readings that ask for it.
    s.statusWord = r.inPosition ? 1u << kStatusBitInPosition : 0u;
    ring.Push(s);
  }
  return ring;
}

// The window keeps the span's width and moves in steps of a tenth of it, taking the fewest steps
// that bring the newest time inside. With span 2 and newest 3.05 the step is 0.2; five steps end
// the window at 3.0, which is too early, so six steps give {1.2, 3.2}.
TEST(PlotLines, TimeWindowMovesInTenthsOfTheSpan) {
  struct Case {
    const char* name;
    double span, newest;
    PlotRange expected;
  } cases[] = {
      {"nothing yet: the first span", 10, 0, {0, 10}},
      {"inside the first span", 10, 9.99, {0, 10}},
      {"just past it: one step on", 10, 10.01, {1, 11}},
      {"a minute window steps by 6 s", 60, 61, {6, 66}},
      {"a 2 s window steps by 0.2 s", 2, 3.05, {1.2, 3.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlotRange window = PlotTimeWindow(c.span, c.newest);
    // EXPECT_DOUBLE_EQ allows the few ulps that steps like 0.2 pick up in floating point.
    EXPECT_DOUBLE_EQ(window.low, c.expected.low);
    EXPECT_DOUBLE_EQ(window.high, c.expected.high);
  }
}

// Each case runs BuildPlotLines over a 10 s span. positionRange covers both actual and command
// positions: in the case that leaves out actual 1000 at t = 0, the command position 0 still gives
// the low end of {0, 20}.
TEST(PlotLines, BuildsTheWindowsLinesFromTheRing) {
  struct Case {
    const char* name;
    std::vector<Reading> readings;
    std::uint64_t end;  // samples taken so far
    // With a 10 s span, 200 pixels leaves more columns than samples, while 4 pixels gives the two
    // 5 s columns that the thinning case expects.
    double widthPixels;
    std::vector<PlotPoint> actual;
    std::vector<PlotPoint> markers;
    PlotRange time;
    PlotRange position;
  } cases[] = {
      {"an empty ring: the first span, nothing drawn", {}, 0, 200, {}, {}, {0, 10}, {0, 0}},
      {"fewer samples than columns: every sample a point",
       {{0, 5, false, 7}, {50, 6, false, 7}, {100, 8, false, 7}},
       3,
       200,
       {{0, 5}, {0.05, 6}, {0.1, 8}},
       {},
       {0, 10},
       {5, 8}},
      // Two columns of 5 s: the first keeps its high and low in time order, the flat second
      // one point.
      {"more samples than columns: low and high of a column, peaks kept",
       {{0, 5}, {1000, 9}, {2000, 1}, {3000, 7}, {4000, 3},
        {5000, 4}, {6000, 4}, {7000, 4}, {8000, 4}, {9000, 4}},
       10,
       4,
       {{1, 9}, {2, 1}, {5, 4}},
       {},
       {0, 10},
       {0, 9}},
      {"samples before the window are left out of lines and ranges",
       {{0, 1000}, {15000, 10}, {25000, 20}},
       3,
       200,
       {{15, 10}, {25, 20}},
       {},
       {15, 25},
       {0, 20}},
      {"in-position rises are marked, the oldest sample never",
       {{0, 1, true}, {50, 2}, {100, 3, true}, {150, 4, true}, {200, 5}, {250, 6, true}},
       6,
       200,
       {{0, 1}, {0.05, 2}, {0.1, 3}, {0.15, 4}, {0.2, 5}, {0.25, 6}},
       {{0.1, 3}, {0.25, 6}},
       {0, 10},
       {0, 6}},
      {"a rise from a sample before the window is marked",
       {{0, 1}, {15000, 2, true}, {25000, 3, true}},
       3,
       200,
       {{15, 2}, {25, 3}},
       {{15, 2}},
       {15, 25},
       {0, 3}},
      {"samples not yet taken are not drawn",
       {{0, 1}, {50, 2}, {20000, 3}},
       2,
       200,
       {{0, 1}, {0.05, 2}},
       {},
       {0, 10},
       {0, 2}},
  };
  // One PlotLines is reused for every case, so BuildPlotLines must replace what the previous case
  // left in it rather than add to it.
  PlotLines lines;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatusRing ring = RingOf(c.readings);
    // end is passed apart from the ring's own count. The last case pushes three readings but
    // passes 2, so the third stays undrawn.
    BuildPlotLines(ring, c.end, kOrigin, 10, c.widthPixels, lines);
    EXPECT_EQ(lines.actual, c.actual);
    // A marker goes on a sample whose in-position bit is set while the sample before had it clear.
    // That earlier sample may lie outside the window, and the ring's oldest sample has none before
    // it.
    EXPECT_EQ(lines.markers, c.markers);
    EXPECT_EQ(lines.time, c.time);
    EXPECT_EQ(lines.positionRange, c.position);
    // The other lines follow the same columns.
    ASSERT_EQ(lines.velocity.size(), lines.actual.size());
    ASSERT_EQ(lines.error.size(), lines.actual.size());
    for (std::size_t k = 0; k < lines.actual.size(); ++k) {
      EXPECT_EQ(lines.velocity[k].y, lines.actual[k].y * 10);
      EXPECT_EQ(lines.error[k].t, lines.actual[k].t);
    }
  }
}

// Twelve readings 500 ms apart fill 0 to 5.5 s of the window. visibleSamples counts all twelve
// even though thinning leaves four points. The error range runs from -11 to 0 because RingOf
// stores the negated actual positions 0 through 11.
TEST(PlotLines, VisibleSamplesCountBeforeThinning) {
  std::vector<Reading> readings;
  for (int k = 0; k < 12; ++k) readings.push_back({k * 500, k});
  const StatusRing ring = RingOf(readings);
  PlotLines lines;
  BuildPlotLines(ring, ring.Fed(), kOrigin, 10, 4, lines);
  EXPECT_EQ(lines.visibleSamples, 12u);
  EXPECT_EQ(lines.actual.size(), 4u);  // two columns, each rising: first and last
  EXPECT_EQ(lines.velocity.front(), (PlotPoint{0, 0}));
  EXPECT_EQ(lines.errorRange, (PlotRange{-11, 0}));
}

// FitPlotAxis returns nullopt to keep the shown range; otherwise it returns the data widened by a
// tenth of the data's span on each side. Data {10, 30} gets 2 each way, giving {8, 32}. Flat data
// first widens to {4, 6}, so its tenth is 0.2 and the result is {3.8, 6.2}. Data filling exactly a
// third of the shown span still counts as filling enough.
TEST(PlotLines, AutoscaleChangesOnlyWhenTheDataLeavesOrShrinks) {
  struct Case {
    const char* name;
    PlotRange shown, data;
    std::optional<PlotRange> expected;
  } cases[] = {
      {"inside, filling over a third: kept", {0, 100}, {10, 50}, std::nullopt},
      {"exactly a third: kept", {0, 90}, {0, 30}, std::nullopt},
      {"over the top: a tenth of room each side", {0, 100}, {10, 110}, PlotRange{0, 120}},
      {"under a third: shrinks", {0, 100}, {10, 30}, PlotRange{8, 32}},
      {"flat data: widened by one each way", {0, 100}, {5, 5}, PlotRange{3.8, 6.2}},
      {"a fresh axis takes the data", {0, 0}, {-5, 5}, PlotRange{-6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PlotRange> range = FitPlotAxis(c.shown, c.data);
    ASSERT_EQ(range.has_value(), c.expected.has_value());
    if (!range) continue;
    EXPECT_DOUBLE_EQ(range->low, c.expected->low);
    EXPECT_DOUBLE_EQ(range->high, c.expected->high);
  }
}

}  // namespace
}  // namespace velmora
