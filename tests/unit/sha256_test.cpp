// SHA-256 against the FIPS 180 known answers, and the same digests fed in uneven pieces (the
// block boundary is where a hand-written digest goes wrong).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/files/Sha256.h"

namespace velmora {
namespace {

// One known answer: a label for failure messages, the input, and its lowercase hex digest.
struct Vector {
  const char* name;
  std::string message;
  const char* digest;
};

const Vector kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"896 bits",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
     "opqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"million a", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, KnownAnswers) {
  for (const Vector& v : kVectors) EXPECT_EQ(Sha256Hex(v.message), v.digest) << v.name;
}

TEST(Sha256, PiecesGiveTheSameDigest) {
  for (const Vector& v : kVectors) {
    // Sizes around the 64-byte block. 55 is the most that leaves room in one block for the padding
    // byte and the 8-byte length, 63, 64 and 65 straddle the boundary, and 1 feeds byte by byte.
    for (const std::size_t piece : {1u, 55u, 63u, 64u, 65u, 1000u}) {
      Sha256 hash;
      for (std::size_t at = 0; at < v.message.size(); at += piece)
        hash.Update(std::string_view(v.message).substr(at, piece));
      std::string hex;
      // Final gives the raw digest, turned here into two lowercase hex digits per byte to compare
      // with the vector.
      for (const auto b : hash.Final()) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
      }
      EXPECT_EQ(hex, v.digest) << v.name << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace velmora
