// Firmware images: words from bytes, the wrapping checksum, and the files that are refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/firmware/FirmwareImage.h"

namespace velmora {
namespace {

// 103 bytes make 25 whole words, with 3 bytes left over. Word 0 is bytes 0..3 read little-endian,
// giving 0x03020100. Word 24 is bytes 96..99, which hold 0x60..0x63.
TEST(FirmwareImage, WordsAreLittleEndianAndTrailingBytesAreIgnored) {
  std::vector<std::uint8_t> bytes(103);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const FirmwareImage image = FirmwareImageFromBytes(bytes.data(), bytes.size());
  ASSERT_EQ(image.WordCount(), 25u);
  EXPECT_EQ(image.words[0], 0x03020100u);
  EXPECT_EQ(image.words[24], 0x63626160u);
  std::uint32_t sum = 0;
  // The sum is taken in uint32_t, so it wraps exactly as the image's checksum must.
  for (std::uint32_t w : image.words) sum += w;
  EXPECT_EQ(image.checksum, sum);
  // Changing a trailing byte changes nothing.
  bytes[101] = 0xEE;
  EXPECT_EQ(FirmwareImageFromBytes(bytes.data(), bytes.size()).checksum, sum);
}

TEST(FirmwareImage, ChecksumWrapsModulo2To32) {
  const std::uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // 0xFFFFFFFF + 2 = 0x100000001, which wraps to 1. Adding 0xFFFFFFFF gives 0x100000000, which
  // wraps to 0.
  EXPECT_EQ(FirmwareImageFromBytes(bytes, sizeof bytes).checksum, 0u);
  // Only the first two words are read: 0xFFFFFFFF + 2 wraps to 1.
  EXPECT_EQ(FirmwareImageFromBytes(bytes, 8).checksum, 1u);
  // Zero bytes give no words, and an empty sum is 0.
  EXPECT_EQ(FirmwareImageFromBytes(bytes, 0).checksum, 0u);
}

// Creates files under gtest's temp folder and records each path, so TearDown can delete every file
// the test made.
class FirmwareImageFile : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& path : m_paths) std::remove(path.c_str());
  }
  std::string Write(std::size_t size, const char* name = "image.bin") {
    // The process id and a running count in the name keep the files of one run, and of parallel
    // runs, from sharing a path.
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_" +
                             std::to_string(m_paths.size()) + "_" + name;
    std::ofstream out(path, std::ios::binary);
    // Every byte is 0x11, so each whole word is 0x11111111.
    std::vector<char> data(size, '\x11');
    out.write(data.data(), static_cast<std::streamsize>(size));
    m_paths.push_back(path);
    return path;
  }
  // A file of `size` bytes without writing them (sparse).
  std::string Sparse(std::size_t size) {
    const std::string path = Write(0, "sparse.bin");
    // truncate grows the empty file to `size` bytes and returns 0 on success.
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path;
  }
  std::vector<std::string> m_paths;
};

TEST_F(FirmwareImageFile, LoadsWordsPathAndName) {
  const std::string path = Write(10, "fw.bin");
  const FirmwareImageLoad load = LoadFirmwareImage(path);
  ASSERT_TRUE(load.ok) << load.message;
  EXPECT_EQ(load.image.WordCount(), 2u);
  // 10 bytes give two whole words of 0x11111111, and the 2 bytes left over are ignored.
  EXPECT_EQ(load.image.checksum, 2 * 0x11111111u);
  EXPECT_EQ(load.image.path, path);
  // The name is the text after the last '/' of the path.
  EXPECT_EQ(load.image.name, path.substr(path.rfind('/') + 1));
}

TEST_F(FirmwareImageFile, RefusesFilesWithoutAWordOrTooBig) {
  // Files of 0 to 3 bytes hold no whole 32-bit word and are all refused.
  for (std::size_t size : {0, 1, 2, 3}) {
    const FirmwareImageLoad load = LoadFirmwareImage(Write(size));
    EXPECT_FALSE(load.ok) << size;
    EXPECT_NE(load.message.find("no whole 32-bit word"), std::string::npos) << load.message;
  }
  const FirmwareImageLoad big = LoadFirmwareImage(Sparse(kMaxFirmwareImageBytes + 1));
  EXPECT_FALSE(big.ok);
  EXPECT_NE(big.message.find("larger than 16 MiB"), std::string::npos) << big.message;
  // Exactly kMaxFirmwareImageBytes is accepted, while one byte more is refused.
  const FirmwareImageLoad largest = LoadFirmwareImage(Sparse(kMaxFirmwareImageBytes));
  ASSERT_TRUE(largest.ok) << largest.message;
  EXPECT_EQ(largest.image.WordCount(), kMaxFirmwareImageBytes / 4);
}

TEST_F(FirmwareImageFile, RefusesWhatIsNotARegularFile) {
  // Both a folder and a path that does not exist are refused.
  EXPECT_FALSE(LoadFirmwareImage(::testing::TempDir()).ok);
  EXPECT_FALSE(LoadFirmwareImage(::testing::TempDir() + "velmora-no-such.bin").ok);
}

}  // namespace
}  // namespace velmora
