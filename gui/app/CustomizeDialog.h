#pragma once

#include <QDialog>
#include <QList>

class QAction;
class QToolBar;

namespace velmora {

// "사용자 지정": shows or hides each button of a toolbar. A hidden button's command stays in the
// menus; the button keeps its place in the bar when it is shown again.
class CustomizeDialog : public QDialog {
  Q_OBJECT
 public:
  // `buttons` in their order on the bar.
  CustomizeDialog(QToolBar* toolBar, QList<QAction*> buttons, QWidget* parent = nullptr);

  // Puts the button of `action` on the bar or takes it off.
  static void SetButtonShown(QToolBar* toolBar, const QList<QAction*>& buttons, QAction* action,
                             bool shown);
};

}  // namespace velmora
