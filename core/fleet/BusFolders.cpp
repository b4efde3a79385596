/*
 * Turns port names into folder names and gives each port its own folder under one parent:
 * PortFolderName filters a name character by character, and BusFolders calls it for each port in
 * order and numbers the repeats.
 */
#include "core/fleet/BusFolders.h"

#include <algorithm>

namespace velmora {
namespace {

// Names are cut to this many characters, and the dot and dash trim runs again after the cut.
constexpr std::size_t kMaxFolderName = 80;

}  // namespace

std::string PortFolderName(const std::string& port) {
  std::string name;
  for (const char c : port) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_';
    if (plain) {
      name += c;
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
  }
  // No leading dot (hidden, or "..") and no dash or dot at either end.
  const auto edge = [](char c) { return c == '-' || c == '.'; };
  while (!name.empty() && edge(name.back())) name.pop_back();
  while (!name.empty() && edge(name.front())) name.erase(0, 1);
  if (name.size() > kMaxFolderName) name.resize(kMaxFolderName);
  while (!name.empty() && edge(name.back())) name.pop_back();
  return name.empty() ? "port" : name;
}

std::vector<std::string> BusFolders(const std::string& folder,
                                    const std::vector<std::string>& ports) {
  std::vector<std::string> names;
  std::vector<std::string> folders;
  for (const std::string& port : ports) {
    const std::string base = PortFolderName(port);
    std::string name = base;
    // Ports "a", "a", "a" give "a", "a-2", "a-3".
    for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n)
      name = base + "-" + std::to_string(n);
    names.push_back(name);
    folders.push_back(folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name);
  }
  return folders;
}

}  // namespace velmora
