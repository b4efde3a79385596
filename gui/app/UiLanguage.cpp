/*
 * Picks the interface language from the command line, then the stored setting, then the system
 * locale, and installs the translators for it. The two translator pointers below are this file's
 * own state: each ApplyUiLanguage call removes and deletes the earlier ones before loading new
 * ones.
 */
#include "gui/app/UiLanguage.h"

#include <QApplication>
#include <QSettings>
#include <QTranslator>
#include <memory>
#include <optional>

#include "gui/app/Look.h"
#include "gui/app/QtTranslations.h"

namespace velmora {

namespace {

const QString kLanguageKey = QStringLiteral("Language");
// The settings value is read from a file a user may edit: anything longer is no language.
constexpr int kLanguageValueMaxChars = 8;

// At most one of these is set after a successful ApplyUiLanguage: the Qt translator for Korean, or
// ours for English.
QTranslator* g_ours = nullptr;
QTranslator* g_qts = nullptr;

// Removes the translator from the application before deleting it, so the application never holds a
// deleted one. Nulling the pointer makes a second Drop do nothing.
void Drop(QTranslator*& translator) {
  if (!translator) return;
  QCoreApplication::removeTranslator(translator);
  delete translator;
  translator = nullptr;
}

// The length cap applies before ParseLanguage sees the text: "en" passes on to it, while a value
// of nine or more characters is refused here whatever it says.
std::optional<Language> Parse(const QString& code) {
  if (code.isEmpty() || code.size() > kLanguageValueMaxChars) return std::nullopt;
  return ParseLanguage(code.toStdString());
}

}  // namespace

Language ChooseUiLanguage(const QString& commandLine, const QString& stored,
                          const QString& systemLocaleName) {
  if (const auto chosen = Parse(commandLine)) return *chosen;
  if (const auto chosen = Parse(stored)) return *chosen;
  // The locale name is cut to 64 characters before it is converted and looked up.
  return LanguageForLocale(systemLocaleName.left(64).toStdString());
}

QString ReadLanguageSetting() {
  const std::unique_ptr<QSettings> settings = ToolSettings();
  const QString value = settings->value(kLanguageKey).toString();
  // An unparsable stored value reads as empty, the same as no choice at all.
  return Parse(value) ? value : QString();
}

void WriteLanguageSetting(Language language) {
  const std::unique_ptr<QSettings> settings = ToolSettings();
  settings->setValue(kLanguageKey, QString::fromLatin1(LanguageCode(language)));
  settings->sync();
}

bool ApplyUiLanguage(Language language) {
  Drop(g_ours);
  Drop(g_qts);
  SetUiLanguage(language);
  if (language == Language::Korean) {
    g_qts = LoadQtKoreanTranslation();
    // On failure both pointers stay null, but SetUiLanguage has already recorded the new language.
    if (!g_qts) return false;
    QCoreApplication::installTranslator(g_qts);
    return true;
  }
  auto ours = std::make_unique<QTranslator>();
  // If loading fails, the unique_ptr deletes the translator and g_ours stays null.
  if (!ours->load(QStringLiteral(":/i18n/velmora_en.qm"))) return false;
  g_ours = ours.release();
  QCoreApplication::installTranslator(g_ours);
  return true;
}

}  // namespace velmora
