/*
 * Draws and erases a single progress line on stderr through Err, so under a BusCapture the line
 * goes into that bus's err buffer. Update clamps the percent, restarts the rate baseline whenever
 * the label changes, and redraws only when the whole percent changes. Text builds the line without
 * control characters, and Clear erases it. The destructor calls Clear, so a line that is still
 * shown is erased when the object ends.
 */
#include "cli/Progress.h"

#include <cstdio>

#include "cli/Output.h"

namespace velmora::cli {
namespace {

constexpr int kBarWidth = 30;
// Below this a rate is mostly start-up noise; it is shown as "--".
constexpr double kMinSecondsForRate = 0.2;

std::string RateText(ProgressLine::Unit unit, double rate) {
  // A negative rate means unknown, as when too little time has passed since the label began.
  if (rate < 0) return "--";
  char text[32];
  if (unit == ProgressLine::Unit::Requests) {
    std::snprintf(text, sizeof text, "%.0f req/s", rate);
  } else if (rate >= 1024.0 * 1024.0) {
    std::snprintf(text, sizeof text, "%.1f MiB/s", rate / (1024.0 * 1024.0));
  } else if (rate >= 1024.0) {
    std::snprintf(text, sizeof text, "%.1f KiB/s", rate / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f B/s", rate);
  }
  return text;
}

}  // namespace

std::string TimeLeftText(double seconds) {
  if (seconds < 0) return "--:-- left";
  // Rounds to the nearest second: 40.6 gives 41, shown as "0:41 left"; 3725 gives "1:02:05 left".
  const long long total = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld left", total / 3600, total / 60 % 60,
                  total % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld left", total / 60, total % 60);
  return text;
}

ProgressLine::ProgressLine(Unit unit, bool bar) : m_unit(unit), m_bar(bar) {}

ProgressLine::~ProgressLine() { Clear(); }

std::string ProgressLine::Text(const std::string& label, int percent, bool bar, Unit unit,
                               double rate, double secondsLeft) {
  std::string text = label;
  if (bar) {
    std::string cells(static_cast<std::size_t>(kBarWidth), '-');
    // Integer division: 23% fills 23*30/100 = 6 cells with '#', and 100% fills all 30.
    for (int i = 0; i < percent * kBarWidth / 100; ++i) cells[static_cast<std::size_t>(i)] = '#';
    text += " [" + cells + "]";
  }
  char number[16];
  std::snprintf(number, sizeof number, " %3d%%", percent);
  return text + number + "  " + RateText(unit, rate) + "  " + TimeLeftText(secondsLeft);
}

void ProgressLine::Update(const std::string& label, int percent, std::uint64_t done,
                          Clock::time_point now) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  if (label != m_label) {
    // A new drive (or step): its own rate from here.
    m_label = label;
    m_start = now;
    m_startDone = done;
    m_startPercent = percent;
    // Forces a redraw for the new label even when its percent equals the last one drawn.
    m_percent = -1;
  }
  if (percent == m_percent) return;
  m_percent = percent;
  const double seconds = std::chrono::duration<double>(now - m_start).count();
  double rate = -1;
  double left = -1;
  if (seconds >= kMinSecondsForRate) {
    // The rate counts only what was done since the label changed; a done below the baseline leaves
    // the rate unknown.
    rate = done >= m_startDone ? static_cast<double>(done - m_startDone) / seconds : -1;
    if (percent > m_startPercent)
      left = seconds / (percent - m_startPercent) * (100 - percent);
  }
  // \r returns to the start of the line and \033[K erases to its end, so the new text replaces the
  // old in place.
  Err("\r\033[K%s", Text(label, percent, m_bar, m_unit, rate, left).c_str());
  m_shown = true;
}

void ProgressLine::Clear() {
  if (!m_shown) return;
  Err("\r\033[K");
  m_shown = false;
  // Resetting the shown percent makes the next Update draw even at an unchanged percent.
  m_percent = -1;
}

}  // namespace velmora::cli
