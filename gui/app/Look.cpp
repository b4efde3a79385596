#include "gui/app/Look.h"

#include <QApplication>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

namespace velmora {

namespace {

int g_look = kDefaultLook;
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
    case 216: return {"#4b4b4b", "#f2f2f2", "#ffffff", "#e9e9e9", "#5d5d5d", "#ffd56b", "#000000"};
    case 217: return {"#dfe3ea", "#2c3240", "#ffffff", "#f0f2f5", "#e6e9ef", "#ffd56b", "#000000"};
    case 218: return {"#cfe6e8", "#1f4e57", "#ffffff", "#e9f4f5", "#dcedef", "#ffd56b", "#000000"};
    default: break;
  }
  return ColoursOf(215);
}

}  // namespace

int ReadLookSetting() {
  QSettings settings(kSettingsOrganization, kSettingsApplication);
  bool ok = false;
  const int look = settings.value(kLookKey, kDefaultLook).toInt(&ok);
  return ok ? look : kDefaultLook;
}

void WriteLookSetting(int look) {
  QSettings settings(kSettingsOrganization, kSettingsApplication);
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
  QPalette palette;
  palette.setColor(QPalette::Window, c.window);
  palette.setColor(QPalette::WindowText, c.text);
  palette.setColor(QPalette::Base, c.base);
  palette.setColor(QPalette::AlternateBase, c.alternate);
  palette.setColor(QPalette::Text, QColor("#000000"));
  palette.setColor(QPalette::Button, c.button);
  palette.setColor(QPalette::ButtonText, c.window.lightness() < 128 ? c.text : QColor("#000000"));
  palette.setColor(QPalette::Highlight, c.highlight);
  palette.setColor(QPalette::HighlightedText, c.highlightedText);
  palette.setColor(QPalette::ToolTipBase, QColor("#ffffe1"));
  palette.setColor(QPalette::ToolTipText, QColor("#000000"));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#8a8a8a"));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#8a8a8a"));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor("#8a8a8a"));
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
