/*
 * Keeps the program's one session and resets it without replacing its link object.
 */
#include "gui/app/AppSession.h"

namespace velmora {

AppSession& Session() {
  static AppSession session;
  return session;
}

void ResetAllStores() {
  std::unique_ptr<Link> link = std::move(Session().LinkObject);
  link->Reset();
  Session() = AppSession{};
  Session().LinkObject = std::move(link);
}

}  // namespace velmora
