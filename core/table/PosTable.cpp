#include "core/table/PosTable.h"

namespace velmora {

std::array<PosTableItem, kPosTableSize> PosTable{};

void ResetPosTable() {
  PosTable = {};
  for (PosTableItem& item : PosTable) item.cmd = kNoTableCommand;
}

}  // namespace velmora
