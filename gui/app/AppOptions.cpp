/*
 * Turns the GUI's command line into AppOptions using QCommandLineParser. ParseCommandLine reports
 * problems through options.error instead of exiting, except for --help, which the parser prints
 * before ending the process. AsksOnlyForText is a plain strcmp scan of argv that needs no Qt
 * object. It spots the options whose whole answer is text.
 */
#include "gui/app/AppOptions.h"

#include <QCommandLineParser>
#include <cstring>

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
  const QCommandLineOption lang(QStringLiteral("lang"),
                                QStringLiteral("Language of the windows for this run: ko or en "
                                               "(default: the one chosen in the menu, else the "
                                               "system's)."),
                                QStringLiteral("LANG"));
  QCommandLineOption screenshots(QStringLiteral("screenshots"),
                                 QStringLiteral("Save the windows as PNG files and exit."),
                                 QStringLiteral("DIR"));
  // --screenshots still parses but is left out of the --help listing.
  screenshots.setFlags(QCommandLineOption::HiddenFromHelp);
  const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Print the version and the licence, then exit."));
  parser.addOption(demo);
  parser.addOption(port);
  parser.addOption(lang);
  parser.addOption(screenshots);
  parser.addOption(version);

  AppOptions options;
  // On a parse error this returns at once with the parser's text, and every other field keeps its
  // default.
  if (!parser.parse(arguments)) {
    options.error = parser.errorText();
    return options;
  }
  // showHelp prints the help and exits with code 0, so nothing below runs for --help.
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
  options.version = parser.isSet(version);
  options.demo = parser.isSet(demo);
  // values() collects every --port given, in order, so several ports can be offered.
  options.ports = parser.values(port);
  if (parser.isSet(lang)) {
    options.language = parser.value(lang);
    if (options.language != QStringLiteral("ko") && options.language != QStringLiteral("en")) {
      // Only the first 16 characters of a bad value are echoed, which keeps the message short for
      // any input.
      options.error = QStringLiteral("--lang takes ko or en, not ") + options.language.left(16);
      return options;
    }
  }
  options.screenshotDir = parser.value(screenshots);
  // A screenshot directory also turns demo mode on, whether or not --demo was given.
  if (!options.screenshotDir.isEmpty()) options.demo = true;
  // Only the first stray argument is named in the error. The options parsed above stay set.
  if (!parser.positionalArguments().isEmpty())
    options.error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
  return options;
}

bool AsksOnlyForText(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    // Only exact matches count, so a form such as --version=x or a combined short option is not
    // recognised here.
    for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
      if (std::strcmp(argv[i], option) == 0) return true;
  }
  return false;
}

}  // namespace velmora
