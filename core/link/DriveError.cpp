#include "core/link/DriveError.h"

#include <cstdio>

#include "core/link/Link.h"

namespace velmora {

const char* DriveErrorMessage(int code) {
  switch (code) {
    case 128: return "수신한 Frame Type 명령을\n인식할수 없습니다.";
    case 129: return "수신한 데이터의 값이 정해진\n범위외의 데이터입니다.";
    case 130: return "수신된 Frame이 규격\n맞지 않은 데이터입니다.";
    case 131: return "운전명령 실패\n -현재모터가 운전중\n -정지명령중\n -Servo Off상태\n -기타 잘못된 운전명령";
    case 132: return "RESET 실패\n -Servo On 상태\n -외부입력신호에 의해 이미 리셋상태임";
    case 133: return "Servo On실패\n:알람 발생중 Servo On명령을 실행하려고 함";
    case 134: return "Servo On실패\n:비상 정지중 Servo On명령을 실행하려고 함";
    case 135: return "Servo On실패\n:외부 I/O로만 Servo On/Off할수 있음";
    case 136: return "CRC에러";
    case 137: return "포지션 테이블이 존재하지 않음";
    case 160: return "통신 에러입니다.\n해당 드라이버의 전원이 꺼졌거나 통신케이블이 빠졌습니다.";
    case 161: return "QUBIX 통신 에러입니다.\nQUBIX의 전원이나 연결상태를 확인하세요.";
    case 162: return "연결된 드라이버가 없습니다.";
    case 163: return "드라이버에 부트로더가 존재하지 않습니다.";
    case 164: return "타임 오버 에러 입니다.";
    default: return "";
  }
}

std::string DriveErrorText(const Link& link, int code, int driveId) {
  std::string text = DriveErrorMessage(code);
  if (driveId == 0) return text;
  const LastFrameInfo frame = link.LastFrame();
  const TxHistoryRecords history = link.TxHistory();
  char line[128];
  std::snprintf(line, sizeof line, "\n드라이버 ID 번호: %d,%x [%x %x %x %x %x %x]", driveId,
                static_cast<unsigned>(code), frame.raw[0], frame.raw[1], frame.raw[2],
                frame.raw[3], frame.raw[4], frame.raw[5]);
  text += line;
  for (int i = 0; i < 5; ++i) {
    std::snprintf(line, sizeof line, "\n %d: %x %x %x", i, history[i].command,
                  history[i].waitLimit, history[i].result);
    text += line;
  }
  return text;
}

}  // namespace velmora
