#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/firmware/FirmwareDownload.h"

namespace velmora {

// The download into the link device's own boot loader (frame ID 0), one transaction per tick:
// boot-mode check (any reply passes), erase (eraseAttempts tries, each shown), blocks of up to
// ten words that carry their byte address and are never resent, then the checksum over one word
// past the image (must read erased) and the comparison over the word count. Ends Succeeded
// ("다운로드 성공 !"), ChecksumFailed ("다운로드 실패 !" and why), EraseFailed, NoReply (the line
// gone, or kSilentLimit requests in a row unanswered), or NoBootLoader when the boot-mode check
// got no reply (the window then stays idle and shows nothing).
class LinkDownload : public FirmwareDownload {
 public:
  enum class Phase { BootCheck, Erase, Write, Checksum };
  // Debug trace of the first words sent: "%d %lx %ld\n".
  using TraceSink = std::function<void(const std::string&)>;

  explicit LinkDownload(Link& link, std::shared_ptr<const FirmwareImage> image,
                        int eraseAttempts = kEraseAttempts);

  void SetTraceSink(TraceSink sink) { m_trace = std::move(sink); }
  Phase CurrentPhase() const { return m_phase; }
  bool BootCheckPassed() const { return m_phase != Phase::BootCheck; }

  static constexpr std::uint32_t kTracedWords = 499;

 protected:
  void Step() override;

 private:
  void BootCheck();
  void Erase();
  void Write();
  void CheckPastEnd();
  void CompareChecksum();

  bool m_pastEndChecked = false;
  Phase m_phase = Phase::BootCheck;
  TraceSink m_trace;
};

}  // namespace velmora
