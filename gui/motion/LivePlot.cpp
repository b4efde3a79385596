#include "gui/motion/LivePlot.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPixmap>
#include <QPushButton>
#include <QScatterSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <string>

#include "core/drive/DriveState.h"
#include "core/files/AtomicFileWriter.h"
#include "core/link/Link.h"
#include "core/motion/StatusBits.h"
#include "core/motion/StatusCsv.h"
#include "core/motion/StatusPoll.h"
#include "gui/common/LocalPath.h"
#include "gui/common/Prompts.h"

namespace velmora {

namespace {

constexpr int kSpanChoices[] = {2, 5, 10, 20, 30, 60};
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");
const QString kPngFilter = QStringLiteral("PNG (*.png)");

// The format's extension is added unless the name already ends in it.
QString WithExtension(QString path, const QString& extension) {
  if (!path.endsWith(extension)) path += extension;
  return path;
}

QString SaveFailure(const QString& path, const std::string& reason) {
  return QStringLiteral("파일을 저장할 수 없습니다.\n") + path + QLatin1Char('\n') +
         QString::fromStdString(reason);
}

QLineSeries* AddLine(QChart* chart, const QString& name, const QColor& colour) {
  auto* series = new QLineSeries(chart);
  series->setName(name);
  // A one-pixel cosmetic pen takes the rasterizer's fast line path; wider pens go through the
  // general stroker, several times slower for a thousand points.
  QPen pen(colour);
  pen.setWidth(1);
  pen.setCosmetic(true);
  series->setPen(pen);
  chart->addSeries(series);
  return series;
}

QValueAxis* AddAxis(QChart* chart, Qt::Alignment side, const QString& title) {
  auto* axis = new QValueAxis(chart);
  axis->setTitleText(title);
  axis->setLabelFormat(QStringLiteral("%.6g"));
  chart->addAxis(axis, side);
  return axis;
}

QChartView* MakeView(QChart* chart, const QString& name, QWidget* parent) {
  chart->setAnimationOptions(QChart::NoAnimation);
  // The background's shadow is blurred anew at every drawing.
  chart->setDropShadowEnabled(false);
  chart->legend()->setAlignment(Qt::AlignRight);
  chart->setMargins(QMargins(4, 4, 4, 4));
  auto* view = new QChartView(chart, parent);
  view->setObjectName(name);
  view->setRenderHint(QPainter::Antialiasing, false);
  return view;
}

// Autoscale: the range follows [low, high] with some room, and changes only when the data
// leaves it or fills less than a third of it; a new range means new labels and a new layout
// of the chart, the dearest part of a drawing.
void FitAxis(QValueAxis* axis, double low, double high) {
  if (high - low < 2) {
    low -= 1;
    high += 1;
  }
  const double shownLow = axis->min(), shownHigh = axis->max();
  const bool inside = low >= shownLow && high <= shownHigh;
  if (inside && (high - low) * 3 >= shownHigh - shownLow) return;
  const double margin = (high - low) * 0.1;
  axis->setRange(low - margin, high + margin);
  axis->applyNiceNumbers();
}

// Thins a line to at most two points (its lowest and highest, in time order) per column of
// kColumnPixels pixels once there are more samples than columns: what a column shows stays the
// same, peaks included, while a 60 s window draws half the points.
class ColumnThinner {
 public:
  explicit ColumnThinner(QList<QPointF>& out) : m_out(out) {}
  void Add(long column, const QPointF& p) {
    if (column != m_column) {
      Flush();
      m_column = column;
      m_low = m_high = p;
      m_count = 1;
      return;
    }
    if (p.y() < m_low.y()) m_low = p;
    if (p.y() > m_high.y()) m_high = p;
    ++m_count;
  }
  void Flush() {
    if (m_count == 0) return;
    if (m_count == 1 || m_low == m_high) {
      m_out.append(m_low);
    } else if (m_low.x() < m_high.x()) {
      m_out.append(m_low);
      m_out.append(m_high);
    } else {
      m_out.append(m_high);
      m_out.append(m_low);
    }
    m_count = 0;
  }

