#pragma once

#include <string>

#include "core/i18n/Language.h"

namespace velmora {

class Link;

// The text a window shows after a drive operation did not return 1: "CRC에러" for -1, the
// refusal code's report after a refusal, the LastError report after a time-out; empty for 1
// and for a time-out while LastError is 0 (nothing is shown then). It reads the link's reply and
// error state, so it must be taken before the next request: a stop sent first would replace the
// refusal status and the detail lines with its own.
std::string DriveFailureText(const Link& link, int result, Language language = Language::Korean);

}  // namespace velmora
