/*
 * Lets the user show or hide toolbar buttons: each task button gets a check box, ticked when the
 * button is on the bar. Each toggle applies at once through SetButtonShown, which removes the
 * button or puts it back in its given order.
 */
#include "gui/app/CustomizeDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace velmora {

CustomizeDialog::CustomizeDialog(QToolBar* toolBar, QList<QAction*> buttons, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("customizeDialog"));
  setWindowTitle(tr("사용자 지정"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(toolBar->windowTitle(), this);
  auto* groupLayout = new QVBoxLayout(group);
  for (QAction* action : buttons) {
    auto* check = new QCheckBox(action->toolTip(), group);
    check->setObjectName(action->objectName() + QStringLiteral("Shown"));
    check->setIcon(action->icon());
    check->setChecked(toolBar->actions().contains(action));
    connect(check, &QCheckBox::toggled, this, [toolBar, buttons, action](bool shown) {
      SetButtonShown(toolBar, buttons, action, shown);
    });
    groupLayout->addWidget(check);
  }
  layout->addWidget(group);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close only dismisses the dialog, since every toggle has already changed the bar.
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::accept);
  layout->addWidget(box);
}

void CustomizeDialog::SetButtonShown(QToolBar* toolBar, const QList<QAction*>& buttons,
                                     QAction* action, bool shown) {
  const QList<QAction*> onBar = toolBar->actions();
  // When the bar already matches, nothing happens, so a repeated toggle never inserts the button
  // twice.
  if (onBar.contains(action) == shown) return;
  if (!shown) {
    toolBar->removeAction(action);
    return;
  }
  // Before the first shown button that comes after it in the bar's own order.
  QAction* before = nullptr;
  // With buttons A, B and C where only C is on the bar, showing A finds C, and A goes in before
  // it.
  for (qsizetype i = buttons.indexOf(action) + 1; i < buttons.size() && !before; ++i) {
    if (onBar.contains(buttons[i])) before = buttons[i];
  }
  // If no later button is shown, it goes before the first non-task action, or at the end when
  // before stays null.
  if (!before) {
    for (QAction* a : onBar) {
      if (!buttons.contains(a)) {  // the customise button stays last
        before = a;
        break;
      }
    }
  }
  toolBar->insertAction(before, action);
}

}  // namespace velmora
