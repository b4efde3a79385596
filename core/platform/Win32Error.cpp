/*
 * Turns Win32 error codes into English system text with the code appended. Also converts between
 * UTF-8 and Windows wide text, each time asking for the needed size first and then filling a
 * string of exactly that size.
 */
#include "core/platform/Win32Error.h"

#include <windows.h>

namespace velmora {

std::string Win32ErrorText(unsigned long code) {
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, sizeof text,
                           nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
  // The loop above trims trailing newlines, carriage returns and spaces so the code follows on one
  // line. With no system text the result is just "error N".
  const std::string number = "error " + std::to_string(code);
  if (n == 0) return number;
  return std::string(text, n) + " (" + number + ")";
}

std::wstring WidenUtf8(const std::string& text) {
  if (text.empty()) return {};
  // With no output buffer, this call returns only the needed length. MB_ERR_INVALID_CHARS makes
  // invalid UTF-8 give 0, which makes the result empty.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), n);
  return wide;
}

std::string NarrowToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  // The same size query without flags; a zero result gives an empty string.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n,
                      nullptr, nullptr);
  return narrow;
}

}  // namespace velmora
