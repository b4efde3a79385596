#pragma once

#include <string>
#include <vector>

namespace velmora {

// A folder name for `port` that every file system takes: "/dev/ttyUSB0" -> "dev-ttyUSB0",
// "tcp://10.0.0.5:4001" -> "tcp-10.0.0.5-4001", "COM3" -> "COM3".
std::string PortFolderName(const std::string& port);

// The folder of each bus under `folder` with several ports: names from PortFolderName, made
// unique with "-2", "-3" ... when two ports give the same name. One entry per port.
std::vector<std::string> BusFolders(const std::string& folder, const std::vector<std::string>& ports);

}  // namespace velmora
