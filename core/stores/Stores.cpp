/*
 * Core's store reset, which for now clears only the status history.
 */
#include "core/stores/Stores.h"

#include "core/motion/StatusHistory.h"

namespace velmora {

void ResetCoreStores() {
  ResetStatusHistory();
}

}  // namespace velmora
