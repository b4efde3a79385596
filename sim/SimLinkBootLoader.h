#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/SimFlash.h"
#include "sim/SimProtocol.h"

namespace velmora::sim {

// The link device's own boot loader (frames to ID 0): erase, block writes at a byte address,
// checksum and boot-mode check.
class SimLinkBootLoader {
 public:
  // One request to the link device; always answers.
  SimReply Handle(std::uint8_t command, const std::uint8_t* p, std::size_t length);
  const SimFlash& Flash() const { return m_flash; }

 private:
  SimFlash m_flash;
};

}  // namespace velmora::sim
