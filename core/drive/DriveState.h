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
extern std::array<DriveRecord, kDriveCount> DriveTable;

// Connection flags (PortOpen and PortNo live with the link).
extern int Connected;

// Drive selections: the drive each kind of window works on (0 = none).
extern std::int32_t SeqDrive;
extern std::int32_t TestDrive;
extern std::int32_t TestDrive2;
extern std::int32_t ParamDrive;
extern std::int32_t IoDrive;
extern std::int32_t ReadDrive;
extern std::int32_t CurDrive;

// Everything above back to zero.
void ResetDriveState();

// Present drives: IDs 1 ... 99 whose driveType is not 0.
int CountPresentDrives();
int LowestPresentDrive();  // 0 when none
int HighestPresentDrive();  // 0 when none
// Drive stepping of the "<<" / ">>" buttons: the next present drive below (down) or above (up)
// `from`, wrapping round the bus; may return `from` itself; 0 when no drive is present.
int PreviousPresentDrive(int from);
int NextPresentDrive(int from);

// Texts of the drive inventory.
inline constexpr int kMotorNameCount = 20;
extern const char* const MotorNames[kMotorNameCount];
// "" for codes outside the table.
const char* MotorName(int code);
// "V_DRIVE-C" for type 1.
inline constexpr const char* kDriveTypeLabel = "V_DRIVE-C";

}  // namespace velmora
