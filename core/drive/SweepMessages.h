#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The text a sweep ends with after a failed operation: "CRC에러" for -1, otherwise the
// communication-error text of code 160 with, for a drive ID other than 0, its detail lines.
std::string SweepFailureText(int result, std::int32_t driveId);

}  // namespace velmora
