#include "gui/common/DriveErrorBox.h"

#include "gui/common/Prompts.h"
#include "core/link/DriveError.h"
#include "core/link/Link.h"

namespace velmora {

void ShowDriveError(int code, int driveId) {
  ShowErrorMessage(QString::fromStdString(DriveErrorText(code, driveId)));
}

void ReportDriveFailure(int result) {
  if (result == 1) return;
  if (result == -1) {
    ShowErrorMessage(QString::fromUtf8(kCrcErrorText));
    return;
  }
  if (result == kDriveRefused) {
    ShowDriveError(ReplyStatus, ReplyId);
    return;
  }
  if (LastError != 0) ShowDriveError(LastError, ReplyId);
}

}  // namespace velmora
