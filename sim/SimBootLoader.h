#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/SimFlash.h"
#include "sim/SimProtocol.h"

namespace velmora::sim {

// Misbehaviour of one boot loader, for tests and demos. Block writes are numbered from 1 after
// each erase; a range covers `count` writes from `first` on (count 0: none).
struct SimBootFaults {
  struct Range {
    int first = 0;
    int count = 0;
    bool Covers(int n) const { return count > 0 && n >= first && n < first + count; }
  };
  bool refuseErase = false;    // erase answered with a refusal, flash untouched
  Range loseRequest;           // the write never reaches the boot loader: no effect, no reply
  Range loseReply;             // the block is taken, its reply is lost
  Range corruptReply;          // the block is taken, its reply fails its CRC
  bool wrongChecksum = false;  // the checksum answered is off by one
  bool keepOnErase = false;    // an erase is answered but the flash keeps its words (writes
                               // start again at the flash's start)
  // Not a fault: an accepted erase returns the drive's settings (parameters, motor parameters,
  // I/O map, table; working and ROM copies) to their defaults, as many drives do after a
  // firmware download.
  bool resetSettings = false;
};

// A boot loader as a device has it. A drive's boot loader takes blocks in order (each appended
// after the last, so a block that arrives twice lands twice) and accepts an erase only after a
// boot-mode check and writes only after an erase. The link device's takes blocks at the byte
// address they carry. The flash keeps what was written across power cycles.
class SimBootLoader {
 public:
  enum class Kind { Drive, LinkDevice };

  SimBootLoader(Kind kind, bool present);

  // True for the four boot-loader command codes of this kind.
  bool Handles(std::uint8_t command) const;
  // Answers one of them; the reply's delivery carries the faults of a write.
  void Handle(std::uint8_t command, const std::uint8_t* payload, std::size_t length,
              SimReply& reply);
  // Power returns: the boot loader is left, the flash stays.
  void PowerCycle();

  void SetFaults(const SimBootFaults& faults) { m_faults = faults; }
  const SimBootFaults& Faults() const { return m_faults; }
  const SimFlash& Flash() const { return m_flash; }
  bool InBootMode() const { return m_bootMode; }
  int WritesSinceErase() const { return m_writes; }

  static constexpr std::uint8_t kMajorVersion = 1;
  static constexpr std::uint8_t kMinorVersion = 2;

 private:
  void Write(const std::uint8_t* p, std::size_t length, SimReply& reply);

  Kind m_kind;
  bool m_present;
  bool m_bootMode = false;
  bool m_erased = false;  // an erase since the boot loader was entered
  int m_writes = 0;
  SimFlash m_flash;
  SimBootFaults m_faults;
};

}  // namespace velmora::sim
