/*
 * A modeless live plot of one drive's status history. Each 50 ms tick may poll the drive itself
 * when MayPoll finds the link idle; TakeNewSamples then advances m_next and m_received over the
 * drive's StatusRing, and ScheduleRedraw limits Redraw through a single-shot timer. Redraw has
 * BuildPlotLines reduce the ring to the plot's pixel width, fills five graphs in two axis rects
 * with matched margins, and sets the time range, plus the value ranges when autoscale is on.
 * SetDrive resets the counters so the ring's contents show at once. Saving writes the whole
 * history as CSV or a grab of the plot as PNG.
 */
#include "gui/motion/LivePlot.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/drive/DriveState.h"
#include "core/files/AtomicFileWriter.h"
#include "core/link/Link.h"
#include "core/motion/StatusCsv.h"
#include "core/motion/StatusPoll.h"
#include "gui/app/AppSession.h"
#include "gui/common/LocalPath.h"
#include "gui/common/Prompts.h"
#include "gui/app/AppSession.h"

namespace velmora {

namespace {

// Span choices in seconds; SetSpanSeconds clamps any value between the first entry and
// kMaxSpanSeconds.
constexpr int kSpanChoices[] = {2, 5, 10, 20, 30, 60};
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");
const QString kPngFilter = QStringLiteral("PNG (*.png)");

// The format's extension is added unless the name already ends in it.
QString WithExtension(QString path, const QString& extension) {
  // "run" becomes "run.csv" and "run.csv" stays as it is. The test is case-sensitive, so "run.CSV"
  // becomes "run.CSV.csv".
  if (!path.endsWith(extension)) path += extension;
  return path;
}

QString SaveFailure(const QString& path, const std::string& reason) {
  // The notice has three lines: the translated heading, the path, then the writer's reason.
  return QCoreApplication::translate("velmora::LivePlot", "파일을 저장할 수 없습니다.\n") + path +
         QLatin1Char('\n') +
         QString::fromStdString(reason);
}

QCPGraph* AddLine(QCustomPlot* plot, QCPAxis* value, QCPLegend* legend, const QString& name,
                  const QColor& colour) {
  // The key axis is the bottom axis of the value axis's own rect, so every line in a rect shares
  // that rect's time axis.
  QCPGraph* graph = plot->addGraph(value->axisRect()->axis(QCPAxis::atBottom), value);
  graph->setName(name);
  // A one-pixel cosmetic pen takes the rasterizer's fast line path; wider pens go through the
  // general stroker, several times slower for a thousand points.
  QPen pen(colour);
  pen.setWidth(1);
  pen.setCosmetic(true);
  graph->setPen(pen);
  // The graph is taken out of whatever legend it was put in and added to its rect's own legend.
  graph->removeFromLegend();
  graph->addToLegend(legend);
  return graph;
}

void StyleAxis(QCPAxis* axis, const QString& title) {
  axis->setVisible(true);
  axis->setLabel(title);
  // General format with six significant digits: 1234567 is shown as 1.23457e+06.
  axis->setNumberFormat(QStringLiteral("g"));
  axis->setNumberPrecision(6);
}

// An axis rect with its own legend at the top right inside.
QCPAxisRect* AddRect(QCustomPlot* plot, QCPMarginGroup* group, QCPLegend*& legend) {
  auto* rect = new QCPAxisRect(plot);
  // The top and right axes start hidden; StyleAxis makes the motion rect's right axis visible
  // again for the velocity.
  rect->axis(QCPAxis::atTop)->setVisible(false);
  rect->axis(QCPAxis::atRight)->setVisible(false);
  // The shared margin group lines up both rects' left and right edges, so the two time axes span
  // the same pixels.
  rect->setMarginGroup(QCP::msLeft | QCP::msRight, group);
  legend = new QCPLegend;
  rect->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignRight);
  legend->setLayer(QStringLiteral("legend"));
  // Alpha 200 of 255 leaves lines behind the legend faintly visible.
  legend->setBrush(QColor(255, 255, 255, 200));
  return rect;
}

// A new range from the core's autoscale rule; the axis's ticker picks round steps within it.
void FitAxis(QCPAxis* axis, PlotRange data) {
  const std::optional<PlotRange> range =
      FitPlotAxis({axis->range().lower, axis->range().upper}, data);
  // When FitPlotAxis gives no range, the axis keeps its current one.
  if (!range) return;
  axis->setRange(range->low, range->high);
}

// The graphs take whole vectors, sorted by time.
void Fill(QCPGraph* graph, const std::vector<PlotPoint>& line, QVector<QCPGraphData>& scratch) {
  // The same scratch vector is resized for each of the five graphs in a drawing; the second
  // argument to set() says the data is already sorted by key.
  scratch.resize(static_cast<qsizetype>(line.size()));
  for (std::size_t i = 0; i < line.size(); ++i)
    scratch[static_cast<qsizetype>(i)] = QCPGraphData(line[i].t, line[i].y);
  graph->data()->set(scratch, true);
}

}  // namespace

