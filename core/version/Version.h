#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The release, as the build defines it once ("0.80").
const char* ProjectVersion();

// The release, followed by the git description when built from a checkout that is not exactly
// the release's tag: "0.80" or "0.80 (git v0.80-3-g1a2b3c4-dirty)".
std::string VersionText();

// What --version prints: the program and VersionText on the first line, then the copyright and
// the licence.
std::string VersionBanner(std::string_view program);

}  // namespace velmora
