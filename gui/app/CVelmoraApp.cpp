/*
 * Starts and stops the application. InitInstance resets the stores, sets the language and a font
 * that can show Korean, and starts the simulator in demo mode. It then shows the main frame and,
 * in screenshot mode, takes the shots and exits with their result. The destructor tears down in
 * the reverse order: frame, then drive link, then simulator.
 */
#include "gui/app/CVelmoraApp.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "gui/app/CMainFrame.h"
#include "gui/common/DisplayFont.h"
#include "gui/app/UiLanguage.h"
#include "core/platform/ProcessLocale.h"
#include "gui/app/Screenshots.h"
#include "gui/common/Prompts.h"
#include "gui/connect/CConnectDialog.h"
#include "core/link/Link.h"
#include "gui/app/AppSession.h"

namespace velmora {

CVelmoraApp::CVelmoraApp(AppOptions options) : m_options(std::move(options)) {}

CVelmoraApp::~CVelmoraApp() {
  m_frame.reset();
  // The port goes before the simulator behind it.
  Session().DriveLink().Close();
  m_demo.Stop();
}

bool CVelmoraApp::InitInstance() {
  ResetAllStores();

  // The windows and Qt's own dialogs and buttons speak the chosen language.
  ApplyUiLanguage(
      ChooseUiLanguage(m_options.language, ReadLanguageSetting(),
                       QString::fromStdString(ProcessLocaleName())));

  // Korean texts need a face that has them; the default face stays first for Latin text.
  QFont font = QApplication::font();
  font.setFamilies(KoreanFontFamilies(font.family()));
  QApplication::setFont(font);

  QStringList leading;
  QString demoError;
  // A failed start adds no port, and its reason waits in demoError until the frame exists.
  if (m_options.demo) {
    if (m_demo.Start(&demoError)) {
      leading << m_demo.Path();
      CConnectDialog::SetDemoPort(m_demo.Path());
    }
  }
  // A running demo port is listed before the ports given in the options.
  leading << m_options.ports;
  CConnectDialog::SetLeadingPorts(leading);

  m_frame = std::make_unique<CMainFrame>();
  m_frame->show();
  m_frame->repaint();
  m_frame->setWindowTitle(QStringLiteral("Velmora"));

  if (!demoError.isEmpty()) {
    const QString text =
        QCoreApplication::translate("velmora::CVelmoraApp", "데모 시뮬레이터: ") + demoError;
    // In screenshot mode the reason goes to stderr, so no modal box holds up the run.
    if (m_options.screenshotDir.isEmpty())
      ShowAppMessage(m_frame.get(), text);
    else
      std::fprintf(stderr, "velmora: %s\n", qPrintable(text));
  }

  if (!m_options.screenshotDir.isEmpty()) {
    const QString dir = m_options.screenshotDir;
    CMainFrame* frame = m_frame.get();
    // The 200 ms delay lets the shown frame lay out and paint before capture; the exit code is 0
    // only when TakeScreenshots reports success.
    QTimer::singleShot(200, frame, [frame, dir] {
      QCoreApplication::exit(TakeScreenshots(*frame, dir) ? 0 : 1);
    });
  }
  return true;
}

}  // namespace velmora
