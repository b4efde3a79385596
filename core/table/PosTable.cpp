/*
 * Provides the command list texts and decides which table items count as valid and which ones a
 * write must delete.
 */
#include "core/table/PosTable.h"

namespace velmora {

const char* const TableCommandTexts[kTableCommandTextCount] = {
    "INC MOVE[0]",       "ABS MOVE[1]", "MOVE ORIGIN[2]", "CLEAR POSITION[3]",
    "PUSH ABS MOVE[4]",  "STOP[5]",     "NONE"};


// 0xFFFF maps to the NONE entry at index 6. Codes 0 ... 5 map to themselves because each text sits
// at its own code. A code such as 7 gives -1.
int TableCommandIndex(std::uint16_t cmd) {
  if (cmd == kNoTableCommand) return kTableCommandNoneIndex;
  if (cmd <= kCmdStop) return cmd;
  return -1;
}

bool IsValidItem(const PosTableItem& item) {
  return item.cmd != kNoTableCommand && item.accel != 0 && item.decel != 0;
}

// A zeroed CMD would be 0, which is an INC MOVE. So after zeroing the items, each CMD is set to
// 0xFFFF.
void MotionTable::Clear() {
  items = {};
  for (PosTableItem& item : items) item.cmd = kNoTableCommand;
  count = 0;
  marks.fill(0);
  present.fill(0);
  readDrive = 0;
}

void MotionTable::MarkDroppedItems() {
  // Marks are reset first so that no earlier kItemMarkShown survives. Only items that the drive
  // reported present can be marked deleted.
  marks.fill(0);
  for (std::size_t i = 0; i < kPosTableSize; ++i)
    if (present[i] != 0 && !IsValidItem(items[i])) marks[i] = kItemMarkDeleted;
}

}  // namespace velmora
