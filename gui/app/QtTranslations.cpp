#include "gui/app/QtTranslations.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velmora {

bool InstallQtTranslations() {
  const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
  const QString builtIn = QStringLiteral(":/i18n");
  const QString folder = QFileInfo::exists(builtIn + QStringLiteral("/qtbase_ko.qm"))
                             ? builtIn
                             : QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* texts = new QTranslator(qApp);
  if (!texts->load(korean, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    delete texts;
    return false;
  }
  QApplication::installTranslator(texts);
  return true;
}

}  // namespace velmora
