/*
 * Builds the version strings from the build's defines: the bare release, the release with its git
 * description, and the full --version banner.
 */
#include "core/version/Version.h"

#include "core/version/BuildVersion.h"

namespace velmora {

const char* ProjectVersion() { return VELMORA_PROJECT_VERSION; }

std::string VersionText() {
  std::string text = VELMORA_PROJECT_VERSION;
  constexpr std::string_view describe = VELMORA_GIT_DESCRIBE;
  // An empty description adds nothing, so the text is just the release, such as 0.80.
  if (!describe.empty()) text += " (git " + std::string(describe) + ")";
  return text;
}

std::string VersionBanner(std::string_view program) {
  std::string text(program);
  text += ' ';
  text += VersionText();
  text +=
      "\nCopyright (C) 2026 The Velmora developers\n"
      "License GPL-3.0-or-later: GNU GPL version 3 or later "
      "<https://www.gnu.org/licenses/gpl-3.0.html>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}

}  // namespace velmora
