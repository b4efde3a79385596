#include "core/platform/SerialPortList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <tuple>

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

}  // namespace velmora
