#pragma once

#include <cstdint>

namespace velmora {

// The drive the drive download talks to next: kept between openings of the download window
// (which replaces it with the highest present drive when there is one). Starts at 1.
extern std::int32_t BootDriveNumber;
// Block writes without a reply since the last successful erase: the first two are resent, from
// the third on a block is given up. Only a successful erase sets it back to 0.
extern int WriteFailureCount;

// Both back to their start values.
void ResetFirmwareState();

}  // namespace velmora
