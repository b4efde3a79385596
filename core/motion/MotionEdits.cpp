/*
 * Validates number-field text and picks a usable test drive. ParseEditValue scans by index:
 * blanks, an optional sign, digits, then blanks. Any character left over rejects the text.
 */
#include "core/motion/MotionEdits.h"

#include <cctype>
#include <cstddef>

#include "core/drive/DriveState.h"

namespace velmora {

bool ParseEditValue(const std::string& text, std::int32_t min, std::int32_t max,
                    std::int32_t& value) {
  constexpr std::size_t kMaxText = 16;
  if (text.size() > kMaxText) return false;
  std::size_t i = 0;
  const auto blank = [&](std::size_t at) {
    return at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0;
  };
  while (blank(i)) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const std::size_t firstDigit = i;
  long long magnitude = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
    magnitude = magnitude * 10 + (text[i] - '0');  // at most 16 digits: no overflow
    ++i;
  }
  // Empty, blank-only or sign-only text such as " - " has no digits and is rejected.
  if (i == firstDigit) return false;
  while (blank(i)) ++i;
  if (i != text.size()) return false;
  const long long parsed = negative ? -magnitude : magnitude;
  // The range check runs in 64 bits, so "99999999999" is rejected instead of wrapping on the cast.
  if (parsed < min || parsed > max) return false;
  value = static_cast<std::int32_t>(parsed);
  return true;
}

std::int32_t UsableTestDrive(std::int32_t testDrive) {
  return (testDrive < 1 || testDrive >= kDriveCount) ? 1 : testDrive;
}

}  // namespace velmora
