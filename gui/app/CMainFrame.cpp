/*
 * Builds the main window around the view: menus, a toolbar and a status bar. Their actions are all
 * made by AddCommand and kept in m_actions by command id, so later steps look them up by id.
 * RouteCommands wires each action to a view handler or a frame slot. UpdateCommandUI then enables
 * actions from the session's connection state and re-checks the look items; it runs on a 200 ms
 * timer, before each menu opens and after each routed command. An application-wide event filter
 * feeds key events to the CAP/NUM/SCRL panes, and the frame keeps a fixed outer size and will not
 * stay maximised.
 */
#include "gui/app/CMainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "gui/app/AppSession.h"
#include "gui/app/CAboutDlg.h"
#include "gui/app/CVelmoraView.h"
#include "gui/app/CustomizeDialog.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Look.h"
#include "gui/app/UiLanguage.h"
#include "gui/common/Prompts.h"
#include "gui/common/Trace.h"
#include "core/drive/DriveState.h"


namespace velmora {

// The status pane's idle text, also shown whenever a status tip is empty.
QString CMainFrame::ReadyText() { return tr("준비"); }

namespace {

// The toolbar images are 83 x 34 slices, and each button is 8 x 9 pixels larger than its image.
constexpr int kToolImageWidth = 83;
constexpr int kToolImageHeight = 34;
constexpr int kToolButtonWidth = 91;
constexpr int kToolButtonHeight = 43;

// X11 modifier bits of key events: Lock (Caps Lock) and Mod2 (Num Lock on common layouts).
constexpr quint32 kX11LockMask = 0x02;
constexpr quint32 kX11Mod2Mask = 0x10;

// Tooltip of a toolbar button: the menu text without its mnemonic suffix "(&X)".
QString ToolTipOf(const QString& menuText) {
  QString text = menuText;
  // For "연결(&C)" the mnemonic starts at index 2, so the text is cut to "연결". A bare "&X" keeps its
  // text and only loses the '&'. A "(&" at index 0 is not cut.
  const int mnemonic = text.indexOf(QStringLiteral("(&"));
  if (mnemonic > 0) text.truncate(mnemonic);
  return text.remove(QLatin1Char('&'));
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("mainFrame"));
  // Frame construction reads the stored look; creation applies it.
  const int look = ReadLookSetting();
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  setWindowIcon(QIcon(QStringLiteral(":/art/icon.png")));
  // The look is applied before the view and bars exist, so CreateToolBar applies the toolbar
  // palette again once the bar is made.
  OnApplicationLook(look);

  m_view = new CVelmoraView(this);
  setCentralWidget(m_view);
  // The order matters: the menu bar creates every action, the toolbar and status bar look some of
  // them up, and RouteCommands connects them all.
  CreateMenuBar();
  CreateToolBar();
  CreateStatusBar();
  RouteCommands();

  // FitOuterSize fits this position and size again once the decorations are known.
  move(kLeft, kTop);
  resize(kWidth, kHeight);
  setWindowTitle(QStringLiteral("Velmora"));

  m_updateTimer = new QTimer(this);
  m_updateTimer->setInterval(200);
  connect(m_updateTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
  m_updateTimer->start();
  // Runs once now so the enabled states are right before the first tick.
  UpdateCommandUI();
  // Installed on the application, so key events for every window reach eventFilter. The destructor
  // removes it.
  qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame() {
  qApp->removeEventFilter(this);
  qCDebug(lcTrace, "~CMainFrame");
}

// Every command goes through here. Its object name is "cmd" plus the id, and UpdateCommandUI
// compares that name with the current look to check look items.
QAction* CMainFrame::AddCommand(int command, const QString& text, const QString& statusTip) {
  auto* action = new QAction(text, this);
  action->setObjectName(QStringLiteral("cmd%1").arg(command));
  action->setStatusTip(statusTip);
  action->setToolTip(ToolTipOf(text));
  m_actions.insert(command, action);
  return action;
}

void CMainFrame::CreateMenuBar() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("menuBar"));

