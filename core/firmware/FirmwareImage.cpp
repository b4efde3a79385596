/*
 * Turns a file into a FirmwareImage. The bounded read refuses files that do not open or exceed the
 * size cap, a file under four bytes is refused, and the rest is packed into little-endian words
 * along with their wrapping sum. Each refusal carries a CLI message naming the path and a window
 * text, and FirmwareWindowText maps that text to the chosen language.
 */
#include "core/firmware/FirmwareImage.h"

#include <algorithm>
#include <cstring>

#include "core/files/BoundedRead.h"

namespace velmora {

namespace {

FirmwareImageLoad Refused(const std::string& path, const std::string& reason,
                          const char* windowText = kFileOpenErrorText) {
  FirmwareImageLoad load;
  load.message = path + ": " + reason;
  load.windowText = windowText;
  return load;
}

std::string BaseName(const std::string& path) {
  // Only '/' counts as a separator: "fw/drive.bin" gives "drive.bin".
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const char* FirmwareWindowText(const FirmwareImageLoad& load, Language language) {
  static constexpr TextPair kTexts[] = {
      {kNoWholeWordText, "The file holds no whole 32-bit word (under 4 bytes)."},
      {kImageTooLargeText, "The file is larger than 16 MiB: not a firmware image."},
  };
  for (const TextPair& text : kTexts)
    if (load.windowText == text.korean) return Pick(text, language);
  return load.windowText;
}

FirmwareImage FirmwareImageFromBytes(const std::uint8_t* data, std::size_t size) {
  FirmwareImage image;
  // Null data yields an empty image. For size 7 the count is 1, and the three trailing bytes are
  // dropped.
  const std::size_t count = data == nullptr ? 0 : size / 4;
  image.words.resize(count);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = data + 4 * i;
    // Byte 0 is least significant: the bytes 01 02 03 04 give 0x04030201.
    const std::uint32_t word = static_cast<std::uint32_t>(p[0]) |
                               static_cast<std::uint32_t>(p[1]) << 8 |
                               static_cast<std::uint32_t>(p[2]) << 16 |
                               static_cast<std::uint32_t>(p[3]) << 24;
    image.words[i] = word;
    sum += word;
  }
  image.checksum = sum;
  return image;
}

FirmwareImageLoad LoadFirmwareImage(const std::string& path) {
  std::string bytes;
  std::string error;
  switch (ReadFileBounded(path, kMaxFirmwareImageBytes, bytes, &error)) {
    case BoundedReadStatus::CannotOpen: return Refused(path, error);
    case BoundedReadStatus::TooLarge: return Refused(path, "image is larger than 16 MiB", kImageTooLargeText);
    case BoundedReadStatus::Ok: break;
  }
  const std::size_t got = bytes.size();
  // A file of one to three bytes opens but yields no whole word.
  if (got < 4) return Refused(path, "image holds no whole 32-bit word", kNoWholeWordText);
  FirmwareImageLoad load;
  load.ok = true;
  load.image = FirmwareImageFromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), got);
  load.image.path = path;
  load.image.name = BaseName(path);
  return load;
}

}  // namespace velmora
