#include "gui/app/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "gui/app/AppSession.h"
#include "gui/app/CAboutDlg.h"
#include "gui/app/CCommandViewDlg.h"
#include "gui/app/CCrccal.h"
#include "gui/fleet/FleetDialog.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/Look.h"
#include "gui/app/CVelmoraView.h"
#include "gui/common/Prompts.h"
#include "gui/connect/CConnectDialog.h"
#include "gui/connect/DrvInfo.h"
#include "gui/io/IOParaRead.h"
#include "gui/io/IOSetDialog.h"
#include "gui/io/Select_ioin.h"
#include "gui/io/Select_ioout.h"
#include "core/drive/DriveOps.h"
#include "core/io/IoTables.h"
#include "gui/firmware/DriverBoot.h"
#include "gui/firmware/QubixBootLoader.h"
#include "core/drive/DriveState.h"
#include "gui/params/DarvixParaList.h"
#include "gui/params/MotorParaList.h"
#include "gui/params/MotorParaRead.h"
#include "core/params/MotorParameters.h"
#include "gui/params/ParaRead.h"
#include "gui/params/SelectRev.h"
#include "core/drive/DriveOps.h"
#include "core/motion/MotionEdits.h"
#include "core/motion/StatusBits.h"
#include "core/motion/StatusHistory.h"
#include "gui/motion/LinearTest.h"
#include "gui/motion/LivePlot.h"
#include "gui/motion/MoveTest.h"
#include "core/table/PosTable.h"
#include "gui/motion/TeachingPos.h"
#include "gui/table/PosTableRead.h"
#include "gui/table/SeqSet.h"
#include <QTableWidget>

