#pragma once

#include "core/i18n/Language.h"

namespace velmora {

// The language of the windows, for the texts they take from core (drive errors, alarms, sweep
// and motion failures, file messages). Set once at start with the translators
// (gui/app/UiLanguage.h); Korean until then.
Language UiLanguage();
void SetUiLanguage(Language language);

}  // namespace velmora
