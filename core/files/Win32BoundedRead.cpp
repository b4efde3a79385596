#include "core/files/BoundedRead.h"

#include <windows.h>

#include <algorithm>

#include "core/platform/Win32Error.h"

namespace velmora {

BoundedReadStatus ReadFileBounded(const std::string& path, std::size_t maxBytes,
                                  std::string& text, std::string* error) {
  text.clear();
  const auto fail = [error](const std::string& reason) {
    if (error) *error = reason;
    return BoundedReadStatus::CannotOpen;
  };
  const std::wstring wide = WidenUtf8(path);
  if (wide.empty()) return fail(path.empty() ? "empty file name" : "file name is not valid UTF-8");
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(Win32ErrorText(GetLastError()));
  // A pipe, a console or a COM port is refused before any read could block on it.
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return fail("not a regular file");
  }
  // Room for what the file says it holds, not the whole bound; reading goes on to one byte past
  // the bound (the file may grow meanwhile), which tells an oversized file from one of exactly
  // the bound.
  text.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::max<LONGLONG>(size.QuadPart, 0)),
                                     maxBytes) + 1);
  char chunk[16384];
  while (text.size() <= maxBytes) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof chunk, maxBytes + 1 - text.size()));
    DWORD got = 0;
    if (!ReadFile(file, chunk, want, &got, nullptr)) {
      const DWORD code = GetLastError();
      CloseHandle(file);
      text.clear();
      return fail(Win32ErrorText(code));
    }
    if (got == 0) break;
    text.append(chunk, got);
  }
  CloseHandle(file);
  return text.size() > maxBytes ? BoundedReadStatus::TooLarge : BoundedReadStatus::Ok;
}

}  // namespace velmora
