#include "gui/app/AppSession.h"

#include "core/stores/Stores.h"

namespace velmora {

AppSession& Session() {
  static AppSession session;
  return session;
}

void ResetAllStores() {
  ResetCoreStores();
  Session() = AppSession{};
}

}  // namespace velmora
