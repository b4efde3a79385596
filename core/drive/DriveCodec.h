#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

// The request and reply payloads of every drive command, without a line: an encoder turns an
// operation's arguments into request payload bytes, a decoder turns a reply payload (byte 0 the
// drive's status) into a typed value, the refusal code, or "too short". Little-endian
// throughout. DriveOps puts a transaction between the two.

inline constexpr std::size_t kPosTableItemSize = 64;
inline constexpr std::size_t kPosTableItems = 256;
inline constexpr int kMaxFlashBlockWords = 10;

// A request payload: the longest is a table item (2 + 64 bytes).
struct RequestPayload {
  std::array<std::uint8_t, 2 + kPosTableItemSize> bytes{};
  std::size_t length = 0;
};

struct SlaveInfo {
  std::int32_t drvInfo = 0;
  std::int32_t mainVer = 0;
  std::int32_t subVer1 = 0;
  std::int32_t subVer2 = 0;
  std::int32_t motor = 0;
};

struct IoAssign {
  std::int32_t ioLogic = 0;  // the function code
  std::uint8_t level = 0;
};

struct IoState {
  std::uint32_t inputs = 0;
  std::uint32_t outputs = 0;
  std::int32_t status = 0;
};

// GetAllStatus in one record.
struct AllStatus {
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::uint32_t axisStatus = 0;
  std::int32_t commandPos = 0;
  std::int32_t actualPos = 0;
  std::int32_t posError = 0;
  std::int32_t actualVel = 0;
  std::uint32_t tableItem = 0;
  std::int32_t alarm = 0;
};

using PosTableFlags = std::array<std::uint8_t, kPosTableItems>;  // 1 = item present
using PosTableItemBytes = std::array<std::uint8_t, kPosTableItemSize>;

struct BootVersion {
  std::int32_t major = 0;
  std::int32_t minor = 0;
};

// A reply that carries nothing to read.
struct NoData {};

// What a decoder made of a reply payload.
template <class T>
struct Decoded {
  enum class Outcome { Value, Refused, TooShort };
  Outcome outcome = Outcome::TooShort;
  std::uint8_t refusal = 0;  // the code, when Refused
  T value{};
};

namespace codec {

// Encoders. The flash blocks take 1 ... kMaxFlashBlockWords words; any other count (or no
// words) encodes nothing and returns false.
RequestPayload EncodeNone();
RequestPayload EncodeGetParameter(std::uint8_t number);
RequestPayload EncodeSetParameter(std::uint8_t number, std::int32_t value);
RequestPayload EncodeGetIOAssignMap(std::uint8_t terminal);
RequestPayload EncodeSetIOAssignMap(std::uint8_t terminal, std::uint16_t function,
                                    std::uint8_t level);
RequestPayload EncodeSetIOOutput(std::uint8_t output, std::uint8_t state);
RequestPayload EncodeServoEnable(std::uint8_t on);
RequestPayload EncodeMoveSingleAxisAbsPos(std::int32_t position, std::int32_t speed);
RequestPayload EncodeMoveSingleAxisIncPos(std::int32_t distance, std::int32_t speed);
RequestPayload EncodeMoveVelocity(std::uint8_t direction, std::int32_t speed);
RequestPayload EncodeGetAllStatus();
// Only the low 16 bits of the times are sent.
RequestPayload EncodeSetLinearMove(std::int32_t distance, std::int32_t speed,
                                   std::int32_t reference, std::uint32_t accelTime,
                                   std::uint32_t decelTime);
RequestPayload EncodeGetPosTableItem(std::uint16_t item);
RequestPayload EncodeSetPosTableItem(std::uint16_t item, const PosTableItemBytes& bytes);
RequestPayload EncodeRunPosTableItem(std::uint16_t item, std::uint8_t mode);
// `count` words, then four zero filler bytes.
bool EncodeWriteFlashBlock(const std::uint32_t* words, int count, RequestPayload& out);
RequestPayload EncodeGetFlashChecksum(std::uint32_t wordCount, std::uint32_t imageChecksum);
bool EncodeQubixWriteFlashBlock(std::uint32_t address, const std::uint32_t* words, int count,
                                RequestPayload& out);
RequestPayload EncodeQubixGetFlashChecksum(std::uint32_t wordCount);

// Decoders of a reply payload of `length` bytes (byte 0 the status). A refusal code in byte 0
// wins over everything; a reply shorter than what is read is TooShort, since its missing bytes
// would read as zeros.
Decoded<NoData> DecodeNoData(const std::uint8_t* payload, std::size_t length);
Decoded<SlaveInfo> DecodeSlaveInfo(const std::uint8_t* payload, std::size_t length);
Decoded<std::int32_t> DecodeParameter(const std::uint8_t* payload, std::size_t length);
Decoded<IoAssign> DecodeIOAssignMap(const std::uint8_t* payload, std::size_t length);
Decoded<IoState> DecodeIO(const std::uint8_t* payload, std::size_t length);
Decoded<AllStatus> DecodeAllStatus(const std::uint8_t* payload, std::size_t length);
Decoded<PosTableFlags> DecodePosTableMap(const std::uint8_t* payload, std::size_t length);
Decoded<PosTableItemBytes> DecodePosTableItem(const std::uint8_t* payload, std::size_t length);
Decoded<BootVersion> DecodeBootVersion(const std::uint8_t* payload, std::size_t length);
Decoded<std::uint32_t> DecodeChecksum(const std::uint8_t* payload, std::size_t length);

}  // namespace codec
}  // namespace velmora
