#include "core/platform/SerialPortList.h"

#include <windows.h>

#include <algorithm>

#include "core/platform/Win32Error.h"

namespace velmora {

std::vector<std::string> ListSerialPorts() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return {};
  std::vector<std::string> ports = ListSerialPortsUnder(key);
  RegCloseKey(key);
  return ports;
}

std::vector<std::string> ListSerialPortsUnder(void* handle) {
  constexpr DWORD kMaxPorts = 100;
  constexpr DWORD kMaxNameChars = 260;
  constexpr DWORD kMaxDataBytes = 260;
  const auto key = static_cast<HKEY>(handle);
  std::vector<std::string> ports;
  for (DWORD index = 0; ports.size() < kMaxPorts; ++index) {
    wchar_t name[kMaxNameChars + 1] = {};
    DWORD nameChars = kMaxNameChars + 1;
    wchar_t data[kMaxDataBytes / sizeof(wchar_t) + 1] = {};
    DWORD dataBytes = kMaxDataBytes;
    DWORD type = 0;
    const LONG status = RegEnumValueW(key, index, name, &nameChars, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataBytes);
    if (status == ERROR_MORE_DATA) continue;  // a name or port name past the bounds: not a port
    if (status != ERROR_SUCCESS) break;
    if (type != REG_SZ) continue;
    // The data need not end in a NUL; take no more than it holds.
    std::size_t chars =
        std::min<std::size_t>(dataBytes / sizeof(wchar_t), kMaxDataBytes / sizeof(wchar_t));
    while (chars > 0 && data[chars - 1] == L'\0') --chars;
    if (chars == 0) continue;
    ports.push_back(NarrowToUtf8(std::wstring(data, chars)));
  }
  return ports;
}

}  // namespace velmora
