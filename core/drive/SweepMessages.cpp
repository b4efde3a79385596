#include "core/drive/SweepMessages.h"

#include "core/link/DriveError.h"
#include "core/link/Link.h"

namespace velmora {

std::string SweepFailureText(const Link& link, int result, std::int32_t driveId, int number) {
  if (result == -1) return kCrcErrorText;
  if (result == kDriveRefused) {
    std::string text = DriveErrorMessage(link.ReplyStatus());
    if (number >= 0) text += "\n파라미터 번호: " + std::to_string(number);
    return text;
  }
  return DriveErrorText(link, kNoReplyError, driveId);
}

}  // namespace velmora
