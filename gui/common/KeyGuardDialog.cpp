/*
 * Accepts Return, Enter and Escape so they stop here; every other key gets QDialog's usual
 * handling.
 */
#include "gui/common/KeyGuardDialog.h"

#include <QKeyEvent>

namespace velmora {

void KeyGuardDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

}  // namespace velmora
