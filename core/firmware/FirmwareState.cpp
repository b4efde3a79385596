/*
 * Process-wide download state kept between window openings, with its reset.
 */
#include "core/firmware/FirmwareState.h"

namespace velmora {

std::int32_t BootDriveNumber = 1;
int WriteFailureCount = 0;

void ResetFirmwareState() {
  BootDriveNumber = 1;
  WriteFailureCount = 0;
}

}  // namespace velmora