 private:
  QList<QPointF>& m_out;
  long m_column = -1;
  QPointF m_low, m_high;
  int m_count = 0;
};

constexpr int kColumnPixels = 2;

}  // namespace

LivePlot::LivePlot(int drive, QWidget* parent)
    : QDialog(parent),
      m_polling(this, kTimerPeriodMs, [this] { OnTimer(); }, Qt::PreciseTimer,
             PollingTimer::UnderModal::Tick),
      m_drawTimer(new QTimer(this)) {
  setObjectName(QStringLiteral("livePlot"));
  setWindowTitle(QStringLiteral("Live Plot"));
  setModal(false);
  BuildControls();
  m_drawTimer->setSingleShot(true);
  connect(m_drawTimer, &QTimer::timeout, this, &LivePlot::Redraw);
  SetDrive(drive);
  m_polling.Start();
}

LivePlot::~LivePlot() = default;

void LivePlot::BuildControls() {
  resize(760, 560);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  layout->addLayout(bar);

  bar->addWidget(new QLabel(QStringLiteral("Motor No."), this));
  m_driveCombo = new QComboBox(this);
  m_driveCombo->setObjectName(QStringLiteral("plotDrive"));
  for (int id = 1; id < kDriveCount; ++id)
    if (DriveTable[id].driveType != 0) m_driveCombo->addItem(QString::number(id), id);
  connect(m_driveCombo, &QComboBox::activated, this,
          [this](int index) { SetDrive(m_driveCombo->itemData(index).toInt()); });
  bar->addWidget(m_driveCombo);

  m_spanCombo = new QComboBox(this);
  m_spanCombo->setObjectName(QStringLiteral("plotSpan"));
  for (int seconds : kSpanChoices)
    m_spanCombo->addItem(QStringLiteral("%1 s").arg(seconds), seconds);
  m_spanCombo->setCurrentIndex(m_spanCombo->findData(kDefaultSpanSeconds));
  connect(m_spanCombo, &QComboBox::activated, this,
          [this](int index) { SetSpanSeconds(m_spanCombo->itemData(index).toInt()); });
  bar->addWidget(m_spanCombo);

  m_pause = new QPushButton(QStringLiteral("Pause"), this);
  m_pause->setObjectName(QStringLiteral("plotPause"));
  connect(m_pause, &QPushButton::clicked, this, [this] { SetPaused(!m_paused); });
  bar->addWidget(m_pause);

  m_autoscale = new QCheckBox(QStringLiteral("Autoscale"), this);
  m_autoscale->setObjectName(QStringLiteral("plotAutoscale"));
  m_autoscale->setChecked(true);
  connect(m_autoscale, &QCheckBox::toggled, this, &LivePlot::SetAutoscale);
  bar->addWidget(m_autoscale);
  bar->addStretch();

  auto* saveCsv = new QPushButton(QStringLiteral("Save CSV…"), this);
  saveCsv->setObjectName(QStringLiteral("plotSaveCsv"));
  connect(saveCsv, &QPushButton::clicked, this, &LivePlot::OnSaveCsv);
  bar->addWidget(saveCsv);
  auto* savePng = new QPushButton(QStringLiteral("Save PNG…"), this);
  savePng->setObjectName(QStringLiteral("plotSavePng"));
  connect(savePng, &QPushButton::clicked, this, &LivePlot::OnSavePng);
  bar->addWidget(savePng);

  m_plots = new QWidget(this);
  m_plots->setObjectName(QStringLiteral("plotArea"));
  auto* plots = new QVBoxLayout(m_plots);
  plots->setContentsMargins(0, 0, 0, 0);
  plots->setSpacing(0);

  m_motionChart = new QChart;
  m_commandSeries = AddLine(m_motionChart, QStringLiteral("Cmd Pos"), QColor(30, 90, 200));
  m_actualSeries = AddLine(m_motionChart, QStringLiteral("Actual Pos"), QColor(0, 150, 60));
  m_velocitySeries = AddLine(m_motionChart, QStringLiteral("Actual Vel"), QColor(220, 120, 0));
  m_markerSeries = new QScatterSeries(m_motionChart);
  m_markerSeries->setName(QStringLiteral("Inposition"));
  m_markerSeries->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  m_markerSeries->setMarkerSize(9);
  m_markerSeries->setColor(QColor(200, 0, 0));
  m_markerSeries->setBorderColor(QColor(120, 0, 0));
  m_motionChart->addSeries(m_markerSeries);
  m_motionTime = AddAxis(m_motionChart, Qt::AlignBottom, QStringLiteral("[s]"));
  m_positionAxis = AddAxis(m_motionChart, Qt::AlignLeft, QStringLiteral("[pulse]"));
  m_velocityAxis = AddAxis(m_motionChart, Qt::AlignRight, QStringLiteral("[pps]"));
  for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(m_commandSeries),
                             static_cast<QAbstractSeries*>(m_actualSeries),
                             static_cast<QAbstractSeries*>(m_markerSeries)}) {
    s->attachAxis(m_motionTime);
    s->attachAxis(m_positionAxis);
  }
  m_velocitySeries->attachAxis(m_motionTime);
  m_velocitySeries->attachAxis(m_velocityAxis);
  plots->addWidget(MakeView(m_motionChart, QStringLiteral("plotMotion"), m_plots), 3);

  m_errorChart = new QChart;
  m_errorSeries = AddLine(m_errorChart, QStringLiteral("Pos Error"), QColor(180, 0, 160));
  m_errorTime = AddAxis(m_errorChart, Qt::AlignBottom, QStringLiteral("[s]"));
  m_errorAxis = AddAxis(m_errorChart, Qt::AlignLeft, QStringLiteral("[pulse]"));
  m_errorSeries->attachAxis(m_errorTime);
  m_errorSeries->attachAxis(m_errorAxis);
  plots->addWidget(MakeView(m_errorChart, QStringLiteral("plotError"), m_plots), 2);
  // One time axis for both: the error chart's margins make up for the different widths of the
  // value labels and legends, so its plot area has the left and right edges of the one above.
  connect(m_motionChart, &QChart::plotAreaChanged, this, &LivePlot::AlignErrorPlot);
  connect(m_errorChart, &QChart::plotAreaChanged, this, &LivePlot::AlignErrorPlot);
  layout->addWidget(m_plots, 1);

  m_source = new QLabel(this);
  m_source->setObjectName(QStringLiteral("plotSource"));
  layout->addWidget(m_source);
}