namespace velmora {

namespace {

void Settle() {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 150) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

bool Save(QWidget& widget, const QDir& dir, const QString& name) {
  Settle();
  const QString path = dir.filePath(name);
  if (widget.grab().save(path, "PNG")) {
    std::printf("%s\n", qPrintable(path));
    return true;
  }
  std::fprintf(stderr, "velmora: cannot write %s\n", qPrintable(path));
  return false;
}

// The parameter windows against the demo bus: the read progress half way, the parameter list
// with its in-place editor open, Select Revolution, and the motor parameter list and progress.
bool SaveParameterDialogs(CVelmoraView& view, const QDir& dir) {
  bool ok = true;
  Session().ReadDrive = Session().ParamDrive;
  {
    ParaRead read(&view, Session().ParamDrive);
    read.show();
    for (int tick = 0; tick < 20 + 16; ++tick) read.Step();
    ok = Save(read, dir, QStringLiteral("pararead.png")) && ok;
  }
  DarvixParaList& params = view.ParaListDialog();
  if (params.Start()) {
    params.show();
    ok = Save(params, dir, QStringLiteral("parameters.png")) && ok;
    QTableWidget* list = params.List1();
    emit list->cellDoubleClicked(3, DarvixParaList::kValueColumn);
    ok = Save(params, dir, QStringLiteral("parameters-edit.png")) && ok;
    params.OnCloseButton();
  }
  {
    SelectRev select(&view);
    select.show();
    ok = Save(select, dir, QStringLiteral("selectrev.png")) && ok;
  }
  {
    MotorParaRead read(&view, MotorParamSweep::Mode::Read);
    read.show();
    for (int tick = 0; tick < 20 + 60; ++tick) read.Step();
    ok = Save(read, dir, QStringLiteral("motorpararead.png")) && ok;
  }
  {
    MotorParaList motor(&view);
    motor.show();
    ok = Save(motor, dir, QStringLiteral("motorparameters.png")) && ok;
  }
  return ok;
}

// The moving test at rest with the servo on and again during a relative move (lamps lit), and
// the two-axis test with a second drive chosen.
bool SaveMotionDialogs(CVelmoraView& view, const QDir& dir) {
  bool ok = true;
  Session().TestDrive = UsableTestDrive(Session().TestDrive);
  const auto drive = static_cast<std::uint8_t>(Session().TestDrive);
  Darvix_ServoEnable(Session().DriveLink(), drive, 1);
  {
    auto* window = new MoveTest(&view);
    window->show();
    window->OnTimer();
    ok = Save(*window, dir, QStringLiteral("movetest.png")) && ok;
    auto* speed = window->findChild<QLineEdit*>(QStringLiteral("edit1038"));
    speed->setText(QStringLiteral("3000"));
    emit speed->editingFinished();
    window->OnRunRelative();
    ok = Save(*window, dir, QStringLiteral("movetest-moving.png")) && ok;
    window->close();
  }
  Darvix_SlowStop(Session().DriveLink(), drive);
  {
    LinearTest linear(&view);
    linear.OnNext2();
    for (int tick = 0; tick < LinearTest::kReloadTicks; ++tick) linear.OnTimer();
    linear.show();
    ok = Save(linear, dir, QStringLiteral("lineartest.png")) && ok;
  }
  Darvix_ServoEnable(Session().DriveLink(), drive, 0);
  return ok;
}

// Runs the event loop (timers included) for `ms`, or until `done` says so.
void RunFor(int ms, const std::function<bool()>& done = {}) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms && !(done && done())) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

bool InPosition(std::uint8_t drive) {
  std::vector<StatusSample> samples;
  const StatusHistory& history = Session().DriveLink().History();
  const std::uint64_t fed = history.Fed(drive);
  history.CopySince(drive, fed > 0 ? fed - 1 : 0, samples);
  return !samples.empty() && (samples.back().statusWord >> kStatusBitInPosition & 1u) != 0;
}

// The live plot, polling the drive itself, during a relative move (the error peaks while the
// speed ramps) and after it has settled in position.
bool SaveLivePlot(CVelmoraView& view, const QDir& dir) {
  bool ok = true;
  const auto drive = static_cast<std::uint8_t>(UsableTestDrive(Session().TestDrive));
  Darvix_ServoEnable(Session().DriveLink(), drive, 1);
  LivePlot* plot = view.OpenLivePlot(drive);
  plot->resize(900, 600);
  RunFor(600);
  Darvix_MoveSingleAxisIncPos(Session().DriveLink(), drive, 40000, 25000);
  RunFor(1100);
  ok = Save(*plot, dir, QStringLiteral("liveplot-moving.png")) && ok;
  RunFor(10000, [drive] { return InPosition(drive); });
  RunFor(1000);
  ok = Save(*plot, dir, QStringLiteral("liveplot.png")) && ok;
  plot->close();
  Darvix_ServoEnable(Session().DriveLink(), drive, 0);
  return ok;
}

// The main window, the connect dialog, the CRC calculator (disabled and checked controls),
// Select Revolution, the backup window and the live plot in every look, as look-NNN-*.png;
// the look in use is restored and the setting left alone.
bool SaveLooks(CMainFrame& frame, const QDir& dir) {
  bool ok = true;
  const int before = CurrentLook();
  for (int look = kFirstLook; look <= kLastLook; ++look) {
    ApplyLookStyle(look);
    frame.ApplyToolBarLook();
    const QString prefix = QStringLiteral("look-%1-").arg(look);
    ok = Save(frame, dir, prefix + QStringLiteral("main.png")) && ok;
    CConnectDialog& connect = frame.View()->ConnectDialog();
    connect.show();
    ok = Save(connect, dir, prefix + QStringLiteral("connect.png")) && ok;
    connect.hide();
    CCrccal crc(&frame);
    crc.findChild<QLineEdit*>(QStringLiteral("edit1212"))->setText(QStringLiteral("2"));
    crc.show();
    ok = Save(crc, dir, prefix + QStringLiteral("crc.png")) && ok;
    SelectRev select(&frame);
    select.show();
    ok = Save(select, dir, prefix + QStringLiteral("selectrev.png")) && ok;
    FleetDialog fleet(&frame);
    fleet.show();
    ok = Save(fleet, dir, prefix + QStringLiteral("fleet.png")) && ok;
    // What the history holds of the move above.
    LivePlot plot(UsableTestDrive(Session().TestDrive), &frame);
    plot.setWindowFlag(Qt::Window);
    plot.resize(900, 600);
    plot.SetPaused(true);
    plot.show();
    plot.DrawNow();
    ok = Save(plot, dir, prefix + QStringLiteral("liveplot.png")) && ok;
  }
  ApplyLookStyle(before);
  frame.ApplyToolBarLook();
  return ok;
}

// The table windows against the demo bus, whose drive first gets a small pattern: the table
// read half way, the pattern table with a row chosen, and the teaching window.
bool SaveTableDialogs(CVelmoraView& view, const QDir& dir) {
  bool ok = true;
  const auto drive = static_cast<std::uint8_t>(Session().SeqDrive);
  for (int i = 0; i < 12; ++i) {
    PosTableItem item{};
    item.cmd = static_cast<std::uint16_t>(i == 11 ? kCmdStop : (i % 2 ? kCmdIncMove : kCmdAbsMove));
    item.pos = i % 2 ? 2500 : 1000 * i;
    item.lowPps = 100;
    item.highPps = 5000 + 500 * i;
    item.accel = item.decel = 100;
    item.delay = i == 4 ? 500 : 0;
    item.jpTable = 0xFFFF;
    item.conJpt0 = i == 6 ? 2 : 0xFFFF;
    item.conJpt1 = item.conJpt2 = 0xFFFF;
    item.loopCnt = i == 9 ? 3 : 0;
    item.loopJpt = i == 9 ? 7 : 0xFFFF;
    item.loopClr = i == 9 ? 1 : 0xFFFF;
    item.ptMode = i == 3 ? (ptmode::Pt0 | ptmode::End) : 0;
    item.chkInp = i == 2 ? 1 : 0;
    PosTableItemBytes bytes;
    std::memcpy(bytes.data(), &item, bytes.size());
    Darvix_SetPosTableItem(Session().DriveLink(), drive, static_cast<std::uint16_t>(i), bytes);
  }
  {
    PosTableRead read(&view, Session().SeqDrive, PosTableTransfer::Mode::Read, Session().PosTable);
    read.show();
    for (int tick = 0; tick < 7; ++tick) read.Step();
    ok = Save(read, dir, QStringLiteral("postableread.png")) && ok;
  }
  PosTableRead::Run(&view, Session().SeqDrive, PosTableTransfer::Mode::Read, Session().PosTable);
  auto* table = new SeqSet(&view);
  table->show();
  table->OnListClick(3);
  ok = Save(*table, dir, QStringLiteral("patterntable.png")) && ok;
  {
    TeachingPos teaching(table);
    teaching.show();
    ok = Save(teaching, dir, QStringLiteral("teaching.png")) && ok;
  }
  table->close();
  return ok;
}

// The I/O windows against the demo bus: the read progress, the setting dialog after a poll
// (with a user output and a live input to show), and both pickers.
bool SaveIoDialogs(CVelmoraView& view, const QDir& dir) {
  bool ok = true;
  Session().ReadDrive = Session().IoDrive;
  // Some wiring to show: "Stop" on INPUT0, "User OUT3" on OUTPUT4, switched on.
  const auto id = static_cast<std::uint8_t>(Session().IoDrive);
  Darvix_SetIOAssignMap(Session().DriveLink(), id, 15, 14, 1);
  Darvix_SetIOAssignMap(Session().DriveLink(), id, 5, 18, 1);
  Darvix_SetIOOutput(Session().DriveLink(), id, 18, 1);
  {
    IOParaRead read(&view);
    read.show();
    read.Step();
    ok = Save(read, dir, QStringLiteral("iopararead.png")) && ok;
    while (!read.Machine().Finished()) read.Step();
  }
  {
    IOSetDialog dialog(&view);
    dialog.Start();
    dialog.Timer()->stop();
    for (int tick = 0; tick < 2; ++tick) dialog.OnTimer();
    dialog.show();
    ok = Save(dialog, dir, QStringLiteral("iosetting.png")) && ok;
    dialog.OnCloseButton();
  }
  {
    Select_ioin select(&view, 15);
    select.show();
    ok = Save(select, dir, QStringLiteral("selectioin.png")) && ok;
  }
  {
    Select_ioout select(&view, 18);
    select.show();
    ok = Save(select, dir, QStringLiteral("selectioout.png")) && ok;
  }
  return ok;
}

// The two download windows half way through a download of a small image into the demo bus.
bool SaveFirmwareDialogs(CVelmoraView& view, const QDir& dir) {
  QTemporaryDir folder;
  const QString image = folder.filePath(QStringLiteral("V_DRIVE-C_205.bin"));
  QFile file(image);
  if (!folder.isValid() || !file.open(QIODevice::WriteOnly)) return false;
  QByteArray bytes(4000, 0);
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
  file.write(bytes);
  file.close();
  SetFileDialogHandler([&image](const FileDialogCall&) { return image; });
  // FILE SEND's "0" box and the question when the window closes mid-download.
  SetMessageHandler([](const PromptCall& call) {
    return call.buttons == PromptButtons::YesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
  });
  bool ok = true;
  {
    DriverBoot boot(&view);
    boot.show();
    boot.OnFileLoad();
    boot.OnFileSend();
    for (int tick = 0; tick < 2 + 40; ++tick) boot.Step();
    ok = Save(boot, dir, QStringLiteral("driverboot.png")) && ok;
    boot.reject();
  }
  {
    QubixBootLoader qubix(&view);
    qubix.show();
    qubix.OnFileLoad();
    qubix.OnFileSend();
    for (int tick = 0; tick < 1 + 60; ++tick) qubix.Step();
    ok = Save(qubix, dir, QStringLiteral("qubixbootloader.png")) && ok;
    qubix.reject();
  }
  SetFileDialogHandler({});
  return ok;
}

// The backup window after a backup of the demo drives into a scratch folder, with its results.
bool SaveFleetDialog(CVelmoraView& view, const QDir& dir) {
  QTemporaryDir folder;
  if (!folder.isValid()) return false;
  FleetDialog fleet(&view);
  fleet.show();
  fleet.findChild<QLineEdit*>(QStringLiteral("folderEdit"))->setText(folder.path());
  fleet.OnBackup();
  while (fleet.Running()) fleet.Step();
  return Save(fleet, dir, QStringLiteral("fleet.png"));
}

}  // namespace

