#pragma once

// Shared set-up of the GUI tests: a private settings location and an in-process simulated bus.
// Each test starts from ResetAllStores().

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimBus.h"
#include "core/drive/DriveState.h"
#include "core/link/Link.h"
#include "gui/app/AppSession.h"

namespace velmora::test {

// Settings go to a temporary folder, never to the user's own store.
class TempSettings {
 public:
  TempSettings() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
  }
  QString Path() const { return m_dir.path(); }

 private:
  QTemporaryDir m_dir;
};

// Options of a simulated bus with `drives`. The simulator serves a pseudo-terminal of its own;
// where there are none (the Windows build under wine), one end of a COM port pair that
// tests/windows/run-wine-tests.sh links, named in VELMORA_TEST_SIM_PORT, while the application
// opens the other, VELMORA_TEST_APP_PORT (SlavePath()).
inline sim::SimOptions BusOptions(std::vector<int> drives) {
  sim::SimOptions options;
  options.drives = std::move(drives);
  options.linePort = qEnvironmentVariable("VELMORA_TEST_SIM_PORT").toStdString();
  options.peerPort = qEnvironmentVariable("VELMORA_TEST_APP_PORT").toStdString();
  return options;
}

// True when the bus serves a linked port pair: its line stays up when the simulator stops, so
// a line that goes away cannot be shown.
inline bool BusOnPortPair() { return !qEnvironmentVariableIsEmpty("VELMORA_TEST_SIM_PORT"); }

inline std::unique_ptr<sim::SimBus> StartBus(std::vector<int> drives) {
  const sim::SimOptions options = BusOptions(std::move(drives));
  auto bus = std::make_unique<sim::SimBus>(options);
  std::string error;
  if (!bus->Start(&error)) {
    qWarning("simulator did not start: %s", error.c_str());
    return nullptr;
  }
  return bus;
}

}  // namespace velmora::test
