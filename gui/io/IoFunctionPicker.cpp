/*
 * Builds a radio-button picker from an IoPickerKind: button ids are the radio indices, and each
 * button goes to the column the kind gives. "확인" passes the checked index to the stored callback
 * and then accepts. "취소" only rejects, so the callback is never called.
 */
#include "gui/io/IoFunctionPicker.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "gui/common/ReportList.h"

namespace velmora {

IoFunctionPicker::IoFunctionPicker(const IoPickerKind& kind, int checkedIndex,
                                   std::function<void(int)> take, QWidget* parent)
    : QDialog(parent), m_group(new QButtonGroup(this)), m_take(std::move(take)) {
  setObjectName(QString::fromLatin1(kind.objectName));
  setWindowTitle(QString::fromLatin1(kind.title));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(18);
  // Each column keeps its own next-row counter, so every column fills from the top on its own.
  int rows[3] = {0, 0, 0};
  for (int r = 0; r < kind.count; ++r) {
    auto* radio = new QRadioButton(QString::fromLatin1(kind.labels[r]), this);
    radio->setObjectName(QStringLiteral("radio%1").arg(kind.radioId(r)));
    m_group->addButton(radio, r);
    const int column = kind.columnOf(r);
    grid->addWidget(radio, rows[column]++, column);
  }
  // QButtonGroup::button gives null for an unknown id, so checkedIndex must lie between 0 and
  // count - 1.
  m_group->button(checkedIndex)->setChecked(true);

  auto* ok = new QPushButton(tr("확인"), this);
  ok->setObjectName(QStringLiteral("button1"));
  ok->setDefault(true);
  auto* cancel = MakeButton(this, 2, "");
  cancel->setText(tr("취소"));
  connect(ok, &QPushButton::clicked, this, &IoFunctionPicker::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

int IoFunctionPicker::CheckedIndex() const { return m_group->checkedId(); }

void IoFunctionPicker::OnOk() {
  // The callback runs before accept, so the owner's selection is set by the time exec returns.
  m_take(CheckedIndex());
  accept();
}

}  // namespace velmora
