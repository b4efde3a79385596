#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/drive/DriveState.h"
#include "core/io/IoTables.h"
#include "core/link/Link.h"
#include "core/params/DriveSettings.h"
#include "core/params/MotorParameters.h"
#include "core/table/PosTable.h"

namespace velmora {

// What the windows share while the program runs: the values one window leaves for the next
// (the motion table the pattern table, teaching and transfer windows work on, the I/O rows,
// the motor values, the drive the firmware download talks to, ...). Core's types hold them as
// plain values; only gui/ names the session, so a job or a command line run never sees a
// window's data and a window never sees a job's. The drive selections (Connected, CurDrive,
// ReadDrive, ...) are its base, so that the connect dialog's scan seeds them in place.
struct AppSession : DriveSelections {
  // The link the connect dialog opens and every window talks over (closed while no port is
  // open). The same object for the whole run: a reset closes and clears it, so a window or a
  // step machine that holds it never holds a stale one.
  Link& DriveLink() const { return *LinkObject; }
  std::unique_ptr<Link> LinkObject = std::make_unique<Link>();

  // What the last scan of the connect dialog found, and the alarm codes the polls reported.
  DriveRecordTable DriveTable{};

  // The pattern table's motion table, the item it and the teaching window work on, and the
  // teaching window's "stored" flag (cleared by the pattern table once it has marked the item).
  MotionTable PosTable;
  std::int32_t SelectedTableItem = 0;
  bool TeachSaved = false;

  // The I/O setting's rows (the working copy of the drive shown) and the user outputs switched
  // by hand, shared by all drives and kept between openings of the dialog.
  IoTerminalRowSet IoTerminalRows = DefaultIoTerminalRows();
  std::array<int, kUserOutputCount> ManualOutputState{};

  // The 32 parameters, I/O assignment and live I/O bits per drive as the windows read, typed
  // and loaded them, and the speed-row limits of each drive's last list refresh.
  DriveSettingsTable DriveSettings = StartDriveSettings();
  SpeedLimitTable SpeedLimits{};

  // Motor parameter values per drive and which of them are known.
  MotorValueTable MotorValues;

  // The drive the drive download talks to next; kept between openings of its window.
  std::int32_t BootDriveNumber = 1;
  // Which axis the two-axis test polls next (0 = axis 1, 1 = axis 2), kept between openings.
  int LinearPollToggle = 0;
};

// The one session of the running program.
AppSession& Session();

// Puts every store back to its start state: the session's link closed and cleared (no log sink,
// an empty status history) and every other member back to its start value. Start-up and every
// GUI test call this one function, so nothing is left over from an earlier run.
void ResetAllStores();

}  // namespace velmora
