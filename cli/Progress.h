#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace velmora::cli {

// The one progress line of a long job on a terminal's stderr:
// "drive 3 firmware [#######-----]  23%  1.6 KiB/s  0:41 left". It is drawn again only when the
// whole percentage (or the label) changes, so a download of thousands of blocks writes at most
// about a hundred lines; the rate and the time left come from what was done since the label
// last changed. Not used when stderr is no terminal: the commands keep their plain lines there.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Unit { Bytes, Requests };

  ProgressLine(Unit unit, bool bar);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `done` counts the unit since the job (or this label) began; percent is 0 ... 100.
  void Update(const std::string& label, int percent, std::uint64_t done,
              Clock::time_point now = Clock::now());
  // Removes the line (before other text, and at the end).
  void Clear();

  // The text of one drawing, without the terminal's control characters.
  static std::string Text(const std::string& label, int percent, bool bar, Unit unit,
                          double rate, double secondsLeft);

 private:
  Unit m_unit;
  bool m_bar;
  bool m_shown = false;
  std::string m_label;
  int m_percent = -1;
  int m_startPercent = 0;
  std::uint64_t m_startDone = 0;
  Clock::time_point m_start;
};

// "0:41 left", "1:02:05 left"; "--:-- left" for a negative (unknown) time.
std::string TimeLeftText(double seconds);

}  // namespace velmora::cli
