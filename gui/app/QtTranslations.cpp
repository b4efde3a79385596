/*
 * Loads Qt's Korean qtbase texts, preferring the copy in the resources over the installed Qt
 * folder.
 */
#include "gui/app/QtTranslations.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace velmora {

QTranslator* LoadQtKoreanTranslation() {
  const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
  const QString builtIn = QStringLiteral(":/i18n");
  const QString folder = QFileInfo::exists(builtIn + QStringLiteral("/qtbase_ko.qm"))
                             ? builtIn
                             : QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto texts = std::make_unique<QTranslator>();
  // The locale makes load try names such as qtbase_ko_KR.qm and then qtbase_ko.qm; on failure the
  // unique_ptr frees the translator.
  if (!texts->load(korean, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) return nullptr;
  return texts.release();
}

}  // namespace velmora