bool TakeScreenshots(CMainFrame& frame, const QString& dirPath) {
  QDir dir(dirPath);
  if (!QDir().mkpath(dir.path())) {
    std::fprintf(stderr, "velmora: cannot create %s\n", qPrintable(dirPath));
    return false;
  }
  bool ok = Save(frame, dir, QStringLiteral("main.png"));
  CVelmoraView* view = frame.View();

  // Boxes are shown without waiting for a click, saved, and answered with their first button.
  int boxes = 0;
  SetMessageHandler([&](const PromptCall& call) {
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(call);
    box->show();
    ok = Save(*box, dir, QStringLiteral("message-%1.png").arg(++boxes)) && ok;
    return PromptAnswer::Ok;
  });

  CConnectDialog& connect = view->ConnectDialog();
  connect.show();
  ok = Save(connect, dir, QStringLiteral("connect.png")) && ok;

  view->OnCommandView();
  if (CCommandViewDlg* log = view->CommandView()) log->move(frame.x() + 40, frame.y() + 300);
  connect.OnConnect();  // the bus scan; its result box becomes message-1.png
  connect.hide();
  frame.UpdateCommandUI();
  ok = Save(frame, dir, QStringLiteral("main-connected.png")) && ok;
  if (CCommandViewDlg* log = view->CommandView())
    ok = Save(*log, dir, QStringLiteral("commandview.png")) && ok;

  {
    DrvInfo info(&frame);
    info.show();
    ok = Save(info, dir, QStringLiteral("driverinfo.png")) && ok;
  }
  ok = SaveParameterDialogs(*view, dir) && ok;
  ok = SaveMotionDialogs(*view, dir) && ok;
  ok = SaveLivePlot(*view, dir) && ok;
  ok = SaveTableDialogs(*view, dir) && ok;
  ok = SaveIoDialogs(*view, dir) && ok;
  {
    CCrccal crc(&frame);
    crc.findChild<QLineEdit*>(QStringLiteral("edit1212"))->setText(QStringLiteral("3"));
    const char* bytes[] = {"01", "64", "00"};
    for (int i = 0; i < 3; ++i)
      crc.findChild<QLineEdit*>(QStringLiteral("edit%1").arg(1203 + i))
          ->setText(QString::fromLatin1(bytes[i]));
    crc.OnCal();
    crc.show();
    ok = Save(crc, dir, QStringLiteral("crc.png")) && ok;
  }
  {
    CAboutDlg about(&frame);
    about.show();
    ok = Save(about, dir, QStringLiteral("about.png")) && ok;
  }
  view->OnCommandView();
  ok = SaveLooks(frame, dir) && ok;
  // Last: its boxes are answered without being saved.
  ok = SaveFirmwareDialogs(*view, dir) && ok;
  ok = SaveFleetDialog(*view, dir) && ok;
  SetMessageHandler({});
  return ok;
}

}  // namespace velmora
