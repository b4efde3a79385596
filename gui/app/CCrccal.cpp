/*
 * Computes a frame CRC from bytes typed as hex. DATA NUM, kept in m_dataNum, decides which of the
 * first fields are enabled. CAL reads the covered fields through FieldValue, runs Crc16 over them
 * and writes the result's two bytes in lower-case hex to read-only boxes. Enter presses a focused
 * button or else accepts the dialog.
 */
#include "gui/app/CCrccal.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "gui/common/Prompts.h"
#include "core/link/Crc16.h"

namespace velmora {

namespace {

// Upper-cased one character at a time, so the length of the text never changes ("ß" would
// become "SS" as a whole string).
int Digit(QChar c) {
  const char16_t u = c.toUpper().unicode();
  if (u >= u'1' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return 0;
}

QLineEdit* MakeEdit(QWidget* parent, int id, int width) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QStringLiteral("edit%1").arg(id));
  edit->setFixedWidth(width);
  edit->setAlignment(Qt::AlignCenter);
  return edit;
}

}  // namespace

std::uint8_t CCrccal::FieldValue(const QString& text) {
  if (text.isEmpty()) return 0;
  // With two characters, "1a" gives 16 x 1 + 10 = 26. One character, or three and more, use only
  // the first, so "a" and "abc" both give 10.
  if (text.size() == 2) return static_cast<std::uint8_t>(16 * Digit(text[0]) + Digit(text[1]));
  return static_cast<std::uint8_t>(Digit(text[0]));
}

CCrccal::CCrccal(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("crcCalculator"));
  setWindowTitle(QStringLiteral("CRC Calculator"));

  auto* frame = new QGridLayout;
  frame->setHorizontalSpacing(4);
  auto addColumn = [&](int column, const QString& label, QWidget* widget) {
    auto* caption = new QLabel(label, this);
    caption->setAlignment(Qt::AlignCenter);
    frame->addWidget(caption, 0, column, Qt::AlignHCenter);
    frame->addWidget(widget, 1, column, Qt::AlignHCenter);
  };
  auto* start = new QLabel(QStringLiteral("BB CC"), this);
  addColumn(0, QString(), start);
  // Field i gets caption i+1 and may hold up to kMaxFieldLength characters, though FieldValue
  // reads at most two of them.
  for (int i = 0; i < kFieldCount; ++i) {
    m_fields[i] = MakeEdit(this, 1203 + i, 34);
    m_fields[i]->setMaxLength(kMaxFieldLength);
    addColumn(1 + i, QString::number(i + 1), m_fields[i]);
  }
  m_crcLow = MakeEdit(this, 1213, 40);
  m_crcLow->setReadOnly(true);
  m_crcHigh = MakeEdit(this, 1211, 40);
  m_crcHigh->setReadOnly(true);
  addColumn(1 + kFieldCount, QStringLiteral("CRC-L"), m_crcLow);
  addColumn(2 + kFieldCount, QStringLiteral("CRC-H"), m_crcHigh);
  auto* end = new QLabel(QStringLiteral("BB EE"), this);
  addColumn(3 + kFieldCount, QString(), end);

  m_dataNumEdit = MakeEdit(this, 1212, 44);
  m_dataNumEdit->setMaxLength(3);
  // Only up to three digits pass, so the field can hold 0-999, and OnDataNumChanged turns away
  // values above 255.
  m_dataNumEdit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
  m_dataNumEdit->setText(QString::number(m_dataNum));
  connect(m_dataNumEdit, &QLineEdit::textChanged, this, &CCrccal::OnDataNumChanged);

  auto* cal = new QPushButton(QStringLiteral("CAL"), this);
  cal->setObjectName(QStringLiteral("button1127"));
  connect(cal, &QPushButton::clicked, this, &CCrccal::OnCal);
  auto* close = new QPushButton(QStringLiteral("CLOSE"), this);
  close->setObjectName(QStringLiteral("button1128"));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Enter is handled by keyPressEvent, not by a default button.
  cal->setAutoDefault(false);
  close->setAutoDefault(false);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("DATA NUM"), this));
  bottom->addWidget(m_dataNumEdit);
  bottom->addStretch(1);
  bottom->addWidget(cal);
  bottom->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(frame);
  layout->addSpacing(8);
  layout->addLayout(bottom);
}

void CCrccal::OnDataNumChanged(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok) return;  // an empty field keeps the previous value until a number is typed
  // Values above 255 give a warning and leave m_dataNum and the enabled fields as they were.
  if (value > 255) {
    ShowMessage(this, tr("0에서 255 사이의 정수를 입력하십시오."), kAppTitle,
                PromptIcon::Warning);
    return;
  }
  m_dataNum = value;
  // Field k is enabled when DATA NUM is at least k. With 3, fields 1-3 are enabled and fields 4-8
  // are disabled.
  for (int k = 1; k <= kFieldCount; ++k) m_fields[k - 1]->setEnabled(m_dataNum >= k);
}

// Enter ends the dialog as OK; on a focused button it presses that button.
void CCrccal::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // A focused CAL or CLOSE is clicked, so Enter on it calculates or closes rather than
    // accepting.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
      button->click();
    else
      accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CCrccal::OnCal() {
  // With DATA NUM 3, count is 3 and only fields 1-3 are read. With 0, or with 8-255, all eight are
  // read.
  const int count = CoveredBytes(m_dataNum);
  std::uint8_t bytes[kFieldCount] = {};
  for (int i = 0; i < count; ++i) bytes[i] = FieldValue(m_fields[i]->text());
  // Only the first count bytes are passed. The rest stay zero and unused.
  const std::uint16_t crc = Crc16(static_cast<std::size_t>(count), bytes);
  // For example, a CRC of 0x1a2b shows "1a" as CRC-H and "2b" as CRC-L.
  m_crcHigh->setText(QString::asprintf("%02x", crc >> 8));
  m_crcLow->setText(QString::asprintf("%02x", crc & 0xFF));
}

}  // namespace velmora
