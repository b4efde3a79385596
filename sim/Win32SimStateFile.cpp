#include "sim/SimStateFile.h"

namespace velmora::sim {

// The Windows build serves the GUI tests only; the state file stays with the POSIX simulator.
bool LoadSimState(const std::string&, std::map<int, SimRom>&, std::string* error) {
  if (error) *error = "state files are kept by the POSIX simulator only";
  return false;
}

bool SaveSimState(const std::string&, const std::map<int, SimRom>&, std::string* error) {
  if (error) *error = "state files are kept by the POSIX simulator only";
  return false;
}

}  // namespace velmora::sim
