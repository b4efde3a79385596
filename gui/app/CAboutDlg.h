#pragma once

#include <QDialog>

namespace velmora {

// The About box: icon, "Velmora, 버전 1.1 150915" and "확인".
class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace velmora
