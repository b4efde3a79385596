/*
 * Converts a Qt path into the file system's byte encoding through QFile::encodeName.
 */
#include "gui/common/LocalPath.h"

#include <QFile>

namespace velmora {

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace velmora
