#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/i18n/Language.h"
#include <vector>

namespace velmora {

// A firmware image (.bin): raw 32-bit little-endian words without a header. The checksum is the
// wrapping 32-bit sum of the words; the boot loaders compute the same sum over what they took.
struct FirmwareImage {
  std::vector<std::uint32_t> words;
  std::uint32_t checksum = 0;
  std::string path;  // as opened
  std::string name;  // without its folder, as shown

  std::uint32_t WordCount() const { return static_cast<std::uint32_t>(words.size()); }
};

inline constexpr const char* kFileOpenErrorText = "FILE OPEN ERROR !";
// A file that opened but cannot be an image.
inline constexpr const char* kNoWholeWordText = "파일에 온전한 32비트 워드가 없습니다 (4바이트 미만).";
inline constexpr const char* kImageTooLargeText = "파일이 16 MiB보다 커서 펌웨어 이미지가 아닙니다.";
// A boot loader's flash is far smaller; anything bigger is not an image for these devices.
inline constexpr std::size_t kMaxFirmwareImageBytes = std::size_t{16} << 20;

// Words of `size` bytes taken four at a time, byte 0 least significant; 1 to 3 trailing bytes
// are not part of the image. No path or name.
FirmwareImage FirmwareImageFromBytes(const std::uint8_t* data, std::size_t size);

struct FirmwareImageLoad {
  bool ok = false;
  FirmwareImage image;
  std::string message;  // why the file was refused, for a CLI line
  // What the window shows for a refusal: kFileOpenErrorText only when the file did not open.
  const char* windowText = kFileOpenErrorText;
};

// The window text of a refusal in `language`.
const char* FirmwareWindowText(const FirmwareImageLoad& load, Language language);

// Reads an image file: a regular file of at most kMaxFirmwareImageBytes holding at least one
// whole word. An image without a word would have nothing to write and no per cent to show.
FirmwareImageLoad LoadFirmwareImage(const std::string& path);

}  // namespace velmora
