/*
 * Helpers shared by the two download windows: a file prompt that loads a *.bin image and fills the
 * window's fields, a factory for read-only fields, and the question asked before closing during a
 * download. Each helper works only on the widgets passed to it, so each window keeps its own
 * state.
 */
#include "gui/firmware/FirmwareWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>

#include "gui/common/LocalPath.h"
#include "gui/common/Prompts.h"
#include "gui/common/WindowLanguage.h"

namespace velmora {

std::shared_ptr<const FirmwareImage> LoadImageWithPrompt(QWidget* owner, QLineEdit* fileName,
                                                         QLineEdit* checksum,
                                                         QProgressBar* progress) {
  const QString path = GetOpenFileName(owner, QString(), QString(), QStringLiteral("*.bin"));
  // A cancelled file dialog gives an empty path, and null leaves the caller's earlier image in
  // place.
  if (path.isEmpty()) return nullptr;
  FirmwareImageLoad load = LoadFirmwareImage(LocalPath(path));
  if (!load.ok) {
    ShowAppMessage(owner, QString::fromUtf8(FirmwareWindowText(load, UiLanguage())));
    return nullptr;
  }
  auto image = std::make_shared<const FirmwareImage>(std::move(load.image));
  // The checksum is widened to unsigned long so the %lx format matches its argument on every
  // platform.
  checksum->setText(QString::asprintf("0x%lx", static_cast<unsigned long>(image->checksum)));
  fileName->setText(QFile::decodeName(image->name.c_str()));
  progress->setValue(0);
  return image;
}

QLineEdit* MakeField(QWidget* parent, int id) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QStringLiteral("edit%1").arg(id));
  field->setReadOnly(true);
  field->setFocusPolicy(Qt::ClickFocus);
  return field;
}

bool ConfirmStopDownload(QWidget* owner) {
  return AskYesNo(owner, QCoreApplication::translate("velmora::FirmwareWindow",
                                                     "다운로드 중입니다. 중단하시겠습니까?"));
}

}  // namespace velmora