  QMenu* file = bar->addMenu(tr("메뉴(&F)"));
  file->addAction(AddCommand(kCmdConnect, tr("연결(&C)"),
                             tr("드라이버를 연결합니다.")));
  file->addAction(AddCommand(kCmdDriverInfo, tr("드라이버(&D)"),
                             tr("드라이버정보를 봅니다.")));
  file->addAction(AddCommand(kCmdParameters, tr("파라메타설정(&P)"),
                             tr("파라메타를 보거나 수정합니다.")));
  file->addAction(AddCommand(kCmdIoSetting, tr("I/O설정(&I)"),
                             tr("I/O를 설정합니다.")));
  file->addAction(AddCommand(kCmdMovingTest, tr("테스트(&T)"),
                             tr("모터테스트를 합니다.")));
  file->addAction(AddCommand(kCmdPatternTable, tr("시퀀스(&S)"),
                             tr("자동 시퀀스를 지정합니다.")));
  file->addAction(AddCommand(kCmdFleet, tr("백업/복원…"),
                             tr("드라이버 설정을 백업하거나 복원합니다.")));
  file->addSeparator();
  file->addAction(AddCommand(kCmdExit, tr("끝내기(&X)")));

  QMenu* view = bar->addMenu(tr("보기(&V)"));
  QMenu* toolbars = view->addMenu(tr("도구 모음 및 도킹 창(&T)"));
  // This action has no menu entry of its own. It appears in the toolbar list, the toolbar's
  // drop-down and the bars' context menu.
  AddCommand(kCmdCustomize, tr("사용자 지정..."));
  toolbars->setObjectName(QStringLiteral("cmd%1").arg(kCmdToolbarList));
  // Filled when the toolbar exists: the list of toolbars with their show/hide marks.
  connect(toolbars, &QMenu::aboutToShow, this, [this, toolbars] {
    // Rebuilt on each opening, so the toolbar's show/hide action and the customise entry are each
    // listed once.
    toolbars->clear();
    if (m_toolBar) toolbars->addAction(m_toolBar->toggleViewAction());
    toolbars->addSeparator();
    toolbars->addAction(m_actions.value(kCmdCustomize));
  });
  QAction* statusBarToggle = AddCommand(kCmdStatusBar, tr("상태 표시줄(&S)"));
  statusBarToggle->setCheckable(true);
  statusBarToggle->setChecked(true);
  view->addAction(statusBarToggle);
  view->addAction(AddCommand(kCmdCommandView, tr("통신 명령 VIEW")));
  view->addAction(AddCommand(kCmdMotorParameters, tr("모타 파라미터")));
  view->addAction(AddCommand(kCmdShowMotion, QStringLiteral("Show Motion")));
  view->addAction(AddCommand(kCmdCrcCalculator, tr("CRC계산기")));
  view->addAction(AddCommand(kCmdLinearTest, tr("직선보간테스트")));
  view->addAction(AddCommand(kCmdLivePlot, tr("실시간 그래프(&G)")));
  view->addSeparator();
  AddLanguageMenu(view);

  QMenu* help = bar->addMenu(tr("도움말(&H)"));
  help->addAction(AddCommand(kCmdAbout, tr("Velmora 정보(&A)...")));

  // Each top menu refreshes the enabled states just before it opens, so a menu never waits for the
  // timer.
  for (QMenu* menu : {file, view, help})
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);

  // Looks 215-218 carry the texts of the look menu; they appear in the bars' context menu.
  auto* looks = new QActionGroup(this);
  const struct {
    int command;
    const char* text;
  } lookItems[] = {{215, QT_TR_NOOP("Office 2007(파랑 스타일)(&B)")},
                   {216, QT_TR_NOOP("Office 2007(검정 스타일)(&L)")},
                   {217, QT_TR_NOOP("Office 2007(은색 스타일)(&S)")},
                   {218, QT_TR_NOOP("Office 2007(바다색 스타일)(&A)")}};
  for (const auto& item : lookItems) {
    QAction* action = AddCommand(item.command, tr(item.text));
    action->setCheckable(true);
    // Only the item whose command equals the stored look starts checked, and the action group
    // keeps one checked at a time.
    action->setChecked(CurrentLook() == item.command);
    looks->addAction(action);
    m_lookActions << action;
    // Copied into the lambda so each item applies its own look.
    const int command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { OnApplicationLook(command); });
  }
}

