#pragma once

#include <cstdint>
#include <string>

namespace velmora {

class Link;

// Message table of the drive error codes (128 ... 137, 160 ... 164); empty for any other code.
const char* DriveErrorMessage(int code);

// The whole text of a drive-error report: the message, then (when driveId is not 0) the
// drive-ID line with the first six raw bytes of the link's last frame and its five TxHistory
// lines.
std::string DriveErrorText(const Link& link, int code, int driveId);

inline constexpr const char* kCrcErrorText = "CRC에러";
inline constexpr const char* kErrorCaption = "Error Message";

}  // namespace velmora
