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
#include <optional>
#include <string>
#include <vector>

#include "core/drive/DriveState.h"
#include "core/files/AtomicFileWriter.h"
#include "core/link/Link.h"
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

// A new range from the core's autoscale rule, rounded to the axis's nice numbers.
void FitAxis(QValueAxis* axis, PlotRange data) {
  const std::optional<PlotRange> range = FitPlotAxis({axis->min(), axis->max()}, data);
  if (!range) return;
  axis->setRange(range->low, range->high);
  axis->applyNiceNumbers();
}

// The series take whole lists (replace).
void Fill(QList<QPointF>& points, const std::vector<PlotPoint>& line) {
  points.clear();
  points.reserve(static_cast<qsizetype>(line.size()));
  for (const PlotPoint& p : line) points.append(QPointF(p.t, p.y));
}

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
    const bool fresh = m_received > 0 && now - m_newest < kOtherPollerGrace;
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

void LivePlot::TakeNewSamples() {
  ReadStatusRing(static_cast<std::uint8_t>(m_drive), [this](const StatusRing& ring) {
    const std::uint64_t from = std::max(m_next, ring.Oldest());
    if (from >= ring.Fed()) return;
    if (!m_haveOrigin) {
      m_origin = ring.At(from).time;
      m_haveOrigin = true;
    }
    m_received += ring.Fed() - from;
    m_newest = ring.At(ring.Fed() - 1).time;
    m_next = ring.Fed();
  });
}

void LivePlot::Redraw() {
  if (m_paused) return;
  m_drawTimer->stop();
  m_lastDraw = std::chrono::steady_clock::now();
  const double plotWidth = std::max(100.0, m_motionChart->plotArea().width());
  ReadStatusRing(static_cast<std::uint8_t>(m_drive), [this, plotWidth](const StatusRing& ring) {
    BuildPlotLines(ring, m_next, m_origin, m_spanSeconds, plotWidth, m_lines);
  });
  m_visibleSamples = static_cast<int>(m_lines.visibleSamples);
  Fill(m_commandPoints, m_lines.command);
  Fill(m_actualPoints, m_lines.actual);
  Fill(m_velocityPoints, m_lines.velocity);
  Fill(m_errorPoints, m_lines.error);
  Fill(m_markerPoints, m_lines.markers);
  m_commandSeries->replace(m_commandPoints);
  m_actualSeries->replace(m_actualPoints);
  m_velocitySeries->replace(m_velocityPoints);
  m_errorSeries->replace(m_errorPoints);
  m_markerSeries->replace(m_markerPoints);

  const double start = m_lines.time.low, end = m_lines.time.high;
  if (m_motionTime->min() != start || m_motionTime->max() != end) {
    m_motionTime->setRange(start, end);
    m_errorTime->setRange(start, end);
  }
  if (m_autoscaleOn) {
    FitAxis(m_positionAxis, m_lines.positionRange);
    FitAxis(m_velocityAxis, m_lines.velocityRange);
    FitAxis(m_errorAxis, m_lines.errorRange);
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