void LivePlot::AlignErrorPlot() {
  const QRectF above = m_motionChart->plotArea();
  const QRectF below = m_errorChart->plotArea();
  if (above.width() <= 0 || below.width() <= 0) return;
  const int left = qRound(above.left() - below.left());
  const int right = qRound((m_motionChart->size().width() - above.right()) -
                           (m_errorChart->size().width() - below.right()));
  if (left == 0 && right == 0) return;
  QMargins margins = m_errorChart->margins();
  margins.setLeft(std::max(0, margins.left() + left));
  margins.setRight(std::max(0, margins.right() + right));
  if (margins != m_errorChart->margins()) m_errorChart->setMargins(margins);
}

void LivePlot::SetDrive(int drive) {
  if (drive < 0 || drive >= kDriveCount) return;
  m_drive = drive;
  int index = m_driveCombo->findData(drive);
  if (index < 0) {
    m_driveCombo->addItem(QString::number(drive), drive);
    index = m_driveCombo->count() - 1;
  }
  m_driveCombo->setCurrentIndex(index);
  m_samples.clear();
  m_markers.clear();
  m_received = 0;
  m_haveOrigin = false;
  m_next = 0;  // what the history already holds is shown at once
  m_retryAt = {};
  TakeNewSamples();
  Redraw();
}

void LivePlot::SetSpanSeconds(int seconds) {
  m_spanSeconds = std::clamp(seconds, kSpanChoices[0], kMaxSpanSeconds);
  const int index = m_spanCombo->findData(m_spanSeconds);
  if (index >= 0) m_spanCombo->setCurrentIndex(index);
  Redraw();
}

void LivePlot::SetPaused(bool paused) {
  m_paused = paused;
  m_pause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  if (!paused) Redraw();
}

void LivePlot::SetAutoscale(bool on) {
  m_autoscaleOn = on;
  if (m_autoscale->isChecked() != on) m_autoscale->setChecked(on);
  Redraw();
}

bool LivePlot::TimerActive() const { return m_polling.Active(); }

