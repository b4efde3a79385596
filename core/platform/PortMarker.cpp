#include "core/platform/PortMarker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace velmora {
namespace {

std::string MarkerFolder() {
  // The runtime folder is this user's own; /tmp is shared, so the name then carries the user.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  return "/tmp";
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

}  // namespace

PortMarker::PortMarker(const std::string& devicePath) {
  if (devicePath.empty()) return;
  std::string name = "velmora-port-" + std::to_string(::getuid());
  for (char c : Canonical(devicePath)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += plain ? c : '_';
  }
  if (name.size() > 200) name.resize(200);
  m_path = MarkerFolder() + "/" + name + ".open";
}

bool PortMarker::Create() {
  if (m_path.empty()) return false;
  // O_EXCL never follows a link planted under the name: it reports the name as taken.
  const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::close(fd);
    m_held = true;
    return false;
  }
  if (errno != EEXIST) return false;
  m_held = true;
  return true;
}

void PortMarker::Remove() {
  if (!m_held) return;
  ::unlink(m_path.c_str());
  m_held = false;
}

}  // namespace velmora
