/*
 * Maps a failed sweep operation's result to an error code and a text: -1 is a CRC failure with
 * code 0, kDriveRefused uses the status the link holds from the drive's reply, and any other
 * result counts as no reply.
 */
#include "core/drive/SweepMessages.h"

#include "core/link/DriveError.h"
#include "core/link/Link.h"

namespace velmora {
namespace {

constexpr TextPair kParameterNumberLabel = {"파라미터 번호", "Parameter number"};

}  // namespace

int SweepFailureCode(const Link& link, int result) {
  if (result == -1) return 0;
  if (result == kDriveRefused) return link.ReplyStatus();
  return kNoReplyError;
}

std::string SweepFailureText(const Link& link, int result, std::int32_t driveId, int number,
                             Language language) {
  if (result == -1) return CrcErrorText(language);
  if (result == kDriveRefused) {
    std::string text = DriveErrorMessage(link.ReplyStatus(), language);
    // The default number of -1 leaves the parameter line out; number 12, for example, appends a
    // line ending in ": 12".
    if (number >= 0)
      text += std::string("\n") + Pick(kParameterNumberLabel, language) + ": " +
              std::to_string(number);
    return text;
  }
  return DriveErrorText(link, kNoReplyError, driveId, language);
}

}  // namespace velmora
