#pragma once

#include <QString>

namespace velmora {

class CMainFrame;

// Opens each window of the application in turn against the demo bus, saves it as a PNG file
// in `dir` (main.png, connect.png, ...) and closes it again. False when a file could not be
// written.
bool TakeScreenshots(CMainFrame& frame, const QString& dir);

}  // namespace velmora
