#pragma once

#include <array>
#include <cstdint>

namespace velmora {

// What the last bus scan and the status polls know of one drive ID. Zero at start.
struct DriveRecord {
  std::int32_t driveType = 0;  // 0 = no drive at this ID, 1 = V_DRIVE-C
  std::int32_t mainVer = 0;
  std::int32_t subVer1 = 0;
  std::int32_t subVer2 = 0;
  std::int32_t motor = 0;  // index into MotorNames
  std::int32_t alarm = 0;  // alarm code last reported, 0 = none
};

inline constexpr int kDriveCount = 100;  // IDs 0 ... 99; 0 is the link device itself
// One record per drive ID: what a scan fills. Whoever scans owns the table it fills.
using DriveRecordTable = std::array<DriveRecord, kDriveCount>;

// What a scan leaves for the windows: whether drives were found, the drive the scan stopped
// on, and the drive each kind of window works on (0 = none). A plain value; the windows keep
// theirs, a job or a command needs none.
struct DriveSelections {
  int Connected = 0;  // PortOpen and PortNo live with the link
  std::int32_t SeqDrive = 0;
  std::int32_t TestDrive = 0;
  std::int32_t TestDrive2 = 0;
  std::int32_t ParamDrive = 0;
  std::int32_t IoDrive = 0;
  std::int32_t ReadDrive = 0;
  std::int32_t CurDrive = 0;
};

// Present drives: IDs 1 ... 99 whose driveType is not 0.
int CountPresentDrives(const DriveRecordTable& table);
int LowestPresentDrive(const DriveRecordTable& table);   // 0 when none
int HighestPresentDrive(const DriveRecordTable& table);  // 0 when none
// Drive stepping of the "<<" / ">>" buttons: the next present drive below (down) or above (up)
// `from`, wrapping round the bus; may return `from` itself; 0 when no drive is present.
int PreviousPresentDrive(const DriveRecordTable& table, int from);
int NextPresentDrive(const DriveRecordTable& table, int from);

// Texts of the drive inventory.
inline constexpr int kMotorNameCount = 20;
extern const char* const MotorNames[kMotorNameCount];
// "" for codes outside the table.
const char* MotorName(int code);
// "V_DRIVE-C" for type 1.
inline constexpr const char* kDriveTypeLabel = "V_DRIVE-C";

}  // namespace velmora