// Both languages name the menu and each choice names itself, so that a user who reads only one
// of them finds it. The windows are built with their texts, so a choice takes effect at the
// next start; the box says so in both languages.
void CMainFrame::AddLanguageMenu(QMenu* view) {
  QMenu* menu = view->addMenu(QStringLiteral("언어 / Language(&L)"));
  menu->setObjectName(QStringLiteral("languageMenu"));
  auto* group = new QActionGroup(this);
  const struct {
    Language language;
    const char* name;
    const char* text;
  } choices[] = {{Language::Korean, "languageKorean", "한국어"},
                 {Language::English, "languageEnglish", "English"}};
  for (const auto& choice : choices) {
    QAction* action = menu->addAction(QString::fromUtf8(choice.text));
    action->setObjectName(QString::fromLatin1(choice.name));
    action->setCheckable(true);
    action->setChecked(UiLanguage() == choice.language);
    group->addAction(action);
    const Language language = choice.language;
    connect(action, &QAction::triggered, this, [this, language] {
      WriteLanguageSetting(language);
      ShowAppMessage(this, QStringLiteral("언어는 프로그램을 다시 시작하면 바뀝니다.\n"
                                          "The language changes when Velmora is started again."));
    });
  }
}

void CMainFrame::ApplyToolBarLook() {
  // A null toolbar is skipped. CreateToolBar calls this again once the bar exists.
  if (!m_toolBar) return;
  // Autofill makes the bar paint its palette's background.
  m_toolBar->setAutoFillBackground(true);
  m_toolBar->setPalette(ToolBarPalette(CurrentLook()));
}

void CMainFrame::OnCustomize() {
  // Modal. The dialog gets the bar and its six command actions to work on.
  CustomizeDialog dialog(m_toolBar, m_toolButtons, this);
  dialog.exec();
}

void CMainFrame::CreateToolBar() {
  m_toolBar = new QToolBar(tr("표준"), this);
  m_toolBar->setObjectName(QStringLiteral("toolBar"));
  m_toolBar->setMovable(true);
  m_toolBar->setFloatable(true);
  m_toolBar->setIconSize(QSize(kToolImageWidth, kToolImageHeight));
  m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  addToolBar(Qt::TopToolBarArea, m_toolBar);
  ApplyToolBarLook();

  // One strip of six images side by side; image i goes on button i.
  // The pictures carry the task names, so each language has its strip.
  const QPixmap strip(UiLanguage() == Language::English ? QStringLiteral(":/art/toolbar-en.png")
                                                         : QStringLiteral(":/art/toolbar.png"));
  const int buttons[] = {kCmdConnect,   kCmdDriverInfo, kCmdParameters,
                         kCmdIoSetting, kCmdMovingTest, kCmdPatternTable};
  // Button i takes the slice at x = i x 83. The fourth button (i = 3) starts at 249, and each
  // slice is 83 x 34 on a 91 x 43 button.
  for (int i = 0; i < 6; ++i) {
    QAction* action = m_actions.value(buttons[i]);
    action->setIcon(QIcon(strip.copy(i * kToolImageWidth, 0, kToolImageWidth, kToolImageHeight)));
    m_toolBar->addAction(action);
    // widgetForAction gives the button the bar made for the action. It is sized and named only if
    // one exists.
    if (QWidget* button = m_toolBar->widgetForAction(action)) {
      button->setFixedSize(kToolButtonWidth, kToolButtonHeight);
      button->setObjectName(QStringLiteral("toolButton%1").arg(buttons[i]));
    }
    m_toolButtons << action;
  }
  // The customise button at the end of the bar: a drop-down with "사용자 지정...".
  auto* customize = new QToolButton(m_toolBar);
  customize->setObjectName(QStringLiteral("toolButton%1").arg(kCmdCustomize));
  customize->setArrowType(Qt::DownArrow);
  customize->setAutoRaise(true);
  customize->setPopupMode(QToolButton::InstantPopup);
  // Hides the default menu arrow, since the button shows its own down arrow.
  customize->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  customize->setFixedSize(12, kToolButtonHeight);
  auto* customizeMenu = new QMenu(customize);
  customizeMenu->addAction(m_actions.value(kCmdCustomize));
  customize->setMenu(customizeMenu);
  m_toolBar->addWidget(customize);
}

void CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("statusBar"));
  const char* names[3] = {"CAP", "NUM", "SCRL"};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(QString::fromLatin1(names[i]), bar);
    label->setObjectName(QStringLiteral("indicator%1").arg(QString::fromLatin1(names[i])));
    label->setAlignment(Qt::AlignCenter);
    // Each pane is as wide as the longest label, SCRL, plus 12 pixels, so the three panes match.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setEnabled(false);  // drawn grey while the lock is off
    bar->addPermanentWidget(label);
    m_indicators[i] = label;
  }
  bar->showMessage(ReadyText());
  // Unchecking the status bar item hides the bar. The action starts checked to match a visible
  // bar.
  connect(m_actions.value(kCmdStatusBar), &QAction::toggled, bar, &QStatusBar::setVisible);
}

void CMainFrame::RouteCommands() {
  // Wraps a view handler so each command runs it and then refreshes the enabled states at once,
  // not up to 200 ms later.
  auto route = [this](int command, void (CVelmoraView::*handler)()) {
    connect(m_actions.value(command), &QAction::triggered, this, [this, handler] {
      (m_view->*handler)();
      UpdateCommandUI();
    });
  };
  route(kCmdConnect, &CVelmoraView::OnConnect);
  route(kCmdDriverInfo, &CVelmoraView::OnDriverInfo);
  route(kCmdParameters, &CVelmoraView::OnParameters);
  route(kCmdIoSetting, &CVelmoraView::OnIoSetting);
  route(kCmdMovingTest, &CVelmoraView::OnMovingTest);
  route(kCmdPatternTable, &CVelmoraView::OnPatternTable);
  route(kCmdCommandView, &CVelmoraView::OnCommandView);
  route(kCmdMotorParameters, &CVelmoraView::OnMotorParameters);
  route(kCmdShowMotion, &CVelmoraView::OnShowMotion);
  route(kCmdLinearTest, &CVelmoraView::OnLinearTest);
  route(kCmdCrcCalculator, &CVelmoraView::OnCrcCalculator);
  route(kCmdLivePlot, &CVelmoraView::OnLivePlot);
  route(kCmdFleet, &CVelmoraView::OnFleet);
  // Exit closes the window, so it goes through closeEvent and is refused during a scan.
  connect(m_actions.value(kCmdExit), &QAction::triggered, this, &QWidget::close);
  connect(m_actions.value(kCmdCustomize), &QAction::triggered, this, &CMainFrame::OnCustomize);
  connect(m_actions.value(kCmdAbout), &QAction::triggered, this, [this] {
    // Shown modally on the stack and destroyed when exec returns.
    CAboutDlg about(this);
    about.exec();
  });
}

void CMainFrame::UpdateCommandUI() {
  // Connect is always available; the six drive commands are enabled only while the session reports
  // a connection.
  const bool connected = Session().Connected != 0;
  m_actions.value(kCmdConnect)->setEnabled(true);
  for (int command : {kCmdDriverInfo, kCmdParameters, kCmdIoSetting, kCmdMovingTest,
                      kCmdPatternTable, kCmdFleet})
    m_actions.value(command)->setEnabled(connected);
  m_actions.value(kCmdMotorParameters)->setEnabled(CVelmoraView::MotorParametersEnabled());
  // Look actions are named "cmd" plus their command, so with look 216 only "cmd216" stays checked.
  for (QAction* action : m_lookActions)
    action->setChecked(action->objectName() == QStringLiteral("cmd%1").arg(CurrentLook()));
}

