#pragma once

#include <QString>
#include <string>

namespace velmora {

// The name that core's file calls take for a path a file dialog gave: encoded the way the
// file system spells names, which need not be UTF-8.
std::string LocalPath(const QString& path);

}  // namespace velmora
