/*
 * Converts drive command arguments into request bytes and reply bytes back into typed values. Each
 * encoder chains calls on a Writer, which appends little-endian fields into a fixed RequestPayload
 * and advances its length. Each decoder first calls Check, which reports a refusal code in byte 0
 * or a reply too short for the bytes it reads. Only after Check succeeds does the decoder read its
 * fields, little-endian, at fixed offsets after the status byte.
 */
#include "core/drive/DriveCodec.h"

#include <cstring>

namespace velmora::codec {
namespace {

// Refusal codes the drives put in reply byte 0 (the link's rule, repeated here so the codec
// needs no link).
bool Refusal(std::uint8_t code) { return code >= 128 && code <= 137; }

// Writer does no bounds check against the 66-byte array. The longest encodings here are a table
// item (2 + 64) and a full flash block (1 + 40 + 4 or 4 + 1 + 40).
class Writer {
 public:
  Writer& U8(std::uint32_t v) {
    m_out.bytes[m_out.length++] = static_cast<std::uint8_t>(v & 0xFF);
    return *this;
  }
  // Low byte first: 0x1234 becomes 34 12.
  Writer& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
  // The low half is written first, so 0x11223344 becomes 44 33 22 11.
  Writer& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  // A negative value goes out in two's complement: -1 becomes FF FF FF FF.
  Writer& S32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  RequestPayload Done() const { return m_out; }

