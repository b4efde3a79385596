#pragma once

#include <vector>

#include "core/fleet/DriveSnapshot.h"

namespace velmora {

// The diff of two sources (backup folders or the live bus), drive by drive.
struct FleetDiff {
  struct Drive {
    int id = 0;
    std::vector<SnapshotDifference> differences;
  };
  std::vector<Drive> drives;      // drives in both sources that differ, by ID
  std::vector<int> onlyInFirst;   // by ID
  std::vector<int> onlyInSecond;  // by ID
  bool Same() const { return drives.empty() && onlyInFirst.empty() && onlyInSecond.empty(); }
};

FleetDiff DiffFleets(const std::vector<DriveSnapshot>& first,
                     const std::vector<DriveSnapshot>& second);

}  // namespace velmora