// The plot polls only on a link nobody else is using: connected, no modal window (a sweep,
// a download, a message box) running its own traffic, and no window polling lately.
bool LivePlot::MayPoll(std::chrono::steady_clock::time_point now) const {
  if (PortOpen == 0 || m_drive < 1) return false;
  if (m_polling.ModalOwnsLink()) return false;
  if (now < m_retryAt) return false;
  const auto lastWindowPoll = LastWindowPoll();
  return !lastWindowPoll || now - *lastWindowPoll >= kOtherPollerGrace;
}

void LivePlot::OnTimer() {
  const auto now = std::chrono::steady_clock::now();
  m_polledLastTick = false;
  if (MayPoll(now)) {
    AxisStatus reading;
    m_polledLastTick = true;
    const int result =
        PollAxisStatus(static_cast<std::uint8_t>(m_drive), reading, PollOrigin::Plot);
    if (result == 1) {
      ShowSource(QStringLiteral("Motor %1: polled every %2 ms").arg(m_drive).arg(kTimerPeriodMs));
    } else {
      // No box every 50 ms: the line says it, and the next try waits a little.
      m_retryAt = now + kRetryAfterFailure;
      ShowSource(QStringLiteral("Motor %1: no answer").arg(m_drive));
    }
  }
  const std::uint64_t before = m_received;
  TakeNewSamples();
  if (m_received != before) ScheduleRedraw();
  if (m_polledLastTick) return;
  if (PortOpen == 0) {
    ShowSource(QStringLiteral("Not connected"));
  } else if (now >= m_retryAt) {
    // Another window (or a dialog) has the link; it may be reading a different drive.
    const bool fresh = !m_samples.empty() && now - m_samples.back().time < kOtherPollerGrace;
    ShowSource(fresh ? QStringLiteral("Motor %1: readings of the polling window").arg(m_drive)
                     : QStringLiteral("Motor %1: not read while another window uses the link")
                           .arg(m_drive));
  }
}

