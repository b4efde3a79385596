#include "gui/common/DriveErrorBox.h"

#include "gui/common/Prompts.h"
#include "core/link/DriveError.h"
#include "core/motion/FailureText.h"

namespace velmora {

void ShowDriveError(int code, int driveId) {
  ShowErrorMessage(QString::fromStdString(DriveErrorText(code, driveId)));
}

void ReportDriveFailure(int result) { ShowDriveFailureText(DriveFailureText(result)); }

void ShowDriveFailureText(const std::string& text) {
  if (!text.empty()) ShowErrorMessage(QString::fromStdString(text));
}

}  // namespace velmora
