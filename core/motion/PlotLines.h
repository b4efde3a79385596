#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/motion/StatusHistory.h"

namespace velmora {

// What one drawing of the live plot shows, worked out from a drive's status ring without a
// window: the time window, the four lines thinned to what the pixels can show, the in-position
// markers, and when an autoscaled axis has to change.

struct PlotPoint {
  double t = 0;  // seconds from the plot's origin
  double y = 0;
  friend bool operator==(const PlotPoint&, const PlotPoint&) = default;
};

struct PlotRange {
  double low = 0;
  double high = 0;
  friend bool operator==(const PlotRange&, const PlotRange&) = default;
};

// The time axis moves in steps of a tenth of the span rather than with every drawing: its
// labels and the charts' layout then stay as they are between steps. It ends at the newest
// sample rounded up to a step, and never before `spanSeconds`.
PlotRange PlotTimeWindow(double spanSeconds, double newestSeconds);

// A line keeps at most two points per column of this many pixels.
inline constexpr int kPlotColumnPixels = 2;

struct PlotLines {
  PlotRange time;  // the time window drawn
  std::vector<PlotPoint> command, actual, velocity, error;
  std::vector<PlotPoint> markers;  // actual position where "Inposition" (bit 18) rose
  std::size_t visibleSamples = 0;
  // Lowest and highest of the samples in the window (positions: command and actual); all 0
  // when none is.
  PlotRange positionRange, velocityRange, errorRange;
};

// Fills `lines` (emptied first, capacity kept) from the ring's samples of index below `end`
// that fall in the time window of `spanSeconds`, times counted from `origin`. Once the window
// holds more samples than `plotWidthPixels` has columns, each line keeps only the lowest and
// the highest point of a column, in time order: what a column shows stays the same, peaks
// included, for half the points of a 60 s window. The first sample the ring holds is never a
// marker: nothing says what came before it.
void BuildPlotLines(const StatusRing& ring, std::uint64_t end,
                    std::chrono::steady_clock::time_point origin, double spanSeconds,
                    double plotWidthPixels, PlotLines& lines);

// Autoscale of one axis showing `shown` for data from `data`: the range to set, or nothing to
// keep it. A range changes only when the data leaves it or fills less than a third of it (a new
// range means new labels and a new layout of the chart, the dearest part of a drawing); a new
// one has a tenth of the data's height on each side, and data under 2 high is widened by 1
// each way first.
std::optional<PlotRange> FitPlotAxis(PlotRange shown, PlotRange data);

}  // namespace velmora
