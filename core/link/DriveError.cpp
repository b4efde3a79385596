/*
 * Maps drive error codes to a Korean or English message through a linear table search, and builds
 * a multi-line report that adds a Link's last received frame bytes and its transmit history to
 * that message. Every text is a TextPair handed to Pick with the wanted language. A code missing
 * from the table gives an empty string rather than null.
 */
#include "core/link/DriveError.h"

#include <cstdio>

#include "core/link/Link.h"

namespace velmora {

namespace {

// One table row: an error code and its message in both languages.
struct DriveErrorEntry {
  int code;
  TextPair text;
};

// Codes are not contiguous (nothing between 137 and 160); the table is searched front to back, so
// a duplicated code would return its first row.
constexpr DriveErrorEntry kDriveErrors[] = {
    {128, {"수신한 Frame Type 명령을\n인식할수 없습니다.",
           "The received frame type\nis not a known command."}},
    {129, {"수신한 데이터의 값이 정해진\n범위외의 데이터입니다.",
           "A value in the received data is\noutside its allowed range."}},
    {130, {"수신된 Frame이 규격\n맞지 않은 데이터입니다.",
           "The received frame does not\nmatch the frame format."}},
    {131, {"운전명령 실패\n -현재모터가 운전중\n -정지명령중\n -Servo Off상태\n -기타 잘못된 운전명령",
           "Motion command refused\n -the motor is already moving\n -a stop is in progress\n"
           " -the servo is off\n -or the command is not valid now"}},
    {132, {"RESET 실패\n -Servo On 상태\n -외부입력신호에 의해 이미 리셋상태임",
           "RESET refused\n -the servo is on\n -an external input already holds the reset"}},
    {133, {"Servo On실패\n:알람 발생중 Servo On명령을 실행하려고 함",
           "Servo On refused\n:an alarm is active"}},
    {134, {"Servo On실패\n:비상 정지중 Servo On명령을 실행하려고 함",
           "Servo On refused\n:an emergency stop is active"}},
    {135, {"Servo On실패\n:외부 I/O로만 Servo On/Off할수 있음",
           "Servo On refused\n:servo on/off is set by external I/O only"}},
    {136, {"CRC에러", "CRC error"}},
    {137, {"포지션 테이블이 존재하지 않음", "The position table does not exist"}},
    {160, {"통신 에러입니다.\n해당 드라이버의 전원이 꺼졌거나 통신케이블이 빠졌습니다.",
           "Communication error.\nThe drive is powered off or its communication cable is "
           "disconnected."}},
    {161, {"QUBIX 통신 에러입니다.\nQUBIX의 전원이나 연결상태를 확인하세요.",
           "QUBIX communication error.\nCheck the power and the connection of the QUBIX."}},
    {162, {"연결된 드라이버가 없습니다.", "No drive is connected."}},
    {163, {"드라이버에 부트로더가 존재하지 않습니다.", "The drive has no boot loader."}},
    {164, {"타임 오버 에러 입니다.", "Time-over error."}},
};

constexpr TextPair kDriveIdLabel = {"드라이버 ID 번호", "Drive ID number"};
// Shares the header's kCrcErrorText, so the Korean text from CrcErrorText and that constant are
// one and the same string.
constexpr TextPair kCrcError = {kCrcErrorText, "CRC error"};
constexpr TextPair kPortInitFailed = {"포트 초기화 실패", "Port initialisation failed"};

}  // namespace

const char* DriveErrorMessage(int code, Language language) {
  for (const DriveErrorEntry& entry : kDriveErrors)
    if (entry.code == code) return Pick(entry.text, language);
  // An unknown code yields "" so callers can build a std::string or print it without a null check.
  return "";
}

const char* CrcErrorText(Language language) { return Pick(kCrcError, language); }

const char* PortInitFailedText(Language language) { return Pick(kPortInitFailed, language); }

std::string DriveErrorText(const Link& link, int code, int driveId, Language language) {
  // An unknown code leaves this empty, but the diagnostic lines are still appended after it.
  std::string text = DriveErrorMessage(code, language);
  // Drive ID 0 returns the bare message and never reads the link.
  if (driveId == 0) return text;
  const LastFrameInfo frame = link.LastFrame();
  const TxHistoryRecords history = link.TxHistory();
  char line[128];
  // snprintf truncates at the buffer size, so a long label cannot overrun it; the ID prints in
  // decimal and the code in hex, e.g. drive 3 and code 136 give "3,88".
  std::snprintf(line, sizeof line, "\n%s: %d,%x [%x %x %x %x %x %x]",
                Pick(kDriveIdLabel, language), driveId,
                static_cast<unsigned>(code), frame.raw[0], frame.raw[1], frame.raw[2],
                frame.raw[3], frame.raw[4], frame.raw[5]);
  text += line;
  // Entry 0 is the newest request, since the Link shifts older records up before writing each new
  // one; each line shows command, wait limit and result in hex.
  for (int i = 0; i < 5; ++i) {
    std::snprintf(line, sizeof line, "\n %d: %x %x %x", i, history[i].command,
                  history[i].waitLimit, history[i].result);
    text += line;
  }
  return text;
}

}  // namespace velmora
