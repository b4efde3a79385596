/*
 * Offers the resolution texts as radio buttons in two columns and preselects the value of
 * parameter 0 of ParamDrive when that value is known. OK records the checked button's id; Enter
 * rejects the dialog without recording it.
 */
#include "gui/params/SelectRev.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/drive/DriveState.h"
#include "core/params/DriveSettings.h"
#include "core/params/ParameterTable.h"
#include "gui/app/AppSession.h"

namespace velmora {

namespace {
constexpr int kFirstRadioId = 1143;
}

SelectRev::SelectRev(QWidget* parent) : QDialog(parent), m_group(new QButtonGroup(this)) {
  setObjectName(QStringLiteral("selectRev"));
  setWindowTitle(QStringLiteral("Select Revolution"));

  auto* box = new QGroupBox(this);
  auto* grid = new QGridLayout(box);
  grid->setHorizontalSpacing(24);
  // Button index goes to row index % kPerColumn and column index / kPerColumn. With 8 texts, index
  // 5 lands in row 1, column 1. An odd count puts the last button in a third column.
  constexpr int kPerColumn = kResolutionCount / 2;
  for (int index = 0; index < kResolutionCount; ++index) {
    auto* radio = new QRadioButton(QString::fromLatin1(ResolutionTexts[index]), box);
    radio->setObjectName(QStringLiteral("radio%1").arg(kFirstRadioId + index));
    // The button id is its index, so a parameter value and checkedId() map straight onto the
    // texts.
    m_group->addButton(radio, index);
    grid->addWidget(radio, index % kPerColumn, index / kPerColumn);
  }

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("button1127"));
  // Not auto-default, so Enter does not press OK and keyPressEvent can treat it as a close.
  ok->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &SelectRev::OnOk);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  setFixedSize(sizeHint().expandedTo(QSize(220, 0)));

  // A pulses per revolution that was never read selects nothing.
  if (ParameterKnown(Session().DriveSettings, Session().ParamDrive, 0)) {
    // button() returns null for a value with no matching id, so an out-of-range value selects
    // nothing.
    if (QAbstractButton* radio =
            m_group->button(ReadParameterValue(Session().DriveSettings, Session().ParamDrive, 0)))
      radio->setChecked(true);
  }
}

void SelectRev::OnOk() {
  // checkedId() is -1 when no button is checked.
  m_choice = m_group->checkedId();
  accept();
}

// Enter closes the window like the close box: no choice.
void SelectRev::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace velmora
