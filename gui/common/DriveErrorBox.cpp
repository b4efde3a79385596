/*
 * Turns drive error codes and operation results into error boxes, with texts in the current
 * interface language. Every box goes through ShowErrorMessage, so an installed message handler
 * receives it.
 */
#include "gui/common/DriveErrorBox.h"

#include "gui/common/Prompts.h"
#include "gui/common/WindowLanguage.h"
#include "core/link/DriveError.h"
#include "core/motion/FailureText.h"

namespace velmora {

void ShowDriveError(const Link& link, int code, int driveId) {
  ShowErrorMessage(QString::fromStdString(DriveErrorText(link, code, driveId, UiLanguage())));
}

void ReportDriveFailure(const Link& link, int result) {
  ShowDriveFailureText(DriveFailureText(link, result, UiLanguage()));
}

void ShowDriveFailureText(const std::string& text) {
  if (!text.empty()) ShowErrorMessage(QString::fromStdString(text));
}

}  // namespace velmora
