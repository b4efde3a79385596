// Start-up of the main window: geometry, title, menus, toolbar, status bar, the look setting,
// the enable rules and the view's command guards.

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <utility>

#include "gui/app/AppSession.h"
#include "tests/gui/GuiTestSupport.h"
#include "gui/app/CAboutDlg.h"
#include "gui/app/AppOptions.h"
#include "gui/app/CCommandViewDlg.h"
#include "gui/app/CVelmoraApp.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/CVelmoraView.h"
#include "gui/app/CustomizeDialog.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Look.h"
#include "gui/common/Prompts.h"
#include "core/drive/CommandLog.h"
#include "core/drive/DriveOps.h"
#include "core/drive/DriveState.h"
#include "core/params/DriveSettings.h"
#include "core/table/PosTable.h"
#include "tests/common/OpsOut.h"

using namespace velmora;

// Each slot builds its own CMainFrame, view or app against the shared session, which init() resets
// beforehand.
class MainFrameTest : public QObject {
  Q_OBJECT

 private slots:
  // Shared stores are reset and the application's settings are cleared so that every test sees a
  // first start.
  void init() {
    ResetAllStores();
    // Clearing the settings removes any stored look, so the frame picks its default.
    QSettings(kSettingsOrganization, kSettingsApplication).clear();
  }

