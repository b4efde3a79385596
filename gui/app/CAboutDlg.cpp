/*
 * Builds the About box as one row: the icon, the product line and an OK button, with the build
 * banner as the text's tooltip. OK accepts the dialog.
 */
#include "gui/app/CAboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/version/Version.h"
#include "gui/common/DisplayFont.h"

namespace velmora {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutBox"));
  setWindowTitle(tr("Velmora 정보"));
  QFont dialogFont;
  dialogFont.setFamilies(KoreanFontFamilies(QStringLiteral("MS Shell Dlg")));
  dialogFont.setPointSize(9);
  setFont(dialogFont);

  auto* icon = new QLabel(this);
  icon->setPixmap(QPixmap(QStringLiteral(":/art/icon.png")));
  auto* text = new QLabel(tr("Velmora, 버전 1.1 150915"), this);
  text->setObjectName(QStringLiteral("aboutText"));
  // The visible text stays the product's own; the build and its licence are its details.
  text->setToolTip(QString::fromStdString(VersionBanner("velmora")).trimmed());
  auto* ok = new QPushButton(tr("확인"), this);
  ok->setObjectName(QStringLiteral("button1"));
  // As the default button, it is pressed by Enter anywhere in the box.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(10);
  row->addWidget(text, 1, Qt::AlignVCenter);
  row->addWidget(ok, 0, Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->addLayout(row);
  // The box is fixed at its laid-out size but never smaller than 300 x 90, so a short text still
  // gets the full box.
  setFixedSize(sizeHint().expandedTo(QSize(300, 90)));
}

}  // namespace velmora
