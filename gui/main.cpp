#include <QApplication>
#include <cstdio>

#include "gui/app/AppOptions.h"
#include "gui/app/CVelmoraApp.h"
#include "gui/app/Look.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velmora"));
  velmora::PinLookSettingsFile();
  const velmora::AppOptions options = velmora::ParseCommandLine(QApplication::arguments());
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "velmora: %s\n", qPrintable(options.error));
    return 2;
  }
  velmora::CVelmoraApp app(options);
  if (!app.InitInstance()) return 1;
  return QApplication::exec();
}