  void startsAtFixedGeometryWithTitleAndNoMaximise() {
    CMainFrame frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The frame geometry includes the window decoration. The 630 width matches the 630×472
    // background picture checked later.
    QCOMPARE(frame.frameGeometry(), QRect(200, 200, 630, 592));
    QCOMPARE(frame.windowTitle(), QStringLiteral("Velmora"));
    // The maximise button is removed while the minimise button stays.
    QVERIFY(!(frame.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(frame.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("준비"));
    QStringList indicators;
    // The status bar's three key indicators are read by index 0 to 2.
    for (int i = 0; i < 3; ++i) indicators << frame.Indicator(i)->text();
    QCOMPARE(indicators, QStringList({"CAP", "NUM", "SCRL"}));
  }

  void menusHoldExactlyTheItemsInOrder() {
    CMainFrame frame;
    QStringList seen;
    // The menus are flattened into one list. Each title is followed by its items indented by two
    // spaces, and a separator shows as "-", so order and separators are checked in a single
    // comparison.
    for (QAction* popup : frame.menuBar()->actions()) {
      seen << popup->text();
      for (QAction* item : popup->menu()->actions())
        seen << QStringLiteral("  ") + (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    const QStringList expected = {
        "메뉴(&F)",      "  연결(&C)",       "  드라이버(&D)",
        "  파라메타설정(&P)", "  I/O설정(&I)",     "  테스트(&T)",
        "  시퀀스(&S)",    "  백업/복원…",        "  -",
        "  끝내기(&X)",
        "보기(&V)",      "  도구 모음 및 도킹 창(&T)", "  상태 표시줄(&S)",
        "  통신 명령 VIEW", "  모타 파라미터",      "  Show Motion",
        "  CRC계산기",     "  직선보간테스트",     "  실시간 그래프(&G)",
        "  -",           "  언어 / Language(&L)",
        "도움말(&H)",
        "  Velmora 정보(&A)..."};
    QCOMPARE(seen, expected);

    // Hovering a task command shows its prompt; leaving it shows "준비" again.
    const struct {
      int command;
      const char* prompt;
    } prompts[] = {{kCmdConnect, "드라이버를 연결합니다."},
                   {kCmdDriverInfo, "드라이버정보를 봅니다."},
                   {kCmdParameters, "파라메타를 보거나 수정합니다."},
                   {kCmdIoSetting, "I/O를 설정합니다."},
                   {kCmdMovingTest, "모터테스트를 합니다."},
                   {kCmdPatternTable, "자동 시퀀스를 지정합니다."}};
    for (const auto& p : prompts) {
      // showStatusText sends the action's status tip to the frame, as hovering over the item does.
      frame.Action(p.command)->showStatusText(&frame);
      QCOMPARE(frame.statusBar()->currentMessage(), QString::fromUtf8(p.prompt));
    }
    // An empty status tip event stands for leaving an item. The frame must then put "준비" back
    // instead of leaving the bar blank.
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(&frame, &leave);
    QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("준비"));
  }

  void toolbarHasSixTaskButtonsWithOwnImages() {
    CMainFrame frame;
    frame.show();
    const QList<int> order = {kCmdConnect,   kCmdDriverInfo, kCmdParameters,
                              kCmdIoSetting, kCmdMovingTest, kCmdPatternTable};
    QList<int> seen;
    // The last action on the bar is the customise button; takeLast removes it so the loop covers
    // only the task buttons.
    QList<QAction*> onBar = frame.ToolBar()->actions();
    // The customise button closes the bar.
    QCOMPARE(frame.ToolBar()->widgetForAction(onBar.takeLast())->objectName(),
             QStringLiteral("toolButton126"));
    for (QAction* action : onBar) {
      // Object names carry the command id after a three-character prefix; for example, "cmd32810"
      // gives 32810.
      seen << action->objectName().mid(3).toInt();
      QVERIFY(!action->icon().isNull());
      // Each 91×43 button holds an 83×34 icon, which leaves 8 pixels across and 9 down for the
      // button frame.
      QCOMPARE(frame.ToolBar()->widgetForAction(action)->size(), QSize(91, 43));
    }
    QCOMPARE(seen, order);
    QCOMPARE(frame.ToolBar()->iconSize(), QSize(83, 34));
    // 498 = 6 × 83, one strip cell for each task button.
    QCOMPARE(QPixmap(":/art/toolbar.png").size(), QSize(498, 34));
    QCOMPARE(QPixmap(":/art/background.png").size(), QSize(630, 472));

    // "보기" hides and shows the toolbar and the status bar.
    QAction* statusToggle = frame.Action(kCmdStatusBar);
    // The status bar is toggled twice to check both hiding and showing again.
    statusToggle->trigger();
    QVERIFY(!frame.statusBar()->isVisible());
    statusToggle->trigger();
    QVERIFY(frame.statusBar()->isVisible());
    // The toolbar is switched off through its own toggle action, as the View menu item does.
    frame.ToolBar()->toggleViewAction()->trigger();
    QVERIFY(!frame.ToolBar()->isVisible());
  }

  void customiseShowsAndHidesTaskButtonsInTheirPlaces() {
    CMainFrame frame;
    QAction* customise = frame.Action(kCmdCustomize);
    QVERIFY(customise);
    QCOMPARE(customise->text(), QStringLiteral("사용자 지정..."));
    // The popup is built through QMainWindow, so this is Qt's context menu for the bars. The
    // caller owns it, hence the delete.
    QMenu* popup = static_cast<QMainWindow&>(frame).createPopupMenu();
    QVERIFY(popup->actions().contains(customise));
    delete popup;

    QList<QAction*> buttons = frame.ToolBar()->actions();
    // The customise button is left out, so only the task buttons and their original order remain.
    buttons.removeLast();  // the customise button
    auto taskButtonsOnBar = [&frame, &buttons] {
      QList<QAction*> shown;
      for (QAction* a : frame.ToolBar()->actions())
        if (buttons.contains(a)) shown << a;
      return shown;
    };
    // SetButtonShown gets the full list of task buttons so a hidden button can later be reinserted
    // in its original place.
    CustomizeDialog::SetButtonShown(frame.ToolBar(), buttons, buttons[2], false);
    CustomizeDialog::SetButtonShown(frame.ToolBar(), buttons, buttons[5], false);
    // Hiding buttons 2 and 5 leaves the others in their original order.
    QCOMPARE(taskButtonsOnBar(), (QList<QAction*>{buttons[0], buttons[1], buttons[3], buttons[4]}));
    QVERIFY(frame.Action(kCmdParameters)->isVisible());  // the menu item stays
    // The buttons are reshown in reverse order, and the order still comes back exactly, so
    // placement depends on the list and not on the order of calls.
    CustomizeDialog::SetButtonShown(frame.ToolBar(), buttons, buttons[5], true);
    CustomizeDialog::SetButtonShown(frame.ToolBar(), buttons, buttons[2], true);
    QCOMPARE(taskButtonsOnBar(), buttons);
    // The customise button is still last after the task buttons are reinserted.
    QCOMPARE(frame.ToolBar()->widgetForAction(frame.ToolBar()->actions().last())->objectName(),
             QStringLiteral("toolButton126"));
  }

  void viewPictureFillsTheClientAreaWithVersionText() {
    CMainFrame frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QImage shown = frame.View()->grab().toImage();
    // The picture is stretched to the view's size, ignoring aspect ratio, as the view is expected
    // to draw it.
    const QImage picture =
        QImage(":/art/background.png").scaled(shown.size(), Qt::IgnoreAspectRatio);
    QCOMPARE(shown.pixelColor(300, 300), picture.pixelColor(300, 300));
    // No band of another colour below the picture.
    QCOMPARE(shown.pixelColor(10, shown.height() - 1), picture.pixelColor(10, shown.height() - 1));
    QCOMPARE(CVelmoraView::kVersionText, QStringLiteral(" Ver0.80 150915 "));
    // The text is drawn over the picture at (500, 10) on an opaque white background.
    QCOMPARE(shown.pixelColor(501, 11), QColor(Qt::white));
  }

  // Motor parameters are enabled only when drive 1 is the only drive; the other task commands need
  // only the connection.
  void taskCommandsFollowTheConnection_data() {
    QTest::addColumn<int>("connected");
    QTest::addColumn<QList<int>>("drives");
    QTest::addColumn<bool>("tasksEnabled");
    QTest::addColumn<bool>("motorParametersEnabled");
    QTest::newRow("not connected") << 0 << QList<int>{1} << false << false;
    QTest::newRow("connected, only drive 1") << 1 << QList<int>{1} << true << true;
    QTest::newRow("connected, two drives") << 1 << QList<int>{1, 3} << true << false;
    QTest::newRow("connected, only drive 3") << 1 << QList<int>{3} << true << false;
  }
  // The shared stores are first filled with non-default values so the test can see InitInstance
  // put them back.
  void startUpResetsTheSharedStores() {
    Session().CurDrive = 4;
    Session().DriveTable[7] = DriveRecord{1, 2, 3, 4, 5, 6};
    Session().DriveSettings[4].inputFunction[5] = 9;
    Session().PosTable.items[200].cmd = 1;
    Session().PosTable.items[200].pos = 123;
    const QFont font = QApplication::font();
    {
      // Korean whatever the system says: the texts below are the Korean UI's.
      AppOptions options;
      options.language = QStringLiteral("ko");
      // The app is built in its own scope so that it is destroyed before the test ends.
      CVelmoraApp app{options};
      QVERIFY(app.InitInstance());
      QCOMPARE(Session().DriveTable[7].driveType, 0);
      QCOMPARE(Session().DriveTable[7].subVer1, 0);
      QCOMPARE(Session().DriveTable[7].alarm, 0);
      QCOMPARE(Session().CurDrive, 0);
      QCOMPARE(int(Session().DriveSettings[4].inputFunction[5]), 0);
      // The current drive starts with inputs 1-3 on functions 1-3 and output 1 on function 1.
      const std::uint8_t inputs[12] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      for (int row = 0; row < 12; ++row)
        QCOMPARE(int(Session().DriveSettings[0].inputFunction[row]), int(inputs[row]));
      for (int row = 0; row < 10; ++row)
        QCOMPARE(int(Session().DriveSettings[0].outputFunction[row]), row == 0 ? 1 : 0);
      // Every table item is reset to kNoTableCommand, not just the one changed above.
      for (const PosTableItem& item : Session().PosTable.items) QCOMPARE(item.cmd, kNoTableCommand);
      QCOMPARE(Session().PosTable.items[200].pos, 0);
    }
    // The font saved before is put back so that later tests draw with the same application font.
    QApplication::setFont(font);
  }

  void taskCommandsFollowTheConnection() {
    QFETCH(int, connected);
    QFETCH(QList<int>, drives);
    QFETCH(bool, tasksEnabled);
    QFETCH(bool, motorParametersEnabled);
    CMainFrame frame;
    // A drive counts as present when its driveType is 1.
    for (int id : drives) Session().DriveTable[id].driveType = 1;
    Session().Connected = connected;
    // The enable state is recomputed only by UpdateCommandUI, so it is called after the session
    // has changed.
    frame.UpdateCommandUI();
    // Connect stays enabled in every row.
    QVERIFY(frame.Action(kCmdConnect)->isEnabled());
    for (int command : {kCmdDriverInfo, kCmdParameters, kCmdIoSetting, kCmdMovingTest,
                        kCmdPatternTable, kCmdFleet})
      QCOMPARE(frame.Action(command)->isEnabled(), tasksEnabled);
    QCOMPARE(frame.Action(kCmdMotorParameters)->isEnabled(), motorParametersEnabled);
    // These tools stay enabled whether or not a drive is connected.
    for (int command : {kCmdCommandView, kCmdShowMotion, kCmdLinearTest, kCmdCrcCalculator})
      QVERIFY(frame.Action(command)->isEnabled());
  }

  // Each row is run in order, and its effect carries over to the next. For example, the second 300
  // row is drawn as 216 because the row before made the current colour black.
  void lookIsReadAppliedAndWrittenBack() {
    // In order: a first start, an unknown number (Office 2007 in its current colour, blue at
    // first), a black Office 2007, the unknown number again (now black), Windows 2000.
    const struct {
      int stored;  // 0: nothing stored
      int written;
      int drawnAs;
      const char* style;
    } rows[] = {{0, 214, 214, "fusion"},
                {300, 300, 215, "fusion"},
                {216, 216, 216, "fusion"},
                {300, 300, 216, "fusion"},
                {210, 210, 210, "windows"}};
    for (const auto& row : rows) {
      // The setting is written before the frame is built, since the checks below expect the frame
      // to have read it.
      QSettings settings(kSettingsOrganization, kSettingsApplication);
      if (row.stored == 0)
        settings.remove(kLookKey);
      else
        settings.setValue(kLookKey, row.stored);
      // sync() flushes the value so the frame's own QSettings sees it.
      settings.sync();
      {
        CMainFrame frame;
        QCOMPARE(CurrentLook(), row.written);
        QCOMPARE(QApplication::style()->name().toLower(), QString::fromLatin1(row.style));
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 LookPalette(row.drawnAs).color(QPalette::Window));
        // The radio mark sits on the stored number's item only (none for 300 or 214).
        frame.UpdateCommandUI();
        // The look items 215–218 act as radio items; 214 and 300 are outside that range, so no
        // item is checked for them.
        for (int look = 215; look <= 218; ++look)
          QCOMPARE(frame.Action(look)->isChecked(), look == row.written);
      }
      // The value is reread after the frame has been destroyed, to show what was written back.
      QSettings reread(kSettingsOrganization, kSettingsApplication);
      QCOMPARE(reread.value(kLookKey).toInt(), row.written);
    }
    // The blue and black Office 2007 palettes really differ, so the drawnAs checks above can tell
    // them apart.
    QVERIFY(LookPalette(215).color(QPalette::Window) != LookPalette(216).color(QPalette::Window));
  }

  void guardsOfTheTaskCommands() {
    CMainFrame frame;
    CVelmoraView* view = frame.View();
    PromptRecorder prompts;
    // The parameter and I/O drives are set first so the test can show later which one each command
    // reads.
    Session().ParamDrive = 3;
    Session().IoDrive = 7;

    view->OnParameters();
    view->OnIoSetting();
    // While not connected, both commands refuse with the same English text and read no drive.
    QCOMPARE(prompts.Texts(), QStringList(2, "Please select connect button !"));
    for (const PromptCall& call : prompts.Messages()) {
      QCOMPARE(call.caption, QStringLiteral("Velmora "));
      QCOMPARE(call.owner, view);
      QVERIFY(call.buttons == PromptButtons::Ok);
    }
    QCOMPARE(Session().ReadDrive, 0);

    Session().Connected = 1;
    prompts.Clear();
    view->OnParameters();  // no port: the dialog's parameter read fails and it never shows
    // The parameter command reads the drive stored in ParamDrive.
    QCOMPARE(Session().ReadDrive, 3);
    QCOMPARE(prompts.Messages().size(), std::size_t(1));
    QCOMPARE(prompts.Messages()[0].caption, QStringLiteral("Error Message"));
    QVERIFY(!view->ParaListDialog().isVisible());
    // 32781 while connected is tried against the simulator in tst_io.
    prompts.Clear();

    // The two-axis test looks at the drive table only.
    Session().DriveTable[5].driveType = 1;
    // Only drive 5 is present, so the two-axis test refuses before any read.
    view->OnLinearTest();
    QCOMPARE(prompts.Texts(), QStringList{"2개이상의 드라이버가 연결되어야 합니다."});
    // Drive 9 makes two drives. Connected stays 0, but the two-axis test still goes ahead because
    // it checks only the table.
    Session().DriveTable[9].driveType = 1;
    Session().Connected = 0;
    prompts.Clear();
    Session().TestDrive = 9;
    // No port: the parameter read fails and the communication failure report follows it.
    Session().DriveLink().SetWaitUnitMilliseconds(0.05);
    view->OnLinearTest();
    QCOMPARE(Session().ReadDrive, 9);
    QVERIFY(!prompts.Messages().empty());
    QVERIFY(prompts.Texts().last().startsWith(QStringLiteral("통신 에러입니다.")));

    // The moving test takes drive 1 for a selection of 100 or above (100 has no drive record).
    for (auto [before, after] : {std::pair{101, 1}, std::pair{100, 1}, std::pair{5, 5}}) {
      Session().TestDrive = before;
      prompts.Clear();
      view->OnMovingTest();
      QCOMPARE(Session().TestDrive, after);
      QCOMPARE(Session().ReadDrive, after);
      QVERIFY(prompts.Texts().last().startsWith(QStringLiteral("통신 에러입니다.")));
      QVERIFY(!view->MovingTestOpen());
    }
    Session().DriveLink().SetWaitUnitMilliseconds(2.0);
    // With the moving test already marked open, the command reads nothing, so ReadDrive stays 0.
    view->SetMovingTestOpen(true);
    Session().ReadDrive = 0;
    view->OnMovingTest();
    QCOMPARE(Session().ReadDrive, 0);
  }

  void commandViewTogglesAndEndsOnItsCloseBox() {
    CMainFrame frame;
    frame.show();
    QAction* toggle = frame.Action(kCmdCommandView);
    CVelmoraView* view = frame.View();

    toggle->trigger();
    QVERIFY(view->CommandViewOpen());
    QPointer<CCommandViewDlg> first = view->CommandView();
    QVERIFY(first->windowTitle().startsWith(QStringLiteral("Command View Dialog - ")));
    QVERIFY(first->isVisible());
    QVERIFY(first->Edit()->isReadOnly());
    QCOMPARE(first->Lines(), QStringList{"Velmora"});
    // Opening the view attaches it to the link's command log, so LogCommand lines appear in it.
    QVERIFY(LogAttached(Session().DriveLink()));
    LogCommand(Session().DriveLink(), "Darvix_SlowStop(3, 1);");
    QCOMPARE(first->Lines(), QStringList({"Velmora", "Darvix_SlowStop(3, 1);"}));

    toggle->trigger();
    QVERIFY(!view->CommandViewOpen());
    QVERIFY(!LogAttached(Session().DriveLink()));
    // QTRY waits for the dialog to be deleted, which happens only after the event loop runs.
    QTRY_VERIFY(first.isNull());

    // Its close box ends it like the toggle; the next toggle opens a new, empty view at once.
    toggle->trigger();
    QPointer<CCommandViewDlg> second = view->CommandView();
    // close() returns true, so the close is accepted and ends the view just as the toggle does.
    QVERIFY(second->close());
    QVERIFY(!view->CommandViewOpen());
    QVERIFY(!LogAttached(Session().DriveLink()));
    QTRY_VERIFY(second.isNull());
    toggle->trigger();
    QVERIFY(view->CommandViewOpen());
    QCOMPARE(view->CommandView()->Lines(), QStringList{"Velmora"});

    // Escape ends it the same way.
    QPointer<CCommandViewDlg> third = view->CommandView();
    // Escape reaches the dialog directly and must detach the log too.
    QTest::keyClick(third.data(), Qt::Key_Escape);
    QVERIFY(!view->CommandViewOpen());
    QVERIFY(!LogAttached(Session().DriveLink()));
    QTRY_VERIFY(third.isNull());
  }

  void commandViewTitleFollowsTheLinkCounters() {
    CMainFrame frame;
    frame.show();
    frame.Action(kCmdCommandView)->trigger();
    QPointer<CCommandViewDlg> log = frame.View()->CommandView();
    // The counters are requests, replies, timeouts, CRC errors and resends, in that order, as the
    // literal below spells out.
    QCOMPARE(log->windowTitle(), CCommandViewDlg::TitleWithCounters(0, 0, 0, 0, 0));
    QCOMPARE(log->windowTitle(),
             QStringLiteral("Command View Dialog - 요청 0, 응답 0, 시간 초과 0, CRC 오류 0, 재전송 0"));

    auto bus = test::StartBus({1});
    QVERIFY(bus);
    QCOMPARE(Session().DriveLink().Open(bus->SlavePath(), 115200), 1);
    // Checked in this order: the first reply is lost, the second fails its CRC.
    bus->DropNext(1);
    bus->CorruptNext(1);
    // Trace: call 1 sends a request and times out; call 2 gets a bad CRC and resends, then gets a
    // good reply; call 3 is clean. That makes 4 requests, 3 replies, 1 timeout, 1 CRC error and 1
    // resend.
    for (int n = 0; n < 3; ++n) {
      DriveRecord r;
      Darvix_GetSlaveInfo(Session().DriveLink(), 1, r.driveType, r.mainVer, r.subVer1, r.subVer2, r.motor);
    }
    // Lost, bad then resent, good: four requests, three replies.
    QTRY_COMPARE(log->windowTitle(), CCommandViewDlg::TitleWithCounters(4, 3, 1, 1, 1));
    Session().DriveLink().Close();
    bus.reset();
    // The view is closed again so it is not left attached to the link.
    frame.Action(kCmdCommandView)->trigger();
  }

  void commandViewKeepsAndSavesTheFrameTrace() {
    CMainFrame frame;
    frame.show();
    frame.Action(kCmdCommandView)->trigger();
    QPointer<CCommandViewDlg> log = frame.View()->CommandView();
    // The trace is held through a shared_ptr, so it can still be read after the view is closed.
    const std::shared_ptr<FrameTraceBuffer> trace = log->FrameTrace();
    auto bus = test::StartBus({1});
    QVERIFY(bus);
    Link& link = Session().DriveLink();
    QCOMPARE(link.Open(bus->SlavePath(), 115200), 1);
    DriveRecord r;
    QCOMPARE(Darvix_GetSlaveInfo(link, 1, r.driveType, r.mainVer, r.subVer1, r.subVer2, r.motor), 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bus.txt"));
    std::string error;
    QVERIFY(log->SaveFrameTrace(path, &error));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(saved.readAll()).split(QLatin1Char('\n'));
    // One exchange gives a header, a tx line and an rx line. The final newline adds an empty
    // fourth entry.
    QCOMPARE(lines.size(), 4);  // header, request, reply, and the last line end
    QVERIFY(lines[0].startsWith(QStringLiteral("# frame trace:")));
    QVERIFY2(lines[1].contains(QStringLiteral(" tx id 1: BB CC 01 12")), qPrintable(lines[1]));
    QVERIFY2(lines[2].contains(QStringLiteral(" rx id 1: BB CC 01 12")), qPrintable(lines[2]));
    // A path inside a missing folder makes the save fail and return false.
    QVERIFY(!log->SaveFrameTrace(dir.filePath(QStringLiteral("missing/bus.txt")), &error));

    // Closed, the view takes no more frames.
    frame.Action(kCmdCommandView)->trigger();
    // An exchange after the view is closed adds nothing, so the trace still holds its two frames.
    QCOMPARE(Darvix_GetSlaveInfo(link, 1, r.driveType, r.mainVer, r.subVer1, r.subVer2, r.motor), 1);
    QCOMPARE(trace->Lines().size(), std::size_t{2});
    link.Close();
  }

  void aboutBoxTexts() {
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QStringLiteral("Velmora 정보"));
    QStringList labels;
    for (QLabel* label : about.findChildren<QLabel*>())
      if (!label->text().isEmpty()) labels << label->text();
    QCOMPARE(labels, QStringList{"Velmora, 버전 1.1 150915"});
    auto* ok = about.findChild<QPushButton*>("button1");
    QCOMPARE(ok->text(), QStringLiteral("확인"));
    about.show();
    // Clicking OK accepts the dialog and hides it.
    ok->click();
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
  }

  // Last: it redirects this process's other settings for good.
  void onlyTheLookIsKept() {
#ifdef Q_OS_WIN
    QSKIP("on Windows the look is kept in the registry, which no test folder redirects");
#endif
    // The file name is taken before pinning, so the check below can show that the look still goes
    // to that same file.
    const QString lookFile = QSettings(kSettingsOrganization, kSettingsApplication).fileName();
    PinLookSettingsFile();
    WriteLookSetting(217);
    // The file is opened directly in native format to show the value really reached it.
    QCOMPARE(QSettings(lookFile, QSettings::NativeFormat).value(kLookKey).toInt(), 217);
    QCOMPARE(ReadLookSetting(), 217);
    // Where Qt's file dialogs keep their history is no longer beside the look.
    const QString qtOwn = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    // Qt's own settings no longer share the test's settings folder, while the look's file still
    // does.
    QVERIFY(!qtOwn.startsWith(m_settings.Path()));
    QVERIFY(lookFile.startsWith(m_settings.Path()));
  }

 private:
  // The object lives for the whole test object, so every slot shares the same settings
  // arrangement.
  test::TempSettings m_settings;
};

// QTEST_MAIN provides the application object and runs each private slot, with init() before it.
QTEST_MAIN(MainFrameTest)
#include "tst_main_frame.moc"
