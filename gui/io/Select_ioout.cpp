#include "gui/io/Select_ioout.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/io/IoTables.h"
#include "gui/common/ReportList.h"

namespace velmora {

namespace {

// Labels by radio index, spelt exactly as users know them ("TEMP_OUT0", "PT OUR2"); index r
// stands for output function r + 2, the last for "NONE".
constexpr const char* kLabels[kOutputRadioCount] = {
    "Inposition", "Alarm",     "Moving",    "Acc/Dec",   "PT ACK",    "PT END",
    "AlarmBlink", "Org Search OK", "Servo Ready", "TEMP_OUT0", "PT OUT0", "PT OUT1",
    "PT OUR2",    "USER OUT0", "USER OUT1", "USER OUT2", "USER OUT3", "USER OUT4",
    "USER OUT5",  "USER OUT6", "USER OUT7", "USER OUT8", "NONE"};

// Grid column of each index: drive states, search and table outputs with NONE, user outputs.
int ColumnOf(int index) {
  if (index <= 6) return 0;
  return index <= 12 || index == kOutputRadioCount - 1 ? 1 : 2;
}

}  // namespace

Select_ioout::Select_ioout(QWidget* parent) : QDialog(parent), m_group(new QButtonGroup(this)) {
  setObjectName(QStringLiteral("selectIoout"));
  setWindowTitle(QStringLiteral("I/O Output Select"));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(18);
  int rows[3] = {0, 0, 0};
  for (int r = 0; r < kOutputRadioCount; ++r) {
    auto* radio = new QRadioButton(QString::fromLatin1(kLabels[r]), this);
    radio->setObjectName(QStringLiteral("radio%1").arg(RadioId(r)));
    m_group->addButton(radio, r);
    const int column = ColumnOf(r);
    grid->addWidget(radio, rows[column]++, column);
  }
  m_group->button(OutputRadioFor(OutputSelection))->setChecked(true);

  auto* ok = new QPushButton(QStringLiteral("확인"), this);
  ok->setObjectName(QStringLiteral("button1"));
  ok->setDefault(true);
  auto* cancel = MakeButton(this, 2, "");
  cancel->setText(QStringLiteral("취소"));
  connect(ok, &QPushButton::clicked, this, &Select_ioout::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

int Select_ioout::CheckedIndex() const { return m_group->checkedId(); }

void Select_ioout::OnOk() {
  OutputSelection = OutputFunctionForRadio(CheckedIndex());
  accept();
}

}  // namespace velmora
