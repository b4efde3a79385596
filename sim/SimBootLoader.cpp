/*
 * Simulates one boot loader, of a drive or of the link device, answering its four command codes
 * over the simulated flash: boot-mode check, erase, block write and checksum. Handle checks
 * payload lengths, picks the codes and layouts for the kind, and passes writes to Write. Faults
 * set through SetFaults refuse erases, skew checksums or mark a write's reply to be withheld,
 * dropped or corrupted. For a drive the order is boot check, then erase, then writes, and
 * PowerCycle clears both flags so that order starts again.
 */
#include "sim/SimBootLoader.h"


namespace velmora::sim {

namespace {

namespace err = drive_error;

struct Codes {
  std::uint8_t erase, write, checksum, bootCheck;
};
constexpr Codes kDriveCodes{cmd::BootErase, cmd::BootWrite, cmd::BootChecksum,
                            cmd::BootModeCheck};
constexpr Codes kLinkCodes{cmd::LinkErase, cmd::LinkWrite, cmd::LinkChecksum,
                           cmd::LinkBootCheck};

// Reads four bytes little-endian: 01 02 03 04 gives 0x04030201.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

SimBootLoader::SimBootLoader(Kind kind, bool present) : m_kind(kind), m_present(present) {}

bool SimBootLoader::Handles(std::uint8_t command) const {
  const Codes& c = m_kind == Kind::Drive ? kDriveCodes : kLinkCodes;
  return command == c.erase || command == c.write || command == c.checksum ||
         command == c.bootCheck;
}

void SimBootLoader::PowerCycle() {
  m_bootMode = false;
  m_erased = false;
}

void SimBootLoader::Handle(std::uint8_t command, const std::uint8_t* p, std::size_t length,
                           SimReply& reply) {
  const bool drive = m_kind == Kind::Drive;
  const Codes& c = drive ? kDriveCodes : kLinkCodes;
  reply = SimReply{};
  // The boot-mode check is answered even with no boot loader present: Accepted and 0xFF 0xFF in
  // place of the version, without entering boot mode.
  if (command == c.bootCheck) {
    if (length != 0) return reply.Put8(err::BadFrame);
    reply.Put8(err::Accepted);
    if (!m_present) {
      reply.Put8(0xFF);
      reply.Put8(0xFF);
      return;
    }
    m_bootMode = true;
    reply.Put8(kMajorVersion);
    reply.Put8(kMinorVersion);
    return;
  }
  // With no boot loader, every other command gets UnknownCommand.
  if (!m_present) return reply.Put8(err::UnknownCommand);
  if (command == c.erase) {
    if (length != 0) return reply.Put8(err::BadFrame);
    // A drive erases only inside its boot loader: a stray erase must not wipe a running drive.
    if ((drive && !m_bootMode) || m_faults.refuseErase) return reply.Put8(err::MotionRefused);
    if (m_faults.keepOnErase)
      m_flash.Rewind();
    else
      m_flash.Erase();
    // Writes are numbered again from 1 after each erase, and the fault ranges count by that
    // number.
    m_erased = true;
    m_writes = 0;
    return reply.Put8(err::Accepted);
  }
  if (command == c.write) return Write(p, length, reply);
  if (command == c.checksum) {
    // The drive's request carries 8 bytes and the link device's 4; only the first four are read,
    // as the checksum's argument.
    if (length != (drive ? 8u : 4u)) return reply.Put8(err::BadFrame);
    std::uint32_t sum = m_flash.Checksum(U32(p));
    if (m_faults.wrongChecksum) sum += 1;
    reply.Put8(err::Accepted);
    reply.Put32(sum);
    return;
  }
  reply.Put8(err::UnknownCommand);
}

void SimBootLoader::Write(const std::uint8_t* p, std::size_t length, SimReply& reply) {
  const bool drive = m_kind == Kind::Drive;
  // Drive: count, words, four filler bytes. Link device: address, count, words.
  const std::size_t countAt = drive ? 0 : 4;
  // Without a count byte, n stays 0 and the answer is BadFrame; a count of 0 or above
  // kSimMaxBlockWords is OutOfRange.
  const std::size_t n = length > countAt ? p[countAt] : 0;
  if (n < 1 || n > kSimMaxBlockWords) return reply.Put8(length > countAt ? err::OutOfRange : err::BadFrame);
  // Both layouts come to 4n+5 bytes. A drive sends 1 count byte, then 4n word bytes, then 4 filler
  // bytes; the link device sends 4 address bytes, 1 count byte and 4n word bytes. Two words make
  // 13 bytes.
  if (length != 4 * n + 5) return reply.Put8(err::BadFrame);
  if (drive && !m_erased) return reply.Put8(err::MotionRefused);
  // The number is taken before the lose-request check, so a lost request still uses up its number.
  const int number = ++m_writes;
  if (m_faults.loseRequest.Covers(number)) {
    reply.delivery = SimDelivery::Silent;
    return;
  }
  std::uint32_t words[kSimMaxBlockWords];
  const std::uint8_t* data = p + countAt + 1;
  for (std::size_t i = 0; i < n; ++i) words[i] = U32(data + 4 * i);
  const bool taken = drive ? m_flash.Append(words, n) : m_flash.WriteAt(U32(p), words, n);
  reply.Put8(taken ? err::Accepted : err::OutOfRange);
  if (m_faults.loseReply.Covers(number)) reply.delivery = SimDelivery::DropReply;
  else if (m_faults.corruptReply.Covers(number)) reply.delivery = SimDelivery::CorruptReply;
}

}  // namespace velmora::sim
