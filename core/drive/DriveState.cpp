/*
 * Maps motor codes to names and searches a DriveRecordTable for present drives, those at IDs 1 to
 * 99 whose driveType is non-zero. Every search goes through Present, so ID 0 and out-of-range IDs
 * never count.
 */
#include "core/drive/DriveState.h"

namespace velmora {

const char* const MotorNames[kMotorNameCount] = {
    "",    "42A", "42B", "42C", "56A",    "56B",    "56C",    "60A", "60B", "60C",
    "60A-4A", "60B-4A", "60C-4A", "28A", "28B", "28C", "86A", "86B", "86C", ""};

const char* MotorName(int code) {
  return (code >= 0 && code < kMotorNameCount) ? MotorNames[code] : "";
}

namespace {
bool Present(const DriveRecordTable& table, int id) {
  // The range check also keeps table[id] inside the 100-entry array.
  return id >= 1 && id <= 99 && table[id].driveType != 0;
}
}  // namespace

int CountPresentDrives(const DriveRecordTable& table) {
  int count = 0;
  for (int id = 1; id <= 99; ++id) count += Present(table, id) ? 1 : 0;
  return count;
}

int LowestPresentDrive(const DriveRecordTable& table) {
  for (int id = 1; id <= 99; ++id)
    if (Present(table, id)) return id;
  return 0;
}

int HighestPresentDrive(const DriveRecordTable& table) {
  for (int id = 99; id >= 1; --id)
    if (Present(table, id)) return id;
  return 0;
}

// Drives present at 5 and 20, from 5: nothing lies below 5, so the wrap pass from 99 returns 20.
int PreviousPresentDrive(const DriveRecordTable& table, int from) {
  for (int id = from - 1; id >= 1; --id)
    if (Present(table, id)) return id;
  for (int id = 99; id >= 1; --id)
    if (Present(table, id)) return id;
  return 0;
}

int NextPresentDrive(const DriveRecordTable& table, int from) {
  for (int id = from + 1; id <= 99; ++id)
    if (Present(table, id)) return id;
  // The wrap pass stops at from, so from itself is reached last: with only 7 present, Next from 7
  // returns 7.
  for (int id = 1; id <= from && id <= 99; ++id)
    if (Present(table, id)) return id;
  return 0;
}

}  // namespace velmora
