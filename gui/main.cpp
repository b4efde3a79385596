#include <QApplication>
#include <cstdio>
#include <memory>

#include "core/version/Version.h"
#include "gui/app/AppOptions.h"
#include "gui/app/CVelmoraApp.h"
#include "gui/app/Look.h"

int main(int argc, char** argv) {
  // --help and --version need no display; everything else does.
  std::unique_ptr<QCoreApplication> qapp;
  if (velmora::AsksOnlyForText(argc, argv))
    qapp = std::make_unique<QCoreApplication>(argc, argv);
  else
    qapp = std::make_unique<QApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  const velmora::AppOptions options = velmora::ParseCommandLine(QCoreApplication::arguments());
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "velmora: %s\n", qPrintable(options.error));
    return 2;
  }
  if (options.version) {
    std::fputs(velmora::VersionBanner("velmora").c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // "--port --version": the text option was a value, and there is no display to start with.
  if (qobject_cast<QApplication*>(qapp.get()) == nullptr) {
    std::fprintf(stderr, "velmora: -h, --help, -v and --version cannot be option values\n");
    return 2;
  }
  velmora::PinLookSettingsFile();
  velmora::CVelmoraApp app(options);
  if (!app.InitInstance()) return 1;
  return QApplication::exec();
}
