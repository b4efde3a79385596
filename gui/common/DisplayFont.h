#pragma once

#include <QFont>
#include <QStringList>

namespace velmora {

// The shared display font: 18 points, face "굴림", with a Korean face of this machine as
// fallback. Single fields that are to stand out (drive number fields) use it.
void CreateSharedDisplayFont();
void DeleteSharedDisplayFont();
// The font while the main view lives; built on demand otherwise (dialogs tested on their own).
QFont SharedDisplayFont();
// Faces tried for Korean texts, in order.
QStringList KoreanFontFamilies(const QString& first);

}  // namespace velmora