LivePlot::LivePlot(int drive, QWidget* parent)
    : QDialog(parent),
      m_polling(this, kTimerPeriodMs, [this] { OnTimer(); }, Qt::PreciseTimer,
             PollingTimer::UnderModal::Tick),
      m_drawTimer(new QTimer(this)) {
  setObjectName(QStringLiteral("livePlot"));
  setWindowTitle(tr("실시간 그래프"));
  setModal(false);
  BuildControls();
  // Single-shot: ScheduleRedraw starts it for each held-back drawing, and Redraw stops it.
  m_drawTimer->setSingleShot(true);
  connect(m_drawTimer, &QTimer::timeout, this, &LivePlot::Redraw);
  // SetDrive needs the combo and the plot, so it runs only after BuildControls.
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
    if (Session().DriveTable[id].driveType != 0) m_driveCombo->addItem(QString::number(id), id);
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

  m_pause = new QPushButton(tr("일시 정지"), this);
  m_pause->setObjectName(QStringLiteral("plotPause"));
  connect(m_pause, &QPushButton::clicked, this, [this] { SetPaused(!m_paused); });
  bar->addWidget(m_pause);

  m_autoscale = new QCheckBox(tr("자동 배율"), this);
  m_autoscale->setObjectName(QStringLiteral("plotAutoscale"));
  m_autoscale->setChecked(true);
  connect(m_autoscale, &QCheckBox::toggled, this, &LivePlot::SetAutoscale);
  bar->addWidget(m_autoscale);
  bar->addStretch();

  auto* saveCsv = new QPushButton(tr("CSV 저장…"), this);
  saveCsv->setObjectName(QStringLiteral("plotSaveCsv"));
  connect(saveCsv, &QPushButton::clicked, this, &LivePlot::OnSaveCsv);
  bar->addWidget(saveCsv);
  auto* savePng = new QPushButton(tr("PNG 저장…"), this);
  savePng->setObjectName(QStringLiteral("plotSavePng"));
  connect(savePng, &QPushButton::clicked, this, &LivePlot::OnSavePng);
  bar->addWidget(savePng);

  m_plot = new QCustomPlot(this);
  m_plot->setObjectName(QStringLiteral("plotArea"));
  // Drawing without antialiasing keeps a thousand points a drawing cheap.
  m_plot->setNotAntialiasedElements(QCP::aeAll);
  // The default layout is emptied so that it holds only the two rects, motion in row 0 and error
  // in row 1, sized 3 to 2.
  m_plot->plotLayout()->clear();
  auto* group = new QCPMarginGroup(m_plot);
  QCPLegend* motionLegend = nullptr;
  QCPLegend* errorLegend = nullptr;
  m_motionRect = AddRect(m_plot, group, motionLegend);
  m_errorRect = AddRect(m_plot, group, errorLegend);
  m_plot->plotLayout()->addElement(0, 0, m_motionRect);
  m_plot->plotLayout()->addElement(1, 0, m_errorRect);
  m_plot->plotLayout()->setRowStretchFactors({3, 2});

  QCPAxis* positionAxis = m_motionRect->axis(QCPAxis::atLeft);
  QCPAxis* velocityAxis = m_motionRect->axis(QCPAxis::atRight);
  QCPAxis* errorAxis = m_errorRect->axis(QCPAxis::atLeft);
  StyleAxis(m_motionRect->axis(QCPAxis::atBottom), QStringLiteral("[s]"));
  StyleAxis(positionAxis, QStringLiteral("[pulse]"));
  StyleAxis(velocityAxis, QStringLiteral("[pps]"));
  StyleAxis(m_errorRect->axis(QCPAxis::atBottom), QStringLiteral("[s]"));
  StyleAxis(errorAxis, QStringLiteral("[pulse]"));
  // The lower plot is short: a few ticks keep every label readable.
  errorAxis->ticker()->setTickCount(4);

  m_commandGraph =
      AddLine(m_plot, positionAxis, motionLegend, QStringLiteral("Cmd Pos"), QColor(30, 90, 200));
  m_actualGraph = AddLine(m_plot, positionAxis, motionLegend, QStringLiteral("Actual Pos"),
                          QColor(0, 150, 60));
  m_velocityGraph = AddLine(m_plot, velocityAxis, motionLegend, QStringLiteral("Actual Vel"),
                            QColor(220, 120, 0));
  m_markerGraph = AddLine(m_plot, positionAxis, motionLegend, QStringLiteral("Inposition"),
                          QColor(120, 0, 0));
  // "Inposition" is drawn as 9-pixel squares without a connecting line.
  m_markerGraph->setLineStyle(QCPGraph::lsNone);
  m_markerGraph->setScatterStyle(
      QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(QColor(120, 0, 0)), QColor(200, 0, 0), 9));
  m_errorGraph =
      AddLine(m_plot, errorAxis, errorLegend, QStringLiteral("Pos Error"), QColor(180, 0, 160));
  layout->addWidget(m_plot, 1);

  m_source = new QLabel(this);
  m_source->setObjectName(QStringLiteral("plotSource"));
  layout->addWidget(m_source);
}

