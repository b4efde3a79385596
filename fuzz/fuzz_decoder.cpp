// libFuzzer target for the reply decoder. Two checks on every input:
//  - any byte stream: the decoder never reads or writes out of bounds and never reports more
//    than a byte-sized payload;
//  - the input taken as a payload: a frame encoded from it decodes back to the same bytes,
//    with a good CRC, ending exactly on its last byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/link/FrameCodec.h"
#include "core/link/ReplyDecoder.h"

using velmora::ReplyDecoder;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReplyDecoder decoder;
  for (std::size_t i = 0; i < size; ++i) {
    if (decoder.Feed(data[i]) == ReplyDecoder::Event::FrameEnd) {
      Check(decoder.PayloadLength() <= 255);
      Check(decoder.Raw()[0] == 0xBB);
    }
  }

  if (size == 0) return 0;
  const std::size_t payloadLength = size - 1 > 255 ? 255 : size - 1;
  std::uint8_t frame[velmora::kFrameBufferSize];
  const std::size_t n = velmora::EncodeFrame(frame, payloadLength, data + 1, data[0], 0x12);
  if (n == 0) return 0;  // does not fit: nothing was written
  ReplyDecoder fresh;
  for (std::size_t i = 0; i < n; ++i) {
    const bool end = fresh.Feed(frame[i]) == ReplyDecoder::Event::FrameEnd;
    Check(end == (i + 1 == n));
  }
  Check(fresh.CrcGood());
  Check(fresh.DriveId() == data[0]);
  Check(fresh.PayloadLength() == payloadLength);
  Check(std::memcmp(fresh.Payload(), data + 1, payloadLength) == 0);
  return 0;
}
