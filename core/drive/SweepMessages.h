#pragma once

#include <cstdint>
#include <string>

#include "core/i18n/Language.h"

namespace velmora {

class Link;

// The text a sweep ends with after a failed operation: "CRC에러" for -1, otherwise the
// communication-error text of code 160 with, for a drive ID other than 0, its detail lines.
// After a refusal (kDriveRefused): the refusal code's text (the link's ReplyStatus) and the line
// "파라미터 번호: N" naming the refused parameter when `number` is not negative.
// The error code that text reports: the refusal code, 160 for no reply, 0 for a CRC failure.
int SweepFailureCode(const Link& link, int result);
std::string SweepFailureText(const Link& link, int result, std::int32_t driveId, int number = -1,
                             Language language = Language::Korean);

}  // namespace velmora