void LivePlot::SetDrive(int drive) {
  // Out-of-range ids are ignored. Drive 0 is accepted, but MayPoll never polls it.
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
  // A failure timeout from the previous drive does not delay the first poll of the new one.
  m_retryAt = {};
  TakeNewSamples();
  Redraw();
}

void LivePlot::SetSpanSeconds(int seconds) {
  // 90 becomes 60 and 1 becomes 2. A clamped value such as 15 is not in the combo, which then
  // keeps its selection.
  m_spanSeconds = std::clamp(seconds, kSpanChoices[0], kMaxSpanSeconds);
  const int index = m_spanCombo->findData(m_spanSeconds);
  if (index >= 0) m_spanCombo->setCurrentIndex(index);
  Redraw();
}

void LivePlot::SetPaused(bool paused) {
  m_paused = paused;
  m_pause->setText(paused ? tr("계속") : tr("일시 정지"));
  // Resuming draws at once; pausing leaves the last picture in place.
  if (!paused) Redraw();
}

void LivePlot::SetAutoscale(bool on) {
  m_autoscaleOn = on;
  // When called from code, the check box is brought in line; when reached through its own toggled
  // signal, it already matches and is left alone.
  if (m_autoscale->isChecked() != on) m_autoscale->setChecked(on);
  Redraw();
}

bool LivePlot::TimerActive() const { return m_polling.Active(); }

// The plot polls only on a link nobody else is using: connected, no modal window (a sweep,
// a download, a message box) running its own traffic, and no window polling lately.
bool LivePlot::MayPoll(std::chrono::steady_clock::time_point now) const {
  // No open port or no drive id from 1 up means no poll of its own.
  if (Session().DriveLink().PortOpen() == 0 || m_drive < 1) return false;
  if (m_polling.ModalOwnsLink()) return false;
  if (now < m_retryAt) return false;
  const auto lastWindowPoll = Session().DriveLink().History().LastWindowPoll();
  // With no window poll recorded, the plot may poll. Otherwise 300 ms must have passed: a window
  // that polled 120 ms ago blocks the poll.
  return !lastWindowPoll || now - *lastWindowPoll >= kOtherPollerGrace;
}

void LivePlot::OnTimer() {
  const auto now = std::chrono::steady_clock::now();
  // Reset every tick so PolledLastTick describes this tick only.
  m_polledLastTick = false;
  if (MayPoll(now)) {
    AxisStatus reading;
    m_polledLastTick = true;
    const int result = PollAxisStatus(Session().DriveLink(), Session().DriveTable,
                                      static_cast<std::uint8_t>(m_drive), reading,
                                      PollOrigin::Plot);
    if (result == 1) {
      ShowSource(tr("모터 %1: %2 ms마다 읽는 중").arg(m_drive).arg(kTimerPeriodMs));
    } else {
      // No box every 50 ms: the line says it, and the next try waits a little.
      m_retryAt = now + kRetryAfterFailure;
      ShowSource(tr("모터 %1: 응답 없음").arg(m_drive));
    }
  }
  // Samples are taken whether the plot polled or another window did, and a drawing is scheduled
  // only when some arrived.
  const std::uint64_t before = m_received;
  TakeNewSamples();
  if (m_received != before) ScheduleRedraw();
  // After its own poll the source line is already set.
  if (m_polledLastTick) return;
  if (Session().DriveLink().PortOpen() == 0) {
    ShowSource(tr("연결되지 않음"));
  } else if (now >= m_retryAt) {
    // Another window (or a dialog) has the link; it may be reading a different drive.
    const bool fresh = m_received > 0 && now - m_newest < kOtherPollerGrace;
    ShowSource(fresh ? tr("모터 %1: 폴링 창이 읽은 값").arg(m_drive)
                     : tr("모터 %1: 다른 창이 통신 중이라 읽지 않음")
                           .arg(m_drive));
  }
}

