#pragma once

#include <cstdint>
#include <string>

#include "core/i18n/Language.h"

namespace velmora {

class Link;

// Message table of the drive error codes (128 ... 137, 160 ... 164); empty for any other code.
// The English text keeps the Korean's line breaks.
const char* DriveErrorMessage(int code, Language language = Language::Korean);

// The whole text of a drive-error report: the message, then (when driveId is not 0) the
// drive-ID line with the first six raw bytes of the link's last frame and its five TxHistory
// lines.
std::string DriveErrorText(const Link& link, int code, int driveId,
                           Language language = Language::Korean);

inline constexpr const char* kCrcErrorText = "CRC에러";
// The text of a reply that failed its CRC twice (result -1).
const char* CrcErrorText(Language language = Language::Korean);
// "포트 초기화 실패": the port did not open.
const char* PortInitFailedText(Language language = Language::Korean);
inline constexpr const char* kErrorCaption = "Error Message";

}  // namespace velmora
