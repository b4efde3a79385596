/*
 * Lists the serial ports from the registry's serial device map and adds device-manager details to
 * them. ListSerialPorts opens the map key and hands it to ListSerialPortsUnder, which collects
 * each string value's data as a port name. ListSerialPortDetails starts from those names, then
 * walks the present devices of the ports class and matches each device's "PortName" against the
 * list. On a match it fills in the friendly name, the manufacturer and the ids taken from the
 * hardware id. Ports with no matching device keep empty details, and devices whose port is not in
 * the list are skipped.
 */
#include "core/platform/SerialPortList.h"

#include <windows.h>
#include <setupapi.h>

#include <algorithm>

#include "core/platform/PortDiagnosis.h"
#include "core/platform/Win32Error.h"

namespace velmora {

std::vector<std::string> ListSerialPorts() {
  HKEY key = nullptr;
  // When the map key cannot be opened, the result is an empty list, not an error.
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
  // The index moves on even past skipped values, and the loop ends at the first status other than
  // success or ERROR_MORE_DATA (the end of the values included) or at 100 ports.
  for (DWORD index = 0; ports.size() < kMaxPorts; ++index) {
    wchar_t name[kMaxNameChars + 1] = {};
    // The count includes room for the terminating NUL, so a name of more than 260 characters comes
    // back as ERROR_MORE_DATA.
    DWORD nameChars = kMaxNameChars + 1;
    // There are 131 elements, but at most 260 bytes (130 characters) are read, so the last element
    // stays 0.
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
    // The value data is the port name; the value name is not used.
    ports.push_back(NarrowToUtf8(std::wstring(data, chars)));
  }
  return ports;
}

namespace {

// The device manager's class of COM and LPT ports.
const GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// A text property of a device, at most 255 characters, control characters dropped.
std::string DeviceText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  // The size passed leaves the last character unwritten, and the next line forces it to 0 in any
  // case.
  wchar_t text[256] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                         reinterpret_cast<BYTE*>(text),
                                         sizeof text - sizeof(wchar_t), nullptr) ||
      (type != REG_SZ && type != REG_MULTI_SZ))
    return {};
  text[255] = L'\0';  // a REG_MULTI_SZ gives its first string
  std::wstring clean;
  // The scan stops at the first NUL, so only the first string of a multi-string is kept.
  for (const wchar_t* c = text; *c != L'\0'; ++c)
    if (*c >= L' ' && *c != 0x7f) clean += *c;
  return NarrowToUtf8(clean);
}

}  // namespace

std::vector<SerialPortInfo> ListSerialPortDetails() {
  std::vector<SerialPortInfo> ports;
  for (const std::string& name : ListSerialPorts()) {
    SerialPortInfo port;
    port.path = name;
    ports.push_back(std::move(port));
  }
  // DIGCF_PRESENT limits the set to devices that are present now; without the set, the ports keep
  // only their names.
  const HDEVINFO set = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return ports;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  // At most 256 devices are looked at.
  for (DWORD index = 0; index < 256 && SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t portName[32] = {};
    // One character is held back and the array is zeroed, so portName always ends in a NUL even
    // when the stored data has none.
    DWORD bytes = sizeof portName - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                         reinterpret_cast<BYTE*>(portName), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    const std::string name = NarrowToUtf8(portName);
    const auto port = std::find_if(ports.begin(), ports.end(),
                                   [&name](const SerialPortInfo& p) { return p.path == name; });
    // A device of the ports class whose port is not in the serial map, such as a printer port,
    // adds nothing.
    if (port == ports.end()) continue;
    port->friendlyName = DeviceText(set, device, SPDRP_FRIENDLYNAME);
    port->manufacturer = DeviceText(set, device, SPDRP_MFG);
    UsbIdsFromHardwareId(DeviceText(set, device, SPDRP_HARDWAREID), port->vendorId,
                         port->productId);
  }
  // The set is destroyed on every path that created it.
  SetupDiDestroyDeviceInfoList(set);
  return ports;
}

}  // namespace velmora