void LivePlot::ScheduleRedraw() {
  if (m_paused || m_drawTimer->isActive()) return;
  const auto due = m_lastDraw + RedrawPeriod();
  const auto now = std::chrono::steady_clock::now();
  if (now >= due) {
    Redraw();
    return;
  }
  m_drawTimer->start(static_cast<int>(
      std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
}

void LivePlot::DrawNow() { Redraw(); }

void LivePlot::ShowSource(const QString& text) {
  if (m_source->text() != text) m_source->setText(text);
}

double LivePlot::Seconds(std::chrono::steady_clock::time_point t) const {
  return std::chrono::duration<double>(t - m_origin).count();
}

void LivePlot::TakeNewSamples() {
  m_incoming.clear();
  m_next = CopyStatusSamples(static_cast<std::uint8_t>(m_drive), m_next, m_incoming);
  if (m_incoming.empty()) return;
  if (!m_haveOrigin) {
    m_origin = m_incoming.front().time;
    m_haveOrigin = true;
  }
  constexpr std::uint32_t kInPosition = 1u << kStatusBitInPosition;
  for (const StatusSample& sample : m_incoming) {
    if (!m_samples.empty() && (m_samples.back().statusWord & kInPosition) == 0 &&
        (sample.statusWord & kInPosition) != 0)
      m_markers.push_back(sample);
    m_samples.push_back(sample);
    ++m_received;
  }
  const auto keepFrom = m_samples.back().time - std::chrono::seconds(kMaxSpanSeconds);
  while (m_samples.size() > kStatusHistoryCapacity || m_samples.front().time < keepFrom)
    m_samples.pop_front();
  while (!m_markers.empty() && m_markers.front().time < keepFrom) m_markers.pop_front();
}

void LivePlot::Redraw() {
  if (m_paused) return;
  m_drawTimer->stop();
  m_lastDraw = std::chrono::steady_clock::now();
  // The time axis moves in steps of a tenth of the window rather than with every drawing: its
  // labels and the charts' layout then stay as they are between steps.
  const double span = m_spanSeconds;
  const double step = span / 10;
  const double newest = m_samples.empty() ? 0 : Seconds(m_samples.back().time);
  const double end = std::max(span, std::ceil(newest / step) * step);
  const double start = end - span;

  m_commandPoints.clear();
  m_actualPoints.clear();
  m_velocityPoints.clear();
  m_errorPoints.clear();
  m_markerPoints.clear();
  double posLow = 0, posHigh = 0, velLow = 0, velHigh = 0, errLow = 0, errHigh = 0;
  bool first = true;
  const double plotWidth = std::max(100.0, m_motionChart->plotArea().width());
  const double columns = plotWidth / kColumnPixels;
  std::size_t visible = 0;
  for (const StatusSample& s : m_samples) visible += Seconds(s.time) >= start ? 1 : 0;
  m_visibleSamples = static_cast<int>(visible);
  // Below one sample a column every sample is a column of its own.
  const bool thin = static_cast<double>(visible) > columns;
  ColumnThinner command(m_commandPoints), actual(m_actualPoints), velocity(m_velocityPoints),
      error(m_errorPoints);
  long index = 0;
  for (const StatusSample& s : m_samples) {
    const double t = Seconds(s.time);
    if (t < start) continue;
    const long column = thin ? static_cast<long>((t - start) / span * columns) : index++;
    command.Add(column, QPointF(t, s.commandPos));
    actual.Add(column, QPointF(t, s.actualPos));
    velocity.Add(column, QPointF(t, s.actualVel));
    error.Add(column, QPointF(t, s.posError));
    const double lowPos = std::min(s.commandPos, s.actualPos);
    const double highPos = std::max(s.commandPos, s.actualPos);
    if (first) {
      posLow = lowPos, posHigh = highPos;
      velLow = velHigh = s.actualVel;
      errLow = errHigh = s.posError;
      first = false;
    } else {
      posLow = std::min(posLow, lowPos), posHigh = std::max(posHigh, highPos);
      velLow = std::min<double>(velLow, s.actualVel), velHigh = std::max<double>(velHigh, s.actualVel);
      errLow = std::min<double>(errLow, s.posError), errHigh = std::max<double>(errHigh, s.posError);
    }
  }
  for (ColumnThinner* line : {&command, &actual, &velocity, &error}) line->Flush();
  for (const StatusSample& m : m_markers) {
    const double t = Seconds(m.time);
    if (t >= start) m_markerPoints.append(QPointF(t, m.actualPos));
  }
  m_commandSeries->replace(m_commandPoints);
  m_actualSeries->replace(m_actualPoints);
  m_velocitySeries->replace(m_velocityPoints);
  m_errorSeries->replace(m_errorPoints);
  m_markerSeries->replace(m_markerPoints);

  if (m_motionTime->min() != start || m_motionTime->max() != end) {
    m_motionTime->setRange(start, end);
    m_errorTime->setRange(start, end);
  }
  if (m_autoscaleOn) {
    FitAxis(m_positionAxis, posLow, posHigh);
    FitAxis(m_velocityAxis, velLow, velHigh);
    FitAxis(m_errorAxis, errLow, errHigh);
  }
}

int LivePlot::VisiblePoints() const { return static_cast<int>(m_actualSeries->count()); }
int LivePlot::VisibleMarkers() const { return static_cast<int>(m_markerSeries->count()); }

// The whole history of the drive, not only what the window shows.
void LivePlot::OnSaveCsv() {
  const QString chosen = GetSaveFileName(this, QString(), QString(), kCsvFilter);
  if (chosen.isEmpty()) return;
  const QString path = WithExtension(chosen, QStringLiteral(".csv"));
  std::vector<StatusSample> samples;
  CopyStatusSamples(static_cast<std::uint8_t>(m_drive), 0, samples);
  std::string error;
  if (!WriteStatusCsv(LocalPath(path), samples, &error))
    m_polling.Held([&] { ShowNotice(this, SaveFailure(path, error)); });
}

void LivePlot::OnSavePng() {
  const QString chosen = GetSaveFileName(this, QString(), QString(), kPngFilter);
  if (chosen.isEmpty()) return;
  const QString path = WithExtension(chosen, QStringLiteral(".png"));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  std::string error;
  if (!m_plots->grab().save(&buffer, "PNG")) {
    error = "PNG";
  } else if (WriteFileAtomically(LocalPath(path),
                                 std::string_view(bytes.constData(),
                                                  static_cast<std::size_t>(bytes.size())),
                                 &error)) {
    return;
  }
  m_polling.Held([&] { ShowNotice(this, SaveFailure(path, error)); });
}

}  // namespace velmora
