/*
 * Turns a drive's status ring into plot data. BuildPlotLines clears the output and fixes the time
 * window from the newest sample. It then counts the visible samples to decide on thinning, and in
 * one pass marks in-position rises, feeds each line's ColumnThinner and widens the value ranges.
 * The final flushes emit each line's last column. FitPlotAxis separately compares a shown range
 * with the data range.
 */
#include "core/motion/PlotLines.h"

#include <algorithm>
#include <cmath>

#include "core/motion/StatusBits.h"

namespace velmora {

namespace {

// Holds the lowest and highest point of the current column and writes them, in time order, when
// the column changes. Flush must follow the last Add or that column is lost.
class ColumnThinner {
 public:
  explicit ColumnThinner(std::vector<PlotPoint>& out) : m_out(out) {}
  void Add(long column, PlotPoint p) {
    if (column != m_column) {
      Flush();
      m_column = column;
      m_low = m_high = p;
      m_count = 1;
      return;
    }
    if (p.y < m_low.y) m_low = p;
    if (p.y > m_high.y) m_high = p;
    ++m_count;
  }
  void Flush() {
    if (m_count == 0) return;
    // With equal y throughout, both stay at the column's first point (the comparisons are strict),
    // so one point is written.
    if (m_count == 1 || m_low == m_high) {
      m_out.push_back(m_low);
    } else if (m_low.t < m_high.t) {
      m_out.push_back(m_low);
      m_out.push_back(m_high);
    } else {
      m_out.push_back(m_high);
      m_out.push_back(m_low);
    }
    m_count = 0;
  }

 private:
  std::vector<PlotPoint>& m_out;
  // No real column is -1, so the first Add always starts a column.
  long m_column = -1;
  PlotPoint m_low, m_high;
  int m_count = 0;
};

// first replaces the default {0, 0} range, which would otherwise pull the low or high end toward
// 0.
void Widen(PlotRange& range, double low, double high, bool first) {
  if (first) {
    range = {low, high};
  } else {
    range.low = std::min(range.low, low);
    range.high = std::max(range.high, high);
  }
}

}  // namespace

PlotRange PlotTimeWindow(double spanSeconds, double newestSeconds) {
  const double step = spanSeconds / 10;
  // Worked example, span 10 and newest 23.4: the step is 1, so the window is [14, 24]. With newest
  // 3 the window is [0, 10].
  const double end = std::max(spanSeconds, std::ceil(newestSeconds / step) * step);
  return {end - spanSeconds, end};
}

void BuildPlotLines(const StatusRing& ring, std::uint64_t end,
                    std::chrono::steady_clock::time_point origin, double spanSeconds,
                    double plotWidthPixels, PlotLines& lines) {
  for (std::vector<PlotPoint>* line :
       {&lines.command, &lines.actual, &lines.velocity, &lines.error, &lines.markers})
    line->clear();
  lines.positionRange = lines.velocityRange = lines.errorRange = PlotRange{};
  const std::uint64_t first = ring.Oldest();
  // Samples [Oldest, last) are used, and end cannot reach past what the ring was fed.
  const std::uint64_t last = std::min(end, ring.Fed());
  const auto seconds = [origin](const StatusSample& s) {
    return std::chrono::duration<double>(s.time - origin).count();
  };
  const double newest = last > first ? seconds(ring.At(last - 1)) : 0;
  lines.time = PlotTimeWindow(spanSeconds, newest);
  const double start = lines.time.low;

  std::size_t visible = 0;
  // Thinning depends on the total visible count, so it is counted before any point is added.
  for (std::uint64_t i = first; i < last; ++i) visible += seconds(ring.At(i)) >= start ? 1 : 0;
  lines.visibleSamples = visible;
  const double columns = plotWidthPixels / kPlotColumnPixels;
  // Below one sample a column every sample is a column of its own.
  const bool thin = static_cast<double>(visible) > columns;
  ColumnThinner command(lines.command), actual(lines.actual), velocity(lines.velocity),
      error(lines.error);
  constexpr std::uint32_t kInPosition = 1u << kStatusBitInPosition;
  // Starting true means the first sample held cannot show a rise.
  bool inPosition = true;  // the first sample held has no rise to mark
  long index = 0;
  bool anyVisible = false;
  for (std::uint64_t i = first; i < last; ++i) {
    const StatusSample& s = ring.At(i);
    const double t = seconds(s);
    // The rise is tracked before the window test at the skip, so a sample just inside the window
    // can mark a rise from one just outside it.
    const bool rose = !inPosition && (s.statusWord & kInPosition) != 0;
    inPosition = (s.statusWord & kInPosition) != 0;
    if (t < start) continue;
    if (rose) lines.markers.push_back({t, static_cast<double>(s.actualPos)});
    // Worked example, span 60 s and 800 px: there are 400 columns, and a sample 30 s into the
    // window falls in column 200. Unthinned, each sample gets a column of its own.
    const long column = thin ? static_cast<long>((t - start) / spanSeconds * columns) : index++;
    command.Add(column, {t, static_cast<double>(s.commandPos)});
    actual.Add(column, {t, static_cast<double>(s.actualPos)});
    velocity.Add(column, {t, static_cast<double>(s.actualVel)});
    error.Add(column, {t, static_cast<double>(s.posError)});
    Widen(lines.positionRange, std::min(s.commandPos, s.actualPos), std::max(s.commandPos, s.actualPos),
          !anyVisible);
    Widen(lines.velocityRange, s.actualVel, s.actualVel, !anyVisible);
    Widen(lines.errorRange, s.posError, s.posError, !anyVisible);
    anyVisible = true;
  }
  for (ColumnThinner* line : {&command, &actual, &velocity, &error}) line->Flush();
}

std::optional<PlotRange> FitPlotAxis(PlotRange shown, PlotRange data) {
  double low = data.low, high = data.high;
  if (high - low < 2) {
    low -= 1;
    high += 1;
  }
  const bool inside = low >= shown.low && high <= shown.high;
  // Worked example, shown [0, 100]: data [40, 60] fills 60 < 100, so the new range is [38, 62].
  // Data [20, 60] fills 120, so the range is kept.
  if (inside && (high - low) * 3 >= shown.high - shown.low) return std::nullopt;
  const double margin = (high - low) * 0.1;
  return PlotRange{low - margin, high + margin};
}

}  // namespace velmora
