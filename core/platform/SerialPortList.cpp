#include "core/platform/SerialPortList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <tuple>

#include "core/platform/PortDiagnosis.h"

namespace velmora {
namespace {

// Splits "ttyUSB10" into ("ttyUSB", 10, 4) so that ports sort as people count them.
std::tuple<std::string, long, std::size_t> SortKey(const std::string& name) {
  std::size_t begin = name.size();
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) --begin;
  const std::size_t digits = name.size() - begin;
  if (digits == 0 || digits > 9) return {name, -1, 0};
  return {name.substr(0, begin), std::stol(name.substr(begin)), digits};
}

namespace fs = std::filesystem;

constexpr std::size_t kMaxAttributeChars = 126;  // a USB string descriptor holds at most 126
constexpr int kMaxLevelsUp = 12;                 // port -> interface -> device, with room
constexpr std::size_t kMaxByIdEntries = 256;

// The first line of a small sysfs attribute, printable and bounded; empty when absent.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  char raw[kMaxAttributeChars + 2] = {};
  in.read(raw, sizeof raw);
  return PrintableLine(std::string_view(raw, static_cast<std::size_t>(in.gcount())),
                       kMaxAttributeChars);
}

// A USB ID as sysfs writes it: exactly four hex digits.
std::string UsbId(const fs::path& file) {
  std::string id = Attribute(file);
  if (id.size() != 4 || !std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isxdigit(c) != 0;
      }))
    return {};
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id;
}

// `sysRoot` is the sysfs folder itself: the walk never leaves it.
void AddUsbDevice(const fs::path& ttyEntry, const fs::path& sysRoot, SerialPortInfo& info) {
  std::error_code ec;
  fs::path folder = fs::canonical(ttyEntry / "device", ec);
  for (int level = 0; !ec && level < kMaxLevelsUp && folder != sysRoot &&
                      folder.has_relative_path();
       ++level) {
    if (fs::exists(folder / "idVendor", ec)) {
      info.vendorId = UsbId(folder / "idVendor");
      info.productId = UsbId(folder / "idProduct");
      info.manufacturer = Attribute(folder / "manufacturer");
      info.product = Attribute(folder / "product");
      info.serialNumber = Attribute(folder / "serial");
      return;
    }
    folder = folder.parent_path();
  }
}

}  // namespace

std::vector<std::string> ListSerialPorts(const std::string& ttyClassDir) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(ttyClassDir, ec), end; !ec && it != end; it.increment(ec)) {
    // Virtual consoles and pseudo-terminals have no device behind them.
    std::error_code linkEc;
    if (!fs::exists(fs::symlink_status(it->path() / "device", linkEc))) continue;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return SortKey(a) < SortKey(b); });
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back("/dev/" + name);
  return paths;
}

std::vector<SerialPortInfo> ListSerialPortDetails(const std::string& ttyClassDir,
                                                  const std::string& byIdDir) {
  // The stable names first: each is a link whose last part names the port ("../../ttyUSB0").
  std::vector<std::pair<std::string, std::string>> stable;  // port name, link
  std::error_code ec;
  for (fs::directory_iterator it(byIdDir, ec), end;
       !ec && it != end && stable.size() < kMaxByIdEntries; it.increment(ec)) {
    std::error_code linkEc;
    const fs::path target = fs::read_symlink(it->path(), linkEc);
    if (!linkEc) stable.emplace_back(target.filename().string(), it->path().string());
  }
  std::sort(stable.begin(), stable.end());

  std::error_code rootEc;
  const fs::path sysRoot = fs::canonical(ttyClassDir, rootEc).parent_path().parent_path();
  std::vector<SerialPortInfo> ports;
  for (const std::string& path : ListSerialPorts(ttyClassDir)) {
    SerialPortInfo info;
    info.path = path;
    const std::string name = fs::path(path).filename().string();
    AddUsbDevice(fs::path(ttyClassDir) / name, sysRoot, info);
    for (const auto& [port, link] : stable)
      if (port == name) {
        info.stableName = link;
        break;
      }
    ports.push_back(std::move(info));
  }
  return ports;
}

}  // namespace velmora
