#include "core/table/PosTable.h"

namespace velmora {

const char* const TableCommandTexts[kTableCommandTextCount] = {
    "INC MOVE[0]",       "ABS MOVE[1]", "MOVE ORIGIN[2]", "CLEAR POSITION[3]",
    "PUSH ABS MOVE[4]",  "STOP[5]",     "NONE"};

std::array<PosTableItem, kPosTableSize> PosTable{};
std::int32_t TableItemCount = 0;
std::array<std::uint8_t, kPosTableSize> TableItemMark{};
std::int32_t SelectedTableItem = 0;
bool TeachSaved = false;
std::array<std::array<std::uint8_t, kPosTableSize>, kPosTableMapDrives> PosTableMap{};
std::int32_t TableReadDrive = 0;
int TableWriteMode = 0;

int TableCommandIndex(std::uint16_t cmd) {
  if (cmd == kNoTableCommand) return kTableCommandNoneIndex;
  if (cmd <= kCmdStop) return cmd;
  return -1;
}

bool IsValidItem(const PosTableItem& item) {
  return item.cmd != kNoTableCommand && item.accel != 0 && item.decel != 0;
}

void ResetPosTable() {
  PosTable = {};
  for (PosTableItem& item : PosTable) item.cmd = kNoTableCommand;
  TableItemCount = 0;
  TableItemMark.fill(0);
  SelectedTableItem = 0;
  TeachSaved = false;
  for (auto& row : PosTableMap) row.fill(0);
  TableReadDrive = 0;
  TableWriteMode = 0;
}

}  // namespace velmora
