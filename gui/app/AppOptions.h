#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// Command line of velmora: --demo, --port PATH (repeatable), and the hidden --screenshots DIR.
struct AppOptions {
  bool demo = false;
  QStringList ports;       // named on the command line; they lead the connect dialog's list
  QString screenshotDir;   // non-empty: save the windows as PNG files there and exit
  QString error;           // set when the command line could not be read
};

AppOptions ParseCommandLine(const QStringList& arguments);

}  // namespace velmora
