#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// Command line of velmora: --demo, --port PATH (repeatable), --lang ko|en, --version, and the
// hidden --screenshots DIR.
struct AppOptions {
  bool demo = false;
  QStringList ports;       // named on the command line; they lead the connect dialog's list
  QString language;        // "ko", "en", or empty: the stored choice or the system's
  QString screenshotDir;   // non-empty: save the windows as PNG files there and exit
  bool version = false;    // print the version and the licence instead of starting
  QString error;           // set when the command line could not be read
};

// True when the command line only asks for a text (help or version): the program then answers
// without a display, as on a build machine making the man page.
bool AsksOnlyForText(int argc, const char* const* argv);

AppOptions ParseCommandLine(const QStringList& arguments);

}  // namespace velmora
