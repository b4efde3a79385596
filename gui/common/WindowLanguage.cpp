#include "gui/common/WindowLanguage.h"

#include <atomic>

namespace velmora {

namespace {
// Set on the main thread; atomic so that any thread may read it.
std::atomic<Language> g_language{Language::Korean};
}  // namespace

Language UiLanguage() { return g_language.load(std::memory_order_relaxed); }
void SetUiLanguage(Language language) { g_language.store(language, std::memory_order_relaxed); }

}  // namespace velmora
