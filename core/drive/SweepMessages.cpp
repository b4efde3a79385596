#include "core/drive/SweepMessages.h"

#include "core/link/DriveError.h"
#include "core/link/Link.h"

namespace velmora {

std::string SweepFailureText(int result, std::int32_t driveId) {
  if (result == -1) return kCrcErrorText;
  return DriveErrorText(kNoReplyError, driveId);
}

}  // namespace velmora
