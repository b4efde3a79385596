#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QLineEdit;
class QPushButton;

namespace velmora {

// "CRC Calculator": up to eight frame bytes typed in hexadecimal between "BB CC" and "BB EE";
// CAL shows the frame's CRC-16 as its low and high byte.
class CCrccal : public QDialog {
  Q_OBJECT
 public:
  explicit CCrccal(QWidget* parent = nullptr);

  // Value of one byte field, case-insensitive: two characters give 16 x first + second
  // digit, any other length the first character's digit alone. "1"-"9", "A"-"F" are 1-15;
  // anything else (also "0") counts 0.
  static std::uint8_t FieldValue(const QString& text);
  // Bytes CAL covers: DATA NUM when 1-7, otherwise all eight.
  static int CoveredBytes(int dataNum) { return dataNum >= 1 && dataNum <= 7 ? dataNum : 8; }

  void OnCal();
  int DataNum() const { return m_dataNum; }

  static constexpr int kFieldCount = 8;
  static constexpr int kMaxFieldLength = 8;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnDataNumChanged(const QString& text);

  std::array<QLineEdit*, kFieldCount> m_fields{};
  QLineEdit* m_crcLow;
  QLineEdit* m_crcHigh;
  QLineEdit* m_dataNumEdit;
  int m_dataNum = kFieldCount;
};

}  // namespace velmora
