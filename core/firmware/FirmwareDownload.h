#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/drive/StepMachine.h"
#include "core/firmware/FirmwareImage.h"

namespace velmora {

inline constexpr const char* kDownloadSucceededText = "다운로드 성공 !";
inline constexpr const char* kDownloadFailedText = "다운로드 실패 !";
// The closing headlines in a language (the constants above are their Korean).
const char* DownloadSucceededText(Language language);
const char* DownloadFailedText(Language language);
const char* AllDownloadSucceededText(Language language);

// What the drive and link-device downloads share: the image (held by the machine, so replacing
// the window's image can never change a transfer under way), the two status lines, the per cent
// and the address of the next block. Each status line assignment is handed to the sink as it
// happens, so a window shows it and a CLI prints it without knowing the steps.
class FirmwareDownload : public StepMachine {
 public:
  enum class Outcome {
    Running,
    Succeeded,       // checksums matched (every visited drive in all-drives mode)
    ChecksumFailed,  // "다운로드 실패 !": mismatch, no checksum reply, or a flash that can
                     // differ from the image (a block that may have landed twice)
    NoBootLoader,    // the boot-mode check failed
    EraseFailed,     // erase attempts used up (only with a limit)
    NoReply,         // the line is gone, or kSilentLimit requests in a row went unanswered
    FailReport,      // all-drives mode with failures: Message() is the report
    Cancelled,
  };
  // line is 1 or 2.
  using StatusSink = std::function<void(int line, const std::string& text)>;

  void SetStatusSink(StatusSink sink) { m_sink = std::move(sink); }
  const std::string& StatusLine(int line) const { return line == 1 ? m_line1 : m_line2; }

  Outcome GetOutcome() const;
  int Progress() const override { return m_percent; }
  const FirmwareImage& Image() const { return *m_image; }
  // Byte offset of the next block: 4 x the words delivered so far.
  std::uint32_t CurrentAddress() const { return m_address; }
  // The checksum the device answered in the last comparison (0 when it did not answer).
  std::uint32_t DeviceChecksum() const { return m_deviceChecksum; }
  int EraseAttemptLimit() const { return m_eraseAttempts; }
  // True once an erase was accepted: the old firmware (and on many drives the settings) is gone.
  bool Erased() const { return m_erasedOnce; }

  // "ADDRESS : 0x%lx [%d][%c]", "CHKSUM %lx %lx".
  static std::string AddressText(std::uint32_t address, int percent);
  static std::string ChecksumText(std::uint32_t image, std::uint32_t device);

  static constexpr int kMaxBlockWords = 10;
  // Erase attempts without success before a download gives up (windows and CLI alike).
  static constexpr int kEraseAttempts = 3;
  // Requests in a row without a good reply after which the drive or line counts as gone: about
  // 6 s at the 2 s wait of a block write.
  static constexpr int kSilentLimit = 3;
  // What unwritten flash reads as; a boot loader's sum over words past the image adds these.
  static constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;

 protected:
  // eraseAttempts: erases without success before giving up; 0 repeats without limit.
  // `where` begins every failure line: "[ 3] " for a drive, empty for the link device.
  FirmwareDownload(Link& link, std::int32_t driveId, std::shared_ptr<const FirmwareImage> image,
                   int eraseAttempts);

  void SetStatus(int line, std::string text);
  void SetPercent(int percent) { m_percent = percent; }
  // next word index x 100 / word count, rounded down.
  int PercentAt(std::uint32_t next) const;
  // Words of the block that starts at `next`: at most ten, stopping at the end of the image.
  int BlockWords(std::uint32_t next) const;
  void End(Outcome outcome, int result, std::string message);
  // Counts a failed erase attempt and shows it in status line 2. True once the attempts are
  // used up.
  bool EraseGivenUp(int result);
  void EraseAccepted() { m_erasedOnce = true; }
  void ResetEraseAttempts() { m_eraseFailures = 0; }
  // Ends NoReply without sending when the line is gone (LineGone). True when it ended.
  bool EndIfLineGone(const std::string& where);
  // Counts a request without a good reply (result not 1) or clears the run on a good one. True
  // once kSilentLimit are in a row (the count starts again).
  bool CountSilence(int result);
  void ResetSilence() { m_silent = 0; }
  // CountSilence, ending NoReply at the limit or when the line is gone. True when it ended.
  bool EndIfSilent(int result, const std::string& where);
  // "ADDRESS 0x%lx: " after `where`.
  std::string AddressWhere(const std::string& where) const;
  // "다운로드 실패 !" and a second line: where, why, and that the download must be repeated.
  std::string FailureText(const std::string& where, const std::string& why) const;
  // Why the sum over one word past the image failed: "CHKSUM %lx %lx over %lu words: ...".
  static std::string PastEndText(std::uint32_t expected, std::uint32_t sum, std::uint32_t words);
  // The sum a boot loader reports over the first `count` words after this image was written
  // once: image words, then erased words.
  std::uint32_t ExpectedSum(std::uint64_t count) const;

  std::shared_ptr<const FirmwareImage> m_image;
  std::uint32_t m_next = 0;  // first word not yet sent
  std::uint32_t m_address = 0;
  std::uint32_t m_deviceChecksum = 0;

 private:
  StatusSink m_sink;
  std::string m_line1;
  std::string m_line2;
  int m_percent = 0;
  int m_eraseAttempts;
  int m_eraseFailures = 0;
  int m_silent = 0;
  bool m_erasedOnce = false;
  Outcome m_outcome = Outcome::Running;
};

}  // namespace velmora
