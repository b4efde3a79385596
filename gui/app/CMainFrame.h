#pragma once

#include <QMainWindow>
#include <QMap>

class QAction;
class QLabel;
class QTimer;
class QToolBar;

namespace velmora {

class CVelmoraView;

// The main window: 630 x 592 at (200, 200), no maximise box, title "Velmora", with the menu
// bar, the six-button task toolbar, the status bar, and the view as its client area.
class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  // The action of a command number (menu item and toolbar button share it), or null.
  QAction* Action(int command) const { return m_actions.value(command, nullptr); }
  CVelmoraView* View() const { return m_view; }
  QToolBar* ToolBar() const { return m_toolBar; }

  // Enables and disables the task commands from the connection state; also runs on a short
  // idle timer and before a menu opens, so the toolbar follows the state as it changes.
  void UpdateCommandUI();

  // Commands 210-218 and start-up: selects the look and writes it to "ApplicationLook".
  void OnApplicationLook(int look);
  // Gives the toolbar the current look's bar palette (light behind its pictures on dark looks).
  void ApplyToolBarLook();
  // Command 126: shows or hides the task buttons of the toolbar.
  void OnCustomize();

  // Status-bar indicators: Caps Lock, Num Lock, Scroll Lock.
  QLabel* Indicator(int index) const { return m_indicators[index]; }

  static constexpr int kWidth = 630;
  static constexpr int kHeight = 592;
  static constexpr int kLeft = 200;
  static constexpr int kTop = 200;
  static QString ReadyText();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  QMenu* createPopupMenu() override;

 private:
  QAction* AddCommand(int command, const QString& text, const QString& statusTip = {});
  void CreateMenuBar();
  void AddLanguageMenu(QMenu* view);
  void CreateToolBar();
  void CreateStatusBar();
  void RouteCommands();
  void FitOuterSize();
  void UpdateIndicators(Qt::KeyboardModifiers, quint32 nativeModifiers, int key, bool press);

  CVelmoraView* m_view;
  QToolBar* m_toolBar = nullptr;
  QMap<int, QAction*> m_actions;
  QList<QAction*> m_lookActions;
  QList<QAction*> m_toolButtons;  // the task buttons in their order on the bar
  QLabel* m_indicators[3] = {};
  bool m_scrollLock = false;
  QTimer* m_updateTimer;
  QSize m_fittedExtra;  // decoration size the frame was last fitted to
};

}  // namespace velmora
