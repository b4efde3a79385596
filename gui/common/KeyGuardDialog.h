#pragma once

#include <QDialog>

class QKeyEvent;

namespace velmora {

// The list-editing dialogs and the motion windows close only through their own buttons and
// close box: Enter and Escape reaching the dialog are swallowed, neither pressing a default
// button nor closing it.
class KeyGuardDialog : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace velmora
