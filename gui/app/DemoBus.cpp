/*
 * Hides the optional in-process simulator behind Impl, so a build without VELMORA_HAVE_SIM still
 * compiles and Start fails with a reason.
 */
#include "gui/app/DemoBus.h"

#ifdef VELMORA_HAVE_SIM
#include "sim/SimBus.h"
#endif

namespace velmora {

struct DemoBus::Impl {
#ifdef VELMORA_HAVE_SIM
  std::unique_ptr<sim::SimBus> bus;
#endif
  QString path;
};

DemoBus::DemoBus() : m_impl(std::make_unique<Impl>()) {}
DemoBus::~DemoBus() { Stop(); }

bool DemoBus::Start(QString* error) {
#ifdef VELMORA_HAVE_SIM
  sim::SimOptions options;
  options.drives = {1, 3, 7};
  auto bus = std::make_unique<sim::SimBus>(options);
  std::string reason;
  if (!bus->Start(&reason)) {
    if (error) *error = QString::fromStdString(reason);
    return false;
  }
  // The path is set only after a successful start, so it stays empty on failure.
  m_impl->path = QString::fromStdString(bus->SlavePath());
  m_impl->bus = std::move(bus);
  return true;
#else
  if (error) *error = QStringLiteral("this build has no simulator");
  return false;
#endif
}

void DemoBus::Stop() {
#ifdef VELMORA_HAVE_SIM
  // This works whether or not Start succeeded; the destructor calls it as well.
  if (m_impl->bus) m_impl->bus->Stop();
  m_impl->bus.reset();
#endif
  m_impl->path.clear();
}

QString DemoBus::Path() const { return m_impl->path; }

}  // namespace velmora
