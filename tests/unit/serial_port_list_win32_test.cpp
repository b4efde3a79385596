// The registry form of the port list, on a scratch key under HKEY_CURRENT_USER.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/platform/SerialPortList.h"

namespace velmora {
namespace {

// Each test gets a volatile key under HKEY_CURRENT_USER named after the process id, so parallel
// runs do not collide and nothing outlives a reboot.
class RegistryPortList : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = L"Software\\VelmoraTest\\Ports" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &m_key, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(m_key);
    RegDeleteKeyW(HKEY_CURRENT_USER, m_path.c_str());
  }

  // `bytes` of the data are stored, so a value need not end in a NUL.
  void Set(const std::wstring& name, DWORD type, const std::wstring& data, std::size_t bytes) {
    ASSERT_EQ(RegSetValueExW(m_key, name.c_str(), 0, type,
                             reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(bytes)),
              ERROR_SUCCESS);
  }
  void SetText(const std::wstring& name, const std::wstring& data) {
    // The size counts the terminating NUL, as text values are normally stored.
    Set(name, REG_SZ, data, (data.size() + 1) * sizeof(wchar_t));
  }

  std::wstring m_path;
  HKEY m_key = nullptr;
};

TEST_F(RegistryPortList, TakesTextValuesWithinTheBounds) {
  SetText(L"\\Device\\Serial0", L"COM3");
  Set(L"\\Device\\Serial1", REG_SZ, L"COM7", 4 * sizeof(wchar_t));  // no NUL at the end
  const DWORD number = 5;
  ASSERT_EQ(RegSetValueExW(m_key, L"\\Device\\Number", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&number), sizeof number),
            ERROR_SUCCESS);
  SetText(L"\\Device\\Long", L"COM" + std::wstring(200, L'9'));  // data past 260 bytes
  SetText(std::wstring(300, L'n'), L"COM8");                      // name past 260 characters
  SetText(L"\\Device\\Empty", L"");
  SetText(L"\\Device\\VCP0", L"COM12");

  // The DWORD, the over-long data, the over-long name and the empty text are left out, while COM7
  // is taken even without a NUL. Value order is not fixed, hence the sort, where "COM12" comes
  // before "COM3".
  std::vector<std::string> ports = ListSerialPortsUnder(m_key);
  std::sort(ports.begin(), ports.end());
  EXPECT_EQ(ports, (std::vector<std::string>{"COM12", "COM3", "COM7"}));
}

TEST_F(RegistryPortList, StopsAtAHundredPorts) {
  for (int i = 1; i <= 120; ++i) SetText(L"\\Device\\Serial" + std::to_wstring(i), L"COM" + std::to_wstring(i));
  // Of 120 text values, only 100 are returned.
  EXPECT_EQ(ListSerialPortsUnder(m_key).size(), 100u);
}

}  // namespace
}  // namespace velmora
#endif
