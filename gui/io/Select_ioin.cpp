#include "gui/io/Select_ioin.h"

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

// Labels by radio index; index r stands for input function r + 4, the last for "NONE".
constexpr const char* kLabels[kInputRadioCount] = {
    "CLEAR POS",   "PT A0",    "PT A1",       "PT A2",         "PT A3",    "PT A4",
    "PT A5",       "PT A6",    "PT A7",       "PT START",      "STOP",     "JOG +",
    "JOG -",       "Alarm Reset", "Servo On", "Pause",         "Origin Search", "Teaching",
    "E-Stop",      "JPT IN 0", "JPT IN 1",    "JPT IN 2",      "JPT Start", "User IN 0",
    "User IN 1",   "User IN 2", "User IN 3",  "User IN 4",     "User IN 5", "NONE"};

// Grid column of each index: position inputs with NONE, motion inputs, jump and user inputs.
int ColumnOf(int index) {
  if (index <= 8 || index == kInputRadioCount - 1) return 0;
  return index <= 18 ? 1 : 2;
}

}  // namespace

Select_ioin::Select_ioin(QWidget* parent) : QDialog(parent), m_group(new QButtonGroup(this)) {
  setObjectName(QStringLiteral("selectIoin"));
  setWindowTitle(QStringLiteral("I/O Input Select"));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(18);
  int rows[3] = {0, 0, 0};
  for (int r = 0; r < kInputRadioCount; ++r) {
    auto* radio = new QRadioButton(QString::fromLatin1(kLabels[r]), this);
    radio->setObjectName(QStringLiteral("radio%1").arg(kFirstRadioId + r));
    m_group->addButton(radio, r);
    const int column = ColumnOf(r);
    grid->addWidget(radio, rows[column]++, column);
  }
  m_group->button(InputRadioFor(InputSelection))->setChecked(true);

  auto* ok = new QPushButton(QStringLiteral("확인"), this);
  ok->setObjectName(QStringLiteral("button1"));
  ok->setDefault(true);
  auto* cancel = MakeButton(this, 2, "");
  cancel->setText(QStringLiteral("취소"));
  connect(ok, &QPushButton::clicked, this, &Select_ioin::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

int Select_ioin::CheckedIndex() const { return m_group->checkedId(); }

void Select_ioin::OnOk() {
  InputSelection = InputFunctionForRadio(CheckedIndex());
  accept();
}

}  // namespace velmora
