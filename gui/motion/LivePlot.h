#pragma once

#include <QDialog>
#include <chrono>
#include <cstdint>

#include "core/motion/PlotLines.h"
#include "core/motion/StatusHistory.h"
#include "gui/common/PollingTimer.h"

class QCheckBox;
class QComboBox;
class QCPAxis;
class QCPAxisRect;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QPushButton;
class QTimer;

namespace velmora {

// "Live Plot": the status history of one drive over time, modeless. Above, the command and
// actual positions with the velocity on its own axis; below, on the same time axis, the
// position error; a marker where "Inposition" (bit 18) rises. It shows the last 10 s by
// default (2 s to 60 s), can pause, autoscale, and save the drive's history as CSV or the
// plots as PNG.
//
// It reads the drive's ring of the session link's StatusHistory every 50 ms. The readings come from whichever window
// polls; only while no window has polled for a while (and no modal window owns the link) does
// the plot poll the drive itself, once a tick, so that it never adds a request to another
// window's polling.
class LivePlot : public QDialog {
  Q_OBJECT
 public:
  explicit LivePlot(int drive, QWidget* parent = nullptr);
  ~LivePlot() override;

  // Shows `drive` from what its history holds (the combo follows).
  void SetDrive(int drive);
  void SetSpanSeconds(int seconds);
  void SetPaused(bool paused);
  void SetAutoscale(bool on);
  void OnSaveCsv();
  void OnSavePng();
  // One tick of the 50 ms timer: maybe one own poll, then the new samples, then the drawing
  // (at most every RedrawPeriod(); a drawing held back follows when the period is over).
  void OnTimer();
  // Draws what the plot holds now, whatever the period.
  void DrawNow();

  int DriveId() const { return m_drive; }
  int SpanSeconds() const { return m_spanSeconds; }
  bool Paused() const { return m_paused; }
  bool TimerActive() const;
  // Samples taken from the history since the drive was chosen.
  std::uint64_t SampleCount() const { return m_received; }
  // As last drawn: the samples in the visible window, the points of the actual position's
  // line (fewer than the samples when a column of pixels holds more than two), the markers.
  int VisibleSamples() const { return m_visibleSamples; }
  int VisiblePoints() const;
  int VisibleMarkers() const;
  // Whether the last tick sent a status request of its own.
  bool PolledLastTick() const { return m_polledLastTick; }

  static constexpr int kTimerPeriodMs = 50;
  static constexpr int kDefaultSpanSeconds = 10;
  static constexpr int kMaxSpanSeconds = 60;
  // A window that polled within this time is taken to be polling still; the slowest window
  // polls every 100 ms.
  static constexpr std::chrono::milliseconds kOtherPollerGrace{300};
  // After a poll of its own went unanswered, the plot waits this long before the next.
  static constexpr std::chrono::milliseconds kRetryAfterFailure{2000};
  // Drawing both charts costs milliseconds; ten drawings a second, each with every sample that
  // came since the last, keep the picture live at half the cost of one per sample. Windows
  // over 30 s scroll by less than a pixel in 100 ms and are drawn every 200 ms.
  static constexpr std::chrono::milliseconds kRedrawPeriod{100};
  static constexpr std::chrono::milliseconds kLongSpanRedrawPeriod{200};
  std::chrono::milliseconds RedrawPeriod() const {
    return m_spanSeconds > 30 ? kLongSpanRedrawPeriod : kRedrawPeriod;
  }

 private:
  void BuildControls();
  bool MayPoll(std::chrono::steady_clock::time_point now) const;
  void TakeNewSamples();
  void Redraw();
  void ScheduleRedraw();
  void ShowSource(const QString& text);

  PollingTimer m_polling;
  QTimer* m_drawTimer;  // single shot: the drawing held back by kRedrawPeriod
  std::chrono::steady_clock::time_point m_lastDraw{};
  QComboBox* m_driveCombo = nullptr;
  QComboBox* m_spanCombo = nullptr;
  QPushButton* m_pause = nullptr;
  QCheckBox* m_autoscale = nullptr;
  QLabel* m_source = nullptr;
  // One plot widget with two axis rects, the motion above and the error below, whose left and
  // right margins are kept equal so that both have the same time axis.
  QCustomPlot* m_plot = nullptr;
  QCPAxisRect* m_motionRect = nullptr;
  QCPAxisRect* m_errorRect = nullptr;
  QCPGraph* m_commandGraph = nullptr;
  QCPGraph* m_actualGraph = nullptr;
  QCPGraph* m_velocityGraph = nullptr;
  QCPGraph* m_errorGraph = nullptr;
  QCPGraph* m_markerGraph = nullptr;

  int m_drive = 0;
  int m_spanSeconds = kDefaultSpanSeconds;
  bool m_paused = false;
  bool m_autoscaleOn = true;
  bool m_polledLastTick = false;
  std::chrono::steady_clock::time_point m_retryAt{};

  // The plot draws the drive's history ring where it is (StatusHistory::Read), up to the samples it
  // has taken: the ring holds two minutes, more than the longest span, so a longer span shows
  // at once what is already known.
  std::uint64_t m_next = 0;  // history index of the next sample to take
  std::uint64_t m_received = 0;
  int m_visibleSamples = 0;
  bool m_haveOrigin = false;
  std::chrono::steady_clock::time_point m_origin{};
  std::chrono::steady_clock::time_point m_newest{};  // of the samples taken; m_received > 0
  // Prepared once and refilled each drawing; the graphs take whole sorted vectors.
  PlotLines m_lines;
};

}  // namespace velmora
