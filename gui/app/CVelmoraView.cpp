#include "gui/app/CVelmoraView.h"

#include "gui/app/AppSession.h"
#include "gui/common/Trace.h"
#include <QPainter>

#include "gui/app/CCommandViewDlg.h"
#include "gui/app/CCrccal.h"
#include "gui/fleet/FleetDialog.h"
#include "gui/common/DisplayFont.h"
#include "gui/common/Prompts.h"
#include "gui/common/DriveErrorBox.h"
#include "gui/connect/DrvInfo.h"
#include "gui/motion/LinearTest.h"
#include "gui/motion/LivePlot.h"
#include "gui/motion/MoveTest.h"
#include "gui/io/IOParaRead.h"
#include "gui/io/IOSetDialog.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveState.h"
#include "gui/params/MotorParaList.h"
#include "gui/params/MotorParaRead.h"
#include "gui/params/ParaRead.h"
#include "core/motion/MotionEdits.h"
#include "core/params/MotorParameters.h"
#include "core/table/PosTable.h"
#include "gui/common/DriveErrorBox.h"
#include "gui/params/ParaRead.h"
#include "gui/table/PosTableRead.h"
#include "gui/table/SeqSet.h"


namespace velmora {

const QString CVelmoraView::kVersionText = QStringLiteral(" Ver0.80 150915 ");

namespace {
const QString kConnectFirst = QStringLiteral("Please select connect button !");
}  // namespace

CVelmoraView::CVelmoraView(QWidget* parent)
    : QWidget(parent), m_background(QStringLiteral(":/art/background.png")),
      m_connectDialog(this), m_paraList(this) {
  setObjectName(QStringLiteral("view"));
  CreateSharedDisplayFont();
}

CVelmoraView::~CVelmoraView() {
  if (m_commandView) CloseCommandView();
  DeleteSharedDisplayFont();
  qCDebug(lcTrace, "~CVelmoraView");
}

void CVelmoraView::paintEvent(QPaintEvent*) {
  // Drawn off-screen first and copied in one piece, so the picture never flickers.
  QPixmap buffer(size());
  buffer.fill(palette().color(QPalette::Base));
  {
    QPainter offscreen(&buffer);
    offscreen.drawPixmap(rect(), m_background);  // the picture fills the client area
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, buffer);
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(Qt::white);
  painter.setPen(Qt::black);
  const QFontMetrics metrics(font());
  painter.drawText(QRect(500, 10, metrics.horizontalAdvance(kVersionText) + 1, metrics.height()),
                   Qt::AlignLeft | Qt::AlignTop, kVersionText);
}

void CVelmoraView::OnConnect() { m_connectDialog.exec(); }

void CVelmoraView::OnDriverInfo() {
  DrvInfo dialog(this);
  dialog.exec();
}

// The view's parameter setting dialog reads the drive itself and closes when that fails.
void CVelmoraView::OnParameters() {
  if (Session().Connected == 0) {
    ShowAppMessage(this, kConnectFirst);
    return;
  }
  Session().ReadDrive = Session().ParamDrive;
  m_paraList.exec();
}

// A failed I/O read has shown its message; the dialog opens anyway with what the store holds.
void CVelmoraView::OnIoSetting() {
  if (Session().Connected == 0) {
    ShowAppMessage(this, kConnectFirst);
    return;
  }
  Session().ReadDrive = Session().IoDrive;
  IOParaRead::Run(this);
  IOSetDialog dialog(this);
  dialog.exec();
}

// A failed read gets ShowDriveError(160, ReadDrive) and leaves the open flag clear; a read the
// user cut short opens nothing either, without a message. TestDrive 100 has no drive record
// either, so it becomes 1 like any ID above it.
void CVelmoraView::OnMovingTest() {
  qCDebug(lcTrace, "OnMotortest() %d", m_movingTestOpen ? 1 : 0);
  Session().TestDrive = UsableTestDrive(Session().TestDrive);
  if (m_movingTestOpen) return;
  Session().ReadDrive = Session().TestDrive;
  if (!ReadForWindow()) return;
  auto* window = new MoveTest(this);
  window->SetOnGone([this] { m_movingTestOpen = false; });
  window->SetOnLivePlot([this](int drive) { OpenLivePlot(drive); });
  // The moving test is what reads the drive while it is open: a plot of another drive would
  // stay empty, so an open plot follows its switches.
  window->SetOnDriveSwitched([this](int drive) {
    if (m_livePlot) m_livePlot->SetDrive(drive);
  });
  window->show();
  m_movingTestOpen = true;
}

// A failed or cut short parameter read opens nothing; a failed table read has shown its own
// message and the window opens with what the store holds.
void CVelmoraView::OnPatternTable() {
  if (m_patternTableOpen) return;
  Session().ReadDrive = Session().SeqDrive;
  if (!ReadForWindow()) return;
  PosTableRead::Run(this, Session().SeqDrive, PosTableTransfer::Mode::Read, Session().PosTable);
  auto* window = new SeqSet(this, [this] { m_patternTableOpen = false; });
  window->show();
  m_patternTableOpen = true;
}

// The motion windows show the drive's parameters as current: they open only after a complete
// read. A failed one adds ShowDriveError(160, ReadDrive); one the user cut short, nothing.
bool CVelmoraView::ReadForWindow() {
  bool cancelled = false;
  if (ParaRead::Run(this, Session().ReadDrive, &cancelled) == 1) return true;
  if (!cancelled) ShowDriveError(Session().DriveLink(), 160, Session().ReadDrive);
  return false;
}

void CVelmoraView::OnCommandView() {
  if (m_commandViewOpen) {
    CloseCommandView();
    return;
  }
  m_commandView = new CCommandViewDlg(this);
  m_commandView->SetOnClose([this] { CloseCommandView(); });
  m_commandView->show();
  CCommandViewDlg* view = m_commandView;
  Link& link = Session().DriveLink();
  SetLogSink(link,
             [view](const std::string& line) { view->AppendLine(QString::fromStdString(line)); });
  link.SetFrameTrace(
      [trace = view->FrameTrace()](const std::string& line) { trace->Add(line); });
  LogCommand(link, "Velmora");
  m_commandViewOpen = true;
}

void CVelmoraView::CloseCommandView() {
  SetLogSink(Session().DriveLink(), {});
  Session().DriveLink().SetFrameTrace(nullptr);
  if (m_commandView) {
    m_commandView->SetOnClose({});
    m_commandView->hide();
    m_commandView->deleteLater();
    m_commandView = nullptr;
  }
  m_commandViewOpen = false;
}

bool CVelmoraView::MotorParametersEnabled() {
  return Session().Connected != 0 && CountPresentDrives(Session().DriveTable) == 1 &&
         Session().DriveTable[1].driveType != 0;
}

// A failed motor-parameter read has shown its message; the list opens anyway with what the
// store holds.
void CVelmoraView::OnMotorParameters() {
  if (!MotorParametersEnabled()) return;
  {
    MotorParaRead reader(this, MotorParamSweep::Mode::Read);
    reader.exec();
  }
  MotorParaList list(this);
  list.exec();
}

void CVelmoraView::OnShowMotion() {}

void CVelmoraView::OnLinearTest() {
  if (CountPresentDrives(Session().DriveTable) < 2) {
    ShowAppMessage(this, tr("2개이상의 드라이버가 연결되어야 합니다."));
    return;
  }
  Session().TestDrive = UsableTestDrive(Session().TestDrive);
  Session().ReadDrive = Session().TestDrive;
  if (!ReadForWindow()) return;
  LinearTest dialog(this);
  dialog.exec();
}

void CVelmoraView::OnLivePlot() {
  if (m_livePlot) {
    OpenLivePlot(0);
    return;
  }
  OpenLivePlot(UsableTestDrive(Session().TestDrive));
}

LivePlot* CVelmoraView::LivePlotWindow() const { return m_livePlot; }

LivePlot* CVelmoraView::OpenLivePlot(int drive) {
  if (!m_livePlot) {
    m_livePlot = new LivePlot(drive > 0 ? drive : UsableTestDrive(Session().TestDrive), this);
    m_livePlot->setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own beside the main window, not inside the view.
    m_livePlot->setWindowFlag(Qt::Window);
  } else if (drive > 0 && drive != m_livePlot->DriveId()) {
    m_livePlot->SetDrive(drive);
  }
  m_livePlot->show();
  m_livePlot->raise();
  m_livePlot->activateWindow();
  return m_livePlot;
}

void CVelmoraView::OnCrcCalculator() {
  CCrccal dialog(this);
  dialog.exec();
}

void CVelmoraView::OnFleet() {
  FleetDialog dialog(this);
  dialog.exec();
}

}  // namespace velmora