void LivePlot::ScheduleRedraw() {
  // Nothing is scheduled while paused or when a drawing is already waiting.
  if (m_paused || m_drawTimer->isActive()) return;
  const auto due = m_lastDraw + RedrawPeriod();
  const auto now = std::chrono::steady_clock::now();
  if (now >= due) {
    Redraw();
    return;
  }
  // With a 100 ms period, a last drawing at 0 ms and samples at 40 ms, the timer fires after 60
  // ms; samples before then add nothing. Rounding up keeps it from firing before the period is
  // over.
  m_drawTimer->start(static_cast<int>(
      std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
}

void LivePlot::DrawNow() { Redraw(); }

void LivePlot::ShowSource(const QString& text) {
  if (m_source->text() != text) m_source->setText(text);
}

void LivePlot::TakeNewSamples() {
  const auto drive = static_cast<std::uint8_t>(m_drive);
  Session().DriveLink().History().Read(drive, [this](const StatusRing& ring) {
    // Samples the ring has already dropped are skipped. With m_next 0, oldest 500 and fed 620,
    // from is 500: m_received grows by 120 and m_next becomes 620.
    const std::uint64_t from = std::max(m_next, ring.Oldest());
    if (from >= ring.Fed()) return;
    if (!m_haveOrigin) {
      // The time origin is the first sample taken for this drive and stays fixed until SetDrive
      // resets it.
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
  // A drawing now makes any held-back one unnecessary.
  m_drawTimer->stop();
  m_lastDraw = std::chrono::steady_clock::now();
  // The width is at least 100 pixels, so BuildPlotLines always has some width even before the
  // widget is laid out.
  const double plotWidth = std::max(100, m_motionRect->width());
  Session().DriveLink().History().Read(
      static_cast<std::uint8_t>(m_drive), [this, plotWidth](const StatusRing& ring) {
        // Lines go up to m_next only, so a drawing never shows samples that TakeNewSamples has not
        // counted.
        BuildPlotLines(ring, m_next, m_origin, m_spanSeconds, plotWidth, m_lines);
      });
  m_visibleSamples = static_cast<int>(m_lines.visibleSamples);
  QVector<QCPGraphData> scratch;
  Fill(m_commandGraph, m_lines.command, scratch);
  Fill(m_actualGraph, m_lines.actual, scratch);
  Fill(m_velocityGraph, m_lines.velocity, scratch);
  Fill(m_errorGraph, m_lines.error, scratch);
  Fill(m_markerGraph, m_lines.markers, scratch);

  const QCPRange time(m_lines.time.low, m_lines.time.high);
  // Both rects get the same time range, so the error lines up under the motion.
  m_motionRect->axis(QCPAxis::atBottom)->setRange(time);
  m_errorRect->axis(QCPAxis::atBottom)->setRange(time);
  // With autoscale off, the value ranges stay where they were.
  if (m_autoscaleOn) {
    FitAxis(m_motionRect->axis(QCPAxis::atLeft), m_lines.positionRange);
    FitAxis(m_motionRect->axis(QCPAxis::atRight), m_lines.velocityRange);
    FitAxis(m_errorRect->axis(QCPAxis::atLeft), m_lines.errorRange);
  }
  // Queued: drawings asked for within one pass of the event loop are drawn once.
  m_plot->replot(QCustomPlot::rpQueuedReplot);
}

int LivePlot::VisiblePoints() const { return m_actualGraph->dataCount(); }
int LivePlot::VisibleMarkers() const { return m_markerGraph->dataCount(); }

// The whole history of the drive, not only what the window shows.
void LivePlot::OnSaveCsv() {
  const QString chosen = GetSaveFileName(this, QString(), QString(), kCsvFilter);
  if (chosen.isEmpty()) return;
  const QString path = WithExtension(chosen, QStringLiteral(".csv"));
  std::vector<StatusSample> samples;
  // The copy starts at history index 0, so it holds everything the ring still has for the drive.
  Session().DriveLink().History().CopySince(static_cast<std::uint8_t>(m_drive), 0, samples);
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
  // An immediate replot makes the grab show the current lines, not a drawing still queued.
  m_plot->replot(QCustomPlot::rpImmediateRefresh);
  if (!m_plot->grab().save(&buffer, "PNG")) {
    // "PNG" is the reason shown when the image cannot be encoded.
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
