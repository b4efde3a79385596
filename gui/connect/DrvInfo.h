#pragma once

#include <QDialog>

class QTableWidget;

namespace velmora {

// "Driver Info": one row per drive of the last bus scan, in ID order, with its type, firmware
// version and motor model.
class DrvInfo : public QDialog {
  Q_OBJECT
 public:
  explicit DrvInfo(QWidget* parent = nullptr);

  QTableWidget* List() const { return m_list; }
  // Text of the DRIVER cell for a drive type.
  static QString DriverText(int driveType);

 private:
  void Fill();
  void OnFirmwareUpdate();

  QTableWidget* m_list;
};

}  // namespace velmora
