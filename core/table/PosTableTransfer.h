#pragma once

#include <cstdint>

#include "core/drive/StepMachine.h"
#include "core/table/PosTable.h"

namespace velmora {

// Moves a whole motion table between one drive and the MotionTable it is given (which must
// outlive it), one item per tick.
// Read: the table's drive becomes this one, every CMD becomes 0xFFFF, the drive's map request
// fills `present`, then each item the map marks present is read into its place.
// Write: every item that IsValidItem accepts, and every item marked kItemMarkDeleted (deleted
// in the window), is written in item order.
// The first failed request ends the transfer with its message; a map request without an answer
// is such a failure too, so that a silent drive never looks like a drive with an empty table.
class PosTableTransfer : public StepMachine {
 public:
  enum class Mode { Read, Write };

  PosTableTransfer(Link& link, std::int32_t driveId, Mode mode, MotionTable& table);

  // index x 100 / 255 after each handled item, 100 when done.
  int Progress() const override;
  Mode GetMode() const { return m_mode; }
  // Next item to handle (256 when all are handled).
  int Index() const { return m_index; }
  // Items read or written so far.
  int ItemsTransferred() const { return m_transferred; }
  // The item whose request failed; -1 for the map request or when nothing failed.
  int FailedItem() const { return m_failedItem; }

 protected:
  void Step() override;

 private:
  // Moves m_index past the items that need no request.
  void SkipForward();
  bool NeedsTransfer(int item) const;

  Mode m_mode;
  MotionTable& m_table;
  bool m_mapRead = false;
  int m_index = 0;
  int m_transferred = 0;
  int m_failedItem = -1;
  int m_progress = 0;
};

}  // namespace velmora
