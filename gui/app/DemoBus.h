#pragma once

#include <QString>
#include <memory>

namespace velmora {

// Demo mode: the drive-network simulator runs in-process on a pseudo-terminal with drives 1, 3
// and 7, so a new user can connect at once.
class DemoBus {
 public:
  DemoBus();
  ~DemoBus();
  DemoBus(const DemoBus&) = delete;
  DemoBus& operator=(const DemoBus&) = delete;

  bool Start(QString* error);
  void Stop();
  QString Path() const;  // empty until started

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace velmora
