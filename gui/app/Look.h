#pragma once

#include <QPalette>
#include <QString>
#include <memory>

class QSettings;

namespace velmora {

// The visual look: a number kept as "ApplicationLook" in the per-user settings store.
// 210 Windows 2000, 211 Office XP, 212 Windows XP, 213 Office 2003, 214 Visual Studio 2005,
// 215-218 Office 2007 blue, black, silver and aqua; any other number is Office 2007 in its
// current colour.
inline constexpr int kDefaultLook = 214;
inline constexpr int kFirstLook = 210;
inline constexpr int kLastLook = 218;

inline const QString kSettingsOrganization =
    QStringLiteral("로컬 응용 프로그램 마법사에서 생성된 응용 프로그램");
inline const QString kSettingsApplication = QStringLiteral("Velmora");
inline const QString kLookKey = QStringLiteral("ApplicationLook");

// The look and the language (gui/app/UiLanguage.h) are the only settings the tool keeps. The
// application pins their settings file where it is now and sends every other per-user setting
// of this run (Qt's file dialogs keep their history in settings of their own) to a scratch
// folder that goes with the process.
void PinLookSettingsFile();
// The tool's own settings store (the pinned file once pinned).
std::unique_ptr<QSettings> ToolSettings();

int ReadLookSetting();  // default 214
void WriteLookSetting(int look);

// The look actually drawn for a number (any other number: the current Office 2007 colour).
int EffectiveLook(int look);
QString LookStyleName(int look);
QPalette LookPalette(int look);
// The toolbar's palette in `look`: light behind the task buttons' pictures on a dark look.
QPalette ToolBarPalette(int look);

// The application's current look number, as stored (may lie outside 210-218).
int CurrentLook();
// Selects the style and palette of `look` for the whole application and remembers the number.
void ApplyLookStyle(int look);

}  // namespace velmora
