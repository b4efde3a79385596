#pragma once

#include <string>

namespace velmora {

// A small file per serial line, in this user's runtime or temporary folder, that exists while a
// process of ours has the line open. The link creates it right after taking the line (which it
// then owns alone) and removes it only when it lets go of a quiet line, so a marker found at
// open means that the last owner ended without a clean close (killed, crashed) and may have left
// a reply in flight.
class PortMarker {
 public:
  // The marker of the line at `devicePath` (the name is made from the canonical device path,
  // so a link named by a symbolic link and its target share one). Nothing is created yet.
  explicit PortMarker(const std::string& devicePath);

  // Creates the marker. True when one was there already (a stale one: we own the line).
  // A marker that cannot be created is not an error: the line works without the guard.
  bool Create();
  // Removes the marker created (or found) by Create; nothing before Create.
  void Remove();

  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;  // empty when no folder for it could be found
  bool m_held = false;
};

}  // namespace velmora
