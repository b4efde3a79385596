/*
 * Pairs the snapshots of two sources by drive ID, through one table of pointers per source, and
 * diffs each pair; IDs from 1 to kDriveCount - 1 are walked in order, others are ignored, and of
 * two snapshots with one ID the later counts.
 */
#include "core/fleet/FleetDiff.h"

#include <array>

namespace velmora {

FleetDiff DiffFleets(const std::vector<DriveSnapshot>& first,
                     const std::vector<DriveSnapshot>& second) {
  std::array<const DriveSnapshot*, kDriveCount> a{};
  std::array<const DriveSnapshot*, kDriveCount> b{};
  for (const DriveSnapshot& s : first)
    if (s.id > 0 && s.id < kDriveCount) a[s.id] = &s;
  for (const DriveSnapshot& s : second)
    if (s.id > 0 && s.id < kDriveCount) b[s.id] = &s;
  FleetDiff diff;
  for (int id = 1; id < kDriveCount; ++id) {
    if (a[id] != nullptr && b[id] == nullptr) diff.onlyInFirst.push_back(id);
    if (a[id] == nullptr && b[id] != nullptr) diff.onlyInSecond.push_back(id);
    if (a[id] == nullptr || b[id] == nullptr) continue;
    std::vector<SnapshotDifference> differences = DiffSnapshots(*a[id], *b[id]);
    if (!differences.empty()) diff.drives.push_back({id, std::move(differences)});
  }
  return diff;
}

}  // namespace velmora
