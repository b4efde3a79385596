#pragma once

#include <memory>

#include "gui/app/AppOptions.h"
#include "gui/app/DemoBus.h"

namespace velmora {

class CMainFrame;

// The application object: starts the demo simulator when asked, creates and shows the main
// frame, and in screenshot mode saves the windows and ends.
class CVelmoraApp {
 public:
  explicit CVelmoraApp(AppOptions options);
  ~CVelmoraApp();

  bool InitInstance();
  CMainFrame* MainFrame() const { return m_frame.get(); }

 private:
  AppOptions m_options;
  DemoBus m_demo;
  std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace velmora
