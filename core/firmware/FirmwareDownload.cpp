#include "core/firmware/FirmwareDownload.h"

#include <cstdio>
#include <utility>

namespace velmora {

FirmwareDownload::FirmwareDownload(std::int32_t driveId,
                                   std::shared_ptr<const FirmwareImage> image, int eraseAttempts)
    : StepMachine(driveId, 0),
      m_image(image ? std::move(image) : std::make_shared<const FirmwareImage>()),
      m_eraseAttempts(eraseAttempts) {}

FirmwareDownload::Outcome FirmwareDownload::GetOutcome() const {
  return GetState() == State::Cancelled ? Outcome::Cancelled : m_outcome;
}

std::string FirmwareDownload::AddressText(std::uint32_t address, int percent) {
  char text[64];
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
  if (m_sink) m_sink(line, line == 1 ? m_line1 : m_line2);
}

int FirmwareDownload::PercentAt(std::uint32_t next) const {
  const std::uint32_t count = m_image->WordCount();
  if (count == 0) return 0;
  return static_cast<int>(std::uint64_t{next} * 100 / count);
}

int FirmwareDownload::BlockWords(std::uint32_t next) const {
  const std::uint32_t count = m_image->WordCount();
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

bool FirmwareDownload::EraseGivenUp() {
  if (m_eraseAttempts <= 0) return false;
  return ++m_eraseFailures >= m_eraseAttempts;
}

}  // namespace velmora
