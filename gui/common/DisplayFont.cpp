/*
 * Holds one display font on the heap while the main view lives. Without it, each request builds a
 * fresh font with the same settings.
 */
#include "gui/common/DisplayFont.h"

#include <memory>

namespace velmora {

namespace {
std::unique_ptr<QFont> g_displayFont;

QFont MakeDisplayFont() {
  QFont font;
  font.setFamilies(KoreanFontFamilies(QStringLiteral("굴림")));
  font.setPointSize(18);
  return font;
}
}  // namespace

QStringList KoreanFontFamilies(const QString& first) {
  return {first, QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans KR"),
          QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK SC")};
}

void CreateSharedDisplayFont() { g_displayFont = std::make_unique<QFont>(MakeDisplayFont()); }

void DeleteSharedDisplayFont() { g_displayFont.reset(); }

// Returns a copy of the held font, or a freshly built one when none is held.
QFont SharedDisplayFont() { return g_displayFont ? *g_displayFont : MakeDisplayFont(); }

}  // namespace velmora
