#include "gui/app/AppOptions.h"

#include <QCommandLineParser>

namespace velmora {

AppOptions ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Velmora drive service tool"));
  parser.addHelpOption();
  const QCommandLineOption demo(QStringLiteral("demo"),
                                QStringLiteral("Start the drive-network simulator (drives 1, 3 "
                                               "and 7) and offer its port first."));
  const QCommandLineOption port(QStringLiteral("port"),
                                QStringLiteral("Serial device of the link device."),
                                QStringLiteral("PATH"));
  QCommandLineOption screenshots(QStringLiteral("screenshots"),
                                 QStringLiteral("Save the windows as PNG files and exit."),
                                 QStringLiteral("DIR"));
  screenshots.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(demo);
  parser.addOption(port);
  parser.addOption(screenshots);

  AppOptions options;
  if (!parser.parse(arguments)) {
    options.error = parser.errorText();
    return options;
  }
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
  options.demo = parser.isSet(demo);
  options.ports = parser.values(port);
  options.screenshotDir = parser.value(screenshots);
  if (!options.screenshotDir.isEmpty()) options.demo = true;
  if (!parser.positionalArguments().isEmpty())
    options.error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
  return options;
}

}  // namespace velmora
