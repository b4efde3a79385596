#include "core/drive/DriveState.h"

namespace velmora {

std::array<DriveRecord, kDriveCount> DriveTable{};
int Connected = 0;
std::int32_t SeqDrive = 0;
std::int32_t TestDrive = 0;
std::int32_t TestDrive2 = 0;
std::int32_t ParamDrive = 0;
std::int32_t IoDrive = 0;
std::int32_t ReadDrive = 0;
std::int32_t CurDrive = 0;

const char* const MotorNames[kMotorNameCount] = {
    "",    "42A", "42B", "42C", "56A",    "56B",    "56C",    "60A", "60B", "60C",
    "60A-4A", "60B-4A", "60C-4A", "28A", "28B", "28C", "86A", "86B", "86C", ""};

const char* MotorName(int code) {
  return (code >= 0 && code < kMotorNameCount) ? MotorNames[code] : "";
}

void ResetDriveState() {
  DriveTable = {};
  Connected = 0;
  SeqDrive = TestDrive = TestDrive2 = ParamDrive = IoDrive = ReadDrive = CurDrive = 0;
}

namespace {
bool Present(int id) { return id >= 1 && id <= 99 && DriveTable[id].driveType != 0; }
}  // namespace

int CountPresentDrives() {
  int count = 0;
  for (int id = 1; id <= 99; ++id) count += Present(id) ? 1 : 0;
  return count;
}

int LowestPresentDrive() {
  for (int id = 1; id <= 99; ++id)
    if (Present(id)) return id;
  return 0;
}

int HighestPresentDrive() {
  for (int id = 99; id >= 1; --id)
    if (Present(id)) return id;
  return 0;
}

int PreviousPresentDrive(int from) {
  for (int id = from - 1; id >= 1; --id)
    if (Present(id)) return id;
  for (int id = 99; id >= 1; --id)
    if (Present(id)) return id;
  return 0;
}

int NextPresentDrive(int from) {
  for (int id = from + 1; id <= 99; ++id)
    if (Present(id)) return id;
  for (int id = 1; id <= from && id <= 99; ++id)
    if (Present(id)) return id;
  return 0;
}

}  // namespace velmora
