#include "core/table/PosTable.h"

namespace velmora {

std::array<PosTableItem, kPosTableSize> PosTable{};

}  // namespace velmora
