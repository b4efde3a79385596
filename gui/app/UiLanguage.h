#pragma once

#include <QString>

#include "core/i18n/Language.h"
#include "gui/common/WindowLanguage.h"

namespace velmora {

// The language of the windows. The Korean texts are the source texts of every tr() in gui/;
// English comes from gui/translations/velmora_en.ts, built into the program.
//
// Chosen once at start, in this order: --lang ("ko" or "en"), the choice kept in the settings
// (the menu's 한국어 / English), the system's locale (Korean for a Korean locale and for C or
// POSIX, English for any other). A choice made in the menu takes effect at the next start.
Language ChooseUiLanguage(const QString& commandLine, const QString& stored,
                          const QString& systemLocaleName);

// The choice kept in the settings: "ko", "en", or "" when none was made (or it is unreadable).
QString ReadLanguageSetting();
void WriteLanguageSetting(Language language);

// Installs the texts of `language` for the whole application: ours for English, Qt's own for
// Korean (Qt's buttons and dialogs are English without one). Replaces an earlier call's
// translators, so tests may switch back and forth; windows built before keep their texts.
// False when a translation could not be loaded (the texts then stay Korean, or Qt's English).
bool ApplyUiLanguage(Language language);


}  // namespace velmora