 private:
  RequestPayload m_out;
};

// The readers mirror the Writer. For example, bytes FE FF FF FF read back as -2 through S32.
std::uint32_t U16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
std::uint32_t U32(const std::uint8_t* p) { return U16(p) | U16(p + 2) << 16; }
std::int32_t S32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

// The refusal and length checks of every decoder; true when `needed` bytes can be read.
template <class T>
bool Check(const std::uint8_t* payload, std::size_t length, std::size_t needed, Decoded<T>& out) {
  // The refusal is tested before the length, so a one-byte refusal reply yields its code rather
  // than TooShort.
  if (payload != nullptr && length > 0 && Refusal(payload[0])) {
    out.outcome = Decoded<T>::Outcome::Refused;
    out.refusal = payload[0];
    return false;
  }
  // A null payload is TooShort whatever length is passed.
  if (payload == nullptr || length < needed) {
    out.outcome = Decoded<T>::Outcome::TooShort;
    return false;
  }
  out.outcome = Decoded<T>::Outcome::Value;
  return true;
}

}  // namespace

// A zero-length payload for commands that carry no arguments.
RequestPayload EncodeNone() { return {}; }
RequestPayload EncodeGetParameter(std::uint8_t number) { return Writer().U8(number).Done(); }
RequestPayload EncodeSetParameter(std::uint8_t number, std::int32_t value) {
  return Writer().U8(number).S32(value).Done();
}
RequestPayload EncodeGetIOAssignMap(std::uint8_t terminal) { return Writer().U8(terminal).Done(); }
RequestPayload EncodeSetIOAssignMap(std::uint8_t terminal, std::uint16_t function,
                                    std::uint8_t level) {
  // Four bytes: terminal, function low then high, level.
  return Writer().U8(terminal).U16(function).U8(level).Done();
}
RequestPayload EncodeSetIOOutput(std::uint8_t output, std::uint8_t state) {
  return Writer().U8(output).U8(state).Done();
}
RequestPayload EncodeServoEnable(std::uint8_t on) { return Writer().U8(on).Done(); }
RequestPayload EncodeMoveSingleAxisAbsPos(std::int32_t position, std::int32_t speed) {
  // The trailing 1: absolute.
  return Writer().S32(position).S32(speed).U8(1).Done();
}
RequestPayload EncodeMoveSingleAxisIncPos(std::int32_t distance, std::int32_t speed) {
  return Writer().S32(distance).S32(speed).Done();
}
RequestPayload EncodeMoveVelocity(std::uint8_t direction, std::int32_t speed) {
  return Writer().U8(direction).S32(speed).Done();
}
// 0xFF: every status field.
RequestPayload EncodeGetAllStatus() { return Writer().U8(0xFF).Done(); }
// Sixteen bytes in all. The times keep only their low 16 bits, so an accelTime of 70000 is sent as
// 4464.
RequestPayload EncodeSetLinearMove(std::int32_t distance, std::int32_t speed,
                                   std::int32_t reference, std::uint32_t accelTime,
                                   std::uint32_t decelTime) {
  return Writer()
      .S32(distance)
      .S32(speed)
      .S32(reference)
      .U16(accelTime & 0xFFFF)
      .U16(decelTime & 0xFFFF)
      .Done();
}
RequestPayload EncodeGetPosTableItem(std::uint16_t item) { return Writer().U16(item).Done(); }
RequestPayload EncodeSetPosTableItem(std::uint16_t item, const PosTableItemBytes& bytes) {
  Writer w;
  w.U16(item);
  for (std::uint8_t b : bytes) w.U8(b);
  return w.Done();
}
RequestPayload EncodeRunPosTableItem(std::uint16_t item, std::uint8_t mode) {
  return Writer().U16(item).U8(mode).Done();
}

bool EncodeWriteFlashBlock(const std::uint32_t* words, int count, RequestPayload& out) {
  // An empty or oversized block leaves `out` untouched.
  if (words == nullptr || count < 1 || count > kMaxFlashBlockWords) return false;
  Writer w;
  // The count byte comes first. With 10 words the payload is 1 + 40 + 4 = 45 bytes, including the
  // zero filler word.
  w.U8(static_cast<std::uint32_t>(count));
  for (int i = 0; i < count; ++i) w.U32(words[i]);
  out = w.U32(0).Done();
  return true;
}

RequestPayload EncodeGetFlashChecksum(std::uint32_t wordCount, std::uint32_t imageChecksum) {
  return Writer().U32(wordCount).U32(imageChecksum).Done();
}

bool EncodeQubixWriteFlashBlock(std::uint32_t address, const std::uint32_t* words, int count,
                                RequestPayload& out) {
  if (words == nullptr || count < 1 || count > kMaxFlashBlockWords) return false;
  Writer w;
  // The address leads, then the count and words, with no filler. Ten words give 4 + 1 + 40 = 45
  // bytes.
  w.U32(address).U8(static_cast<std::uint32_t>(count));
  for (int i = 0; i < count; ++i) w.U32(words[i]);
  out = w.Done();
  return true;
}

RequestPayload EncodeQubixGetFlashChecksum(std::uint32_t wordCount) {
  return Writer().U32(wordCount).Done();
}

Decoded<NoData> DecodeNoData(const std::uint8_t* payload, std::size_t length) {
  Decoded<NoData> out;
  // A reply of any length answers; only a refusal code says no.
  if (payload != nullptr && length > 0 && Refusal(payload[0])) {
    out.outcome = Decoded<NoData>::Outcome::Refused;
    out.refusal = payload[0];
  } else {
    out.outcome = Decoded<NoData>::Outcome::Value;
  }
  return out;
}

Decoded<SlaveInfo> DecodeSlaveInfo(const std::uint8_t* payload, std::size_t length) {
  Decoded<SlaveInfo> out;
  // Six bytes: the status, then one byte each for type, the three version parts and motor.
  if (!Check(payload, length, 6, out)) return out;
  out.value = SlaveInfo{payload[1], payload[2], payload[3], payload[4], payload[5]};
  return out;
}

Decoded<std::int32_t> DecodeParameter(const std::uint8_t* payload, std::size_t length) {
  Decoded<std::int32_t> out;
  // The status byte plus a 4-byte signed value.
  if (Check(payload, length, 5, out)) out.value = S32(payload + 1);
  return out;
}

Decoded<IoAssign> DecodeIOAssignMap(const std::uint8_t* payload, std::size_t length) {
  Decoded<IoAssign> out;
  // The function is a 2-byte field at offset 1 and the level is the byte at offset 3.
  if (Check(payload, length, 4, out))
    out.value = IoAssign{static_cast<std::int32_t>(U16(payload + 1)), payload[3]};
  return out;
}

Decoded<IoState> DecodeIO(const std::uint8_t* payload, std::size_t length) {
  Decoded<IoState> out;
  // Inputs at bytes 1 ... 4, outputs at 5 ... 8, status at byte 9.
  if (Check(payload, length, 10, out))
    out.value = IoState{U32(payload + 1), U32(payload + 5), payload[9]};
  return out;
}

Decoded<AllStatus> DecodeAllStatus(const std::uint8_t* payload, std::size_t length) {
  Decoded<AllStatus> out;
  // Offsets after the status byte: seven 4-byte fields from 1 to 28, a 2-byte table item at 29,
  // and the alarm byte at 31.
  if (!Check(payload, length, 32, out)) return out;
  AllStatus& s = out.value;
  s.first = S32(payload + 1);
  s.second = S32(payload + 5);
  s.axisStatus = U32(payload + 9);
  s.commandPos = S32(payload + 13);
  s.actualPos = S32(payload + 17);
  s.posError = S32(payload + 21);
  s.actualVel = S32(payload + 25);
  s.tableItem = U16(payload + 29);
  s.alarm = payload[31];
  return out;
}

Decoded<PosTableFlags> DecodePosTableMap(const std::uint8_t* payload, std::size_t length) {
  Decoded<PosTableFlags> out;
  // 33 bytes: the status plus 32 bytes of 8 flags each, which gives the 256 items. For example,
  // payload[2] = 0x80 marks item 15.
  if (!Check(payload, length, 33, out)) return out;
  // One bit per item, item 0 in bit 0 of the first byte.
  for (std::size_t k = 0; k < 32; ++k)
    for (std::size_t j = 0; j < 8; ++j)
      out.value[8 * k + j] = static_cast<std::uint8_t>((payload[k + 1] >> j) & 1u);
  return out;
}

Decoded<PosTableItemBytes> DecodePosTableItem(const std::uint8_t* payload, std::size_t length) {
  Decoded<PosTableItemBytes> out;
  // The 64 item bytes are copied raw from offset 1, with no interpretation.
  if (Check(payload, length, 1 + kPosTableItemSize, out))
    std::memcpy(out.value.data(), payload + 1, kPosTableItemSize);
  return out;
}

Decoded<BootVersion> DecodeBootVersion(const std::uint8_t* payload, std::size_t length) {
  Decoded<BootVersion> out;
  // Major at byte 1, minor at byte 2.
  if (Check(payload, length, 3, out)) out.value = BootVersion{payload[1], payload[2]};
  return out;
}

Decoded<std::uint32_t> DecodeChecksum(const std::uint8_t* payload, std::size_t length) {
  Decoded<std::uint32_t> out;
  // An unsigned 4-byte checksum after the status byte.
  if (Check(payload, length, 5, out)) out.value = U32(payload + 1);
  return out;
}

}  // namespace velmora::codec
