/*
 * Runs the link-device download as one transaction per Step call, dispatching on m_phase. The
 * phases are the boot check, erase until accepted or given up, then block writes that advance
 * m_next and m_address together. After the writes come the past-end check and, on a later tick,
 * the final comparison. Every phase after the boot check first ends NoReply if the line is gone.
 * Failed writes and past-end queries count toward the silence limit, while failed erases count
 * only toward the erase limit.
 */
#include "core/firmware/LinkDownload.h"

#include <cstdio>

#include "core/drive/DriveOps.h"

namespace velmora {

LinkDownload::LinkDownload(Link& link, std::shared_ptr<const FirmwareImage> image,
                           int eraseAttempts)
    : FirmwareDownload(link, 0, std::move(image), eraseAttempts) {}

void LinkDownload::Step() {
  // The boot check skips the line-gone test, so no reply there ends NoBootLoader instead.
  if (m_phase != Phase::BootCheck && EndIfLineGone({})) return;
  switch (m_phase) {
    case Phase::BootCheck: return BootCheck();
    case Phase::Erase: return Erase();
    case Phase::Write: return Write();
    case Phase::Checksum: return m_pastEndChecked ? CompareChecksum() : CheckPastEnd();
  }
}

void LinkDownload::BootCheck() {
  SetStatus(1, "Boot Mode Check");
  const int result = Qubix_BootModeCheck(GetLink()).result;
  SetLastResult(result);
  if (result != 1) return End(Outcome::NoBootLoader, result, {});
  SetStatus(1, {});
  // The transfer restarts at word 0 and byte address 0.
  m_next = 0;
  m_address = 0;
  m_phase = Phase::Erase;
  SetStatus(2, "Flash Erase");
}

void LinkDownload::Erase() {
  const int result = Qubix_EraseFlash(GetLink());
  SetLastResult(result);
  if (result == 1) {
    EraseAccepted();
    m_phase = Phase::Write;
    SetStatus(2, "Flash Erase OK");
    return;
  }
  // A refused erase leaves the phase at Erase, so the next tick tries again; with a limit of 0,
  // this repeats without end.
  if (EraseGivenUp(result)) {
    char text[64];
    std::snprintf(text, sizeof text, "Flash Erase failed %d times", EraseAttemptLimit());
    End(Outcome::EraseFailed, result, text);
  }
}

void LinkDownload::Write() {
  const std::uint32_t count = m_image->WordCount();
  if (m_next >= count) {
    m_phase = Phase::Checksum;  // an image without words has nothing to write
    return CheckPastEnd();
  }
  const int percent = PercentAt(m_next);
  SetPercent(percent);
  SetStatus(2, AddressText(m_address, percent));
  const std::uint32_t first = m_next;
  const int n = BlockWords(first);
  if (m_trace) {
    // Only words with an index below kTracedWords are traced. Each line gives the index within the
    // block, the word in hex, and its 1-based word number: the first word of a block at 20 prints
    // "0 <hex> 21".
    for (int i = 0; i < n && first + i < kTracedWords; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "%d %lx %ld\n", i,
                    static_cast<unsigned long>(m_image->words[first + i]),
                    static_cast<long>(first + i + 1));
      m_trace(line);
    }
  }
  // Never resent: a lost reply leaves the block to the checksum comparison. A run of them
  // means the device or the line is gone.
  const int result = Qubix_WriteFlashBlock(GetLink(), m_address, m_image->words.data() + first, n);
  SetLastResult(result);
  if (EndIfSilent(result, {})) return;
  // A failed write that does not end the run still counts its block as sent.
  m_next += static_cast<std::uint32_t>(n);
  if (m_next >= count) m_phase = Phase::Checksum;
  // The address stays at 4 x m_next: after 25 words it is 100.
  m_address += 4 * static_cast<std::uint32_t>(n);
}

// The word after the image must read erased, or the flash holds more than the image.
void LinkDownload::CheckPastEnd() {
  const std::uint32_t count = m_image->WordCount();
  // One word past the image adds an erased word, so the expected sum equals the image checksum
  // minus 1, modulo 2^32.
  const std::uint32_t expected = ExpectedSum(std::uint64_t{count} + 1);
  const auto reply = Qubix_GetFlashChecksum(GetLink(), count + 1);
  const int result = reply.result;
  const std::uint32_t sum = result == 1 ? reply.value : 0;
  SetLastResult(result);
  if (EndIfSilent(result, {})) return;
  // m_pastEndChecked stays false, so Step repeats this query until a reply arrives or the silence
  // limit ends the run.
  if (result != 1) return;  // asked again on the next tick
  if (sum != expected)
    return End(Outcome::ChecksumFailed, result,
               FailureText({}, PastEndText(expected, sum, count + 1)));
  m_pastEndChecked = true;
}

void LinkDownload::CompareChecksum() {
  const std::uint32_t imageSum = m_image->checksum;
  // The value is cleared first, so DeviceChecksum reads 0 when the query goes unanswered.
  m_deviceChecksum = 0;
  const auto reply = Qubix_GetFlashChecksum(GetLink(), m_image->WordCount());
  const int result = reply.result;
  if (result == 1) m_deviceChecksum = reply.value;
  SetLastResult(result);
  SetStatus(2, ChecksumText(imageSum, m_deviceChecksum));
  if (result == 1 && m_deviceChecksum == imageSum)
    return End(Outcome::Succeeded, result, DownloadSucceededText(GetLanguage()));
  // This query is not retried: a missing reply ends ChecksumFailed at once.
  End(Outcome::ChecksumFailed, result,
      FailureText({}, result == 1 ? "the flash checksum does not match the image"
                                  : "no reply to the checksum query"));
}

}  // namespace velmora
