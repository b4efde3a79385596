#pragma once

#include <string>

namespace velmora {

class Link;

// The drive-error report: the code's text with, for a drive ID other than 0, the detail lines
// of the link's last frame and its last five transactions; caption "Error Message", warning
// icon, no owner window.
void ShowDriveError(const Link& link, int code, int driveId);

// What a dialog does after a drive operation on `link` did not return 1: on -1 the box
// "CRC에러", on 0 ShowDriveError(LastError, ReplyId) when the link's LastError is set, and
// nothing otherwise; after a refusal ShowDriveError(ReplyStatus, ReplyId).
void ReportDriveFailure(const Link& link, int result);

// Shows a failure text taken earlier with DriveFailureText (nothing when it is empty): for a
// window that must send a stop between the failure and its box.
void ShowDriveFailureText(const std::string& text);

}  // namespace velmora
