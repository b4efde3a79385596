#include "gui/app/Look.h"

#include <QApplication>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <memory>

namespace velmora {

namespace {

int g_look = kDefaultLook;
QString g_lookFile;  // empty: the per-user store as QSettings finds it
int g_officeColour = 215;  // the Office 2007 colour last chosen

struct LookColours {
  QColor window, text, base, alternate, button, highlight, highlightedText;
};

LookColours ColoursOf(int look) {
  switch (look) {
    case 210: return {"#d4d0c8", "#000000", "#ffffff", "#f2f0ec", "#d4d0c8", "#0a246a", "#ffffff"};
    case 211: return {"#f1efe7", "#000000", "#ffffff", "#f7f6f1", "#e9e6dc", "#316ac5", "#ffffff"};
    case 212: return {"#ece9d8", "#000000", "#ffffff", "#f6f4ea", "#ece9d8", "#316ac5", "#ffffff"};
    case 213: return {"#d7e6fb", "#000000", "#ffffff", "#eef4fd", "#c3daf9", "#ffc069", "#000000"};
    case 214: return {"#eeede5", "#000000", "#ffffff", "#f6f5f0", "#e8e6db", "#3399ff", "#ffffff"};
    case 215: return {"#c9dcf3", "#15428b", "#ffffff", "#e6eef9", "#d6e6fa", "#ffd56b", "#000000"};
    case 216: return {"#4b4b4b", "#f2f2f2", "#2f2f2f", "#3a3a3a", "#5d5d5d", "#ffd56b", "#000000"};
    case 217: return {"#dfe3ea", "#2c3240", "#ffffff", "#f0f2f5", "#e6e9ef", "#ffd56b", "#000000"};
    case 218: return {"#cfe6e8", "#1f4e57", "#ffffff", "#e9f4f5", "#dcedef", "#ffd56b", "#000000"};
    default: break;
  }
  return ColoursOf(215);
}

}  // namespace

std::unique_ptr<QSettings> ToolSettings() {
  if (g_lookFile.isEmpty())
    return std::make_unique<QSettings>(kSettingsOrganization, kSettingsApplication);
  return std::make_unique<QSettings>(g_lookFile, QSettings::NativeFormat);
}

void PinLookSettingsFile() {
  g_lookFile = QSettings(kSettingsOrganization, kSettingsApplication).fileName();
  static QTemporaryDir scratch;
  if (!scratch.isValid()) return;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.path());
}

int ReadLookSetting() {
  const std::unique_ptr<QSettings> stored = ToolSettings();
  QSettings& settings = *stored;
  bool ok = false;
  const int look = settings.value(kLookKey, kDefaultLook).toInt(&ok);
  return ok ? look : kDefaultLook;
}

void WriteLookSetting(int look) {
  const std::unique_ptr<QSettings> stored = ToolSettings();
  QSettings& settings = *stored;
  settings.setValue(kLookKey, look);
  settings.sync();
}

int EffectiveLook(int look) {
  if (look >= kFirstLook && look <= kLastLook) return look;
  return g_officeColour;
}

QString LookStyleName(int look) {
  return EffectiveLook(look) == 210 ? QStringLiteral("Windows") : QStringLiteral("Fusion");
}

QPalette LookPalette(int look) {
  const LookColours c = ColoursOf(EffectiveLook(look));
  const bool dark = c.window.lightness() < 128;
  // Built from button and window colour, so the bevel shades (light, mid, dark, shadow) that
  // the styles draw frames and indicators with match the look.
  QPalette palette(c.button, c.window);
  palette.setColor(QPalette::WindowText, c.text);
  palette.setColor(QPalette::Base, c.base);
  palette.setColor(QPalette::AlternateBase, c.alternate);
  // On a dark look fields are dark with light text, so that a radio button's empty circle and
  // its dot read the right way round.
  palette.setColor(QPalette::Text, dark ? c.text : QColor("#000000"));
  palette.setColor(QPalette::Button, c.button);
  palette.setColor(QPalette::ButtonText, dark ? c.text : QColor("#000000"));
  palette.setColor(QPalette::Highlight, c.highlight);
  palette.setColor(QPalette::HighlightedText, c.highlightedText);
  palette.setColor(QPalette::ToolTipBase, QColor("#ffffe1"));
  palette.setColor(QPalette::ToolTipText, QColor("#000000"));
  // Disabled controls look disabled: grey text, and fields take the window's colour instead of
  // the white (or dark) of a field that takes input.
  const QColor disabledText = dark ? QColor("#9a9a9a") : QColor("#8a8a8a");
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    palette.setColor(QPalette::Disabled, role, disabledText);
  palette.setColor(QPalette::Disabled, QPalette::Base, c.window);
  palette.setColor(QPalette::Disabled, QPalette::Button, c.window);
  return palette;
}

QPalette ToolBarPalette(int look) {
  QPalette palette = LookPalette(look);
  const LookColours c = ColoursOf(EffectiveLook(look));
  if (c.window.lightness() < 128) {
    // The task buttons carry dark labels in their pictures: on a dark look the bar stays light.
    const QColor bar("#d9d9d9");
    palette.setColor(QPalette::Window, bar);
    palette.setColor(QPalette::Button, bar);
    palette.setColor(QPalette::WindowText, QColor("#000000"));
    palette.setColor(QPalette::ButtonText, QColor("#000000"));
  }
  return palette;
}

int CurrentLook() { return g_look; }

void ApplyLookStyle(int look) {
  g_look = look;
  const int effective = EffectiveLook(look);
  if (effective >= 215) g_officeColour = effective;
  if (QStyle* style = QStyleFactory::create(LookStyleName(look))) QApplication::setStyle(style);
  QApplication::setPalette(LookPalette(look));
}

}  // namespace velmora
