#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace velmora::testing {

// A new empty folder under the system's temporary folder, named `prefix` and a random part
// (mkdtemp where there is none); empty when none could be made.
inline std::filesystem::path MakeTempDir(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path dir = base / (prefix + std::to_string(random() % 1000000000u));
    if (fs::create_directory(dir, ec) && !ec) return dir;
  }
  return {};
}

}  // namespace velmora::testing
