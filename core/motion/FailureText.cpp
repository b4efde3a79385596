/*
 * Maps a drive operation's result to display text, checking 1, -1 and refusal in that order before
 * falling back to the link's LastError.
 */
#include "core/motion/FailureText.h"

#include "core/link/DriveError.h"
#include "core/link/Link.h"

namespace velmora {

std::string DriveFailureText(const Link& link, int result, Language language) {
  if (result == 1) return {};
  if (result == -1) return CrcErrorText(language);
  if (result == kDriveRefused)
    return DriveErrorText(link, link.ReplyStatus(), link.ReplyId(), language);
  if (link.LastError() != 0)
    return DriveErrorText(link, link.LastError(), link.ReplyId(), language);
  return {};
}

}  // namespace velmora