void CMainFrame::OnApplicationLook(int look) {
  // The wait cursor covers the restyling. The override is pushed and popped once, so the cursor
  // returns to normal.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ApplyLookStyle(look);
  ApplyToolBarLook();
  update();
  // The chosen look is stored, so the constructor reads it back at the next start.
  WriteLookSetting(look);
  QApplication::restoreOverrideCursor();
}

QMenu* CMainFrame::createPopupMenu() {
  // The base menu may be null when it has nothing to list, so an empty one is made. Either way,
  // the customise and look items are added to it.
  QMenu* menu = QMainWindow::createPopupMenu();
  if (!menu) menu = new QMenu(this);
  menu->addAction(m_actions.value(kCmdCustomize));
  menu->addSeparator();
  for (QAction* action : m_lookActions) menu->addAction(action);
  return menu;
}

bool CMainFrame::event(QEvent* event) {
  // The message pane reads "준비" whenever no prompt is shown.
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    if (statusBar()) statusBar()->showMessage(tip.isEmpty() ? ReadyText() : tip);
    // Consumed here, so the base class does not show the tip a second time.
    return true;
  }
  return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    UpdateIndicators(key->modifiers(), key->nativeModifiers(), key->key(),
                     event->type() == QEvent::KeyPress);
  }
  // Never consumes an event: the panes only watch, and the event goes on to its target.
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::UpdateIndicators(Qt::KeyboardModifiers, quint32 nativeModifiers, int key,
                                  bool press) {
  // The lock states come with each key event on X11; Scroll Lock only as its own key.
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    bool caps = nativeModifiers & kX11LockMask;
    bool num = nativeModifiers & kX11Mod2Mask;
    // The state of a key event is the one before the key; a lock key's press flips it.
    if (press && key == Qt::Key_CapsLock) caps = !caps;
    if (press && key == Qt::Key_NumLock) num = !num;
    // Outside X11 the CAP and NUM panes are left as they are.
    m_indicators[0]->setEnabled(caps);
    m_indicators[1]->setEnabled(num);
  }
  // m_scrollLock flips on each Scroll Lock press the filter sees, on any platform.
  if (press && key == Qt::Key_ScrollLock) {
    m_scrollLock = !m_scrollLock;
    m_indicators[2]->setEnabled(m_scrollLock);
  }
}

void CMainFrame::changeEvent(QEvent* event) {
  // No maximise: a window manager that maximises anyway is answered with the normal size.
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
    QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); });
  // The normal state is restored from the event loop after this state change has finished, not
  // from inside it.
  QMainWindow::changeEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // A bus scan runs inside the connect dialog's handler; the window stays until it ends.
  if (m_view->ConnectDialog().Scanning()) {
    // The close is simply dropped. A later close, after the scan ends, goes through.
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Deferred, so the first fit runs after the window is shown, when its frame geometry can include
  // decorations.
  QTimer::singleShot(0, this, &CMainFrame::FitOuterSize);
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // A window manager adds its decorations some time after the window is shown; whenever their
  // size changes, the frame is fitted again.
  if (frameGeometry().size() - size() != m_fittedExtra) FitOuterSize();
}

// 630 x 592 is the outer size; with window-manager decorations the client area shrinks.
void CMainFrame::FitOuterSize() {
  const QSize extra = frameGeometry().size() - size();
  // Nothing changes while the decoration size is the one already fitted. This also stops moveEvent
  // from refitting after this fit's own move.
  if (extra == m_fittedExtra) return;
  m_fittedExtra = extra;
  // With decorations 8 wide and 30 tall, the client is resized to kWidth - 8 by kHeight - 30, so
  // the outer frame stays kWidth by kHeight.
  resize(kWidth - extra.width(), kHeight - extra.height());
  move(kLeft, kTop);
}

}  // namespace velmora
