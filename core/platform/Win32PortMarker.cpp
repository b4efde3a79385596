/*
 * Works out a marker file for a port in this user's temporary folder, named from the Windows
 * device name. Create makes the file and reports whether it was already there. Remove deletes it
 * only when Create recorded it as held.
 */
#include "core/platform/PortMarker.h"

#include <windows.h>

#include <cctype>

#include "core/platform/SerialPortFactory.h"
#include "core/platform/Win32Error.h"

namespace velmora {
namespace {

std::string MarkerFolder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  // Zero means failure; a value above MAX_PATH is the size the buffer would have needed. Either
  // way the path stays empty, and Create then returns false.
  if (n == 0 || n > MAX_PATH) return {};
  return NarrowToUtf8(std::wstring(folder, n));
}

}  // namespace

PortMarker::PortMarker(const std::string& devicePath) {
  if (devicePath.empty()) return;
  const std::string folder = MarkerFolder();
  if (folder.empty()) return;
  // The device name the port rule gives ("COM5", "//./COM12"), in one case: Windows port
  // names are not case-sensitive, and the temporary folder is this user's own.
  std::string name = "velmora-port-";
  for (char c : Win32PortName(devicePath)) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Non-ASCII and non-alphanumeric characters become '_', so "//./COM12" becomes
    // "velmora-port-___COM12".
    name += std::isalnum(u) && u < 0x80 ? static_cast<char>(std::toupper(u)) : '_';
  }
  if (name.size() > 200) name.resize(200);
  m_path = folder;
  if (m_path.back() != '\\' && m_path.back() != '/') m_path += '\\';
  m_path += name + ".open";
}

bool PortMarker::Create() {
  if (m_path.empty()) return false;
  const std::wstring wide = WidenUtf8(m_path);
  if (wide.empty()) return false;
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  // CREATE_NEW succeeds only when no marker exists. Making it here returns false, which means no
  // other holder was found.
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    m_held = true;
    return false;
  }
  const DWORD code = GetLastError();
  // Any failure other than "already exists" returns false without holding the marker.
  if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return false;
  m_held = true;
  return true;
}

void PortMarker::Remove() {
  if (!m_held) return;
  const std::wstring wide = WidenUtf8(m_path);
  // m_held is cleared even when the path cannot be widened or deleted.
  if (!wide.empty()) DeleteFileW(wide.c_str());
  m_held = false;
}

}  // namespace velmora
