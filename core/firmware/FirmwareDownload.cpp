/*
 * Shared machinery for the drive and link-device downloads: headlines in the chosen language,
 * fixed-format status and failure texts, and the counters behind erase retries and silence
 * detection. Subclasses report each status change through SetStatus, which stores the line and
 * forwards it to the sink. End records the outcome, then hands success to Finish and everything
 * else to Fail. Line-loss and silence checks go through EndIfSilent, and ExpectedSum supplies the
 * prefix sums that device checksums are compared against.
 */
#include "core/firmware/FirmwareDownload.h"

#include "core/link/Link.h"

#include <cstdio>
#include <utility>

namespace velmora {

namespace {

constexpr TextPair kSucceeded = {kDownloadSucceededText, "Download succeeded !"};
constexpr TextPair kFailed = {kDownloadFailedText, "Download failed !"};
constexpr TextPair kAllSucceeded = {"ALL 다운로드 성공 !", "ALL downloads succeeded !"};

}  // namespace

const char* DownloadSucceededText(Language language) { return Pick(kSucceeded, language); }
const char* DownloadFailedText(Language language) { return Pick(kFailed, language); }
const char* AllDownloadSucceededText(Language language) { return Pick(kAllSucceeded, language); }

// A null image is replaced by an empty one, so m_image always points to an object; an empty image
// has zero words.
FirmwareDownload::FirmwareDownload(Link& link, std::int32_t driveId,
                                   std::shared_ptr<const FirmwareImage> image, int eraseAttempts)
    : StepMachine(link, driveId, 0),
      m_image(image ? std::move(image) : std::make_shared<const FirmwareImage>()),
      m_eraseAttempts(eraseAttempts) {}

// Cancellation is read from the StepMachine state, not from m_outcome, so a cancelled run reports
// Cancelled whatever m_outcome held.
FirmwareDownload::Outcome FirmwareDownload::GetOutcome() const {
  return GetState() == State::Cancelled ? Outcome::Cancelled : m_outcome;
}

std::string FirmwareDownload::AddressText(std::uint32_t address, int percent) {
  char text[64];
  // The '%' goes in through %c to print a literal percent sign: address 0x28 at 4 per cent gives
  // "ADDRESS : 0x28 [4][%]".
  std::snprintf(text, sizeof text, "ADDRESS : 0x%lx [%d][%c]",
                static_cast<unsigned long>(address), percent, '%');
  return text;
}

std::string FirmwareDownload::ChecksumText(std::uint32_t image, std::uint32_t device) {
  char text[64];
  std::snprintf(text, sizeof text, "CHKSUM %lx %lx", static_cast<unsigned long>(image),
                static_cast<unsigned long>(device));
  return text;
}

void FirmwareDownload::SetStatus(int line, std::string text) {
  (line == 1 ? m_line1 : m_line2) = std::move(text);
  // The sink receives the stored member, not the moved-from argument.
  if (m_sink) m_sink(line, line == 1 ? m_line1 : m_line2);
}

int FirmwareDownload::PercentAt(std::uint32_t next) const {
  const std::uint32_t count = m_image->WordCount();
  if (count == 0) return 0;
  // A 64-bit product keeps next x 100 from wrapping on large images, and a zero count returns 0
  // rather than dividing. Example: word 30 of 250 gives 3000 / 250 = 12.
  return static_cast<int>(std::uint64_t{next} * 100 / count);
}

int FirmwareDownload::BlockWords(std::uint32_t next) const {
  const std::uint32_t count = m_image->WordCount();
  // Example with 25 words: next 0 gives 10, next 10 gives 10, next 20 gives 5, next 25 gives 0.
  if (next >= count) return 0;
  const std::uint32_t left = count - next;
  return left < kMaxBlockWords ? static_cast<int>(left) : kMaxBlockWords;
}

void FirmwareDownload::End(Outcome outcome, int result, std::string message) {
  m_outcome = outcome;
  SetLastResult(result);
  if (outcome == Outcome::Succeeded)
    Finish(std::move(message));
  else
    Fail(result, std::move(message));
}

bool FirmwareDownload::EraseGivenUp(int result) {
  ++m_eraseFailures;
  char text[96];
  // 0 is read as no reply, -1 as a CRC error, and anything else as a refusal.
  const char* why = result == 0 ? "no reply" : result == -1 ? "CRC error" : "refused";
  if (m_eraseAttempts > 0)
    std::snprintf(text, sizeof text, "Flash Erase failed %d/%d (%s)", m_eraseFailures,
                  m_eraseAttempts, why);
  else
    std::snprintf(text, sizeof text, "Flash Erase failed %d (%s)", m_eraseFailures, why);
  SetStatus(2, text);
  // With a limit of 3, the first two failures return false ("Flash Erase failed 1/3 (...)",
  // "2/3"), and the third returns true. With a limit of 0, it never returns true.
  return m_eraseAttempts > 0 && m_eraseFailures >= m_eraseAttempts;
}

std::string FirmwareDownload::FailureText(const std::string& where, const std::string& why) const {
  return std::string(DownloadFailedText(GetLanguage())) + "\n" + where + why +
         "; repeat the download";
}

std::string FirmwareDownload::PastEndText(std::uint32_t expected, std::uint32_t sum,
                                          std::uint32_t words) {
  char text[160];
  std::snprintf(text, sizeof text,
                "CHKSUM %lx %lx over %lu words: the flash does not read as the image followed by "
                "erased flash",
                static_cast<unsigned long>(expected), static_cast<unsigned long>(sum),
                static_cast<unsigned long>(words));
  return text;
}

std::string FirmwareDownload::AddressWhere(const std::string& where) const {
  char text[48];
  std::snprintf(text, sizeof text, "ADDRESS 0x%lx: ", static_cast<unsigned long>(m_address));
  return where + text;
}

bool FirmwareDownload::EndIfLineGone(const std::string& where) {
  if (!GetLink().LineGone()) return false;
  SetLastResult(0);
  End(Outcome::NoReply, 0, FailureText(AddressWhere(where), "the line is gone"));
  return true;
}

// With the limit at 3, results 0, 0, 0 return false, false, true, and the count restarts at 0. A
// good reply in between clears the run.
bool FirmwareDownload::CountSilence(int result) {
  if (result == 1) {
    m_silent = 0;
    return false;
  }
  if (++m_silent < kSilentLimit) return false;
  m_silent = 0;
  return true;
}

bool FirmwareDownload::EndIfSilent(int result, const std::string& where) {
  // The line is tested only after a bad result, so a good reply is never ended by a gone line.
  if (result != 1 && EndIfLineGone(where)) return true;
  if (!CountSilence(result)) return false;
  char why[64];
  std::snprintf(why, sizeof why, "no reply to %d requests in a row", kSilentLimit);
  End(Outcome::NoReply, result, FailureText(AddressWhere(where), why));
  return true;
}

std::uint32_t FirmwareDownload::ExpectedSum(std::uint64_t count) const {
  std::uint32_t sum = 0;
  const std::uint64_t words = m_image->WordCount();
  for (std::uint64_t i = 0; i < count && i < words; ++i) sum += m_image->words[i];
  // The sum wraps modulo 2^32, so each erased word adds 0xFFFFFFFF, which is the same as
  // subtracting 1. Example: the image {1, 2} with count 3 gives 3 + 0xFFFFFFFF = 2.
  if (count > words) sum += static_cast<std::uint32_t>(count - words) * kErasedWord;
  return sum;
}

}  // namespace velmora
