// The platform's digests against the published test vectors (RFC 1321, FIPS 180),
// whole and in pieces, and a context reused after Finish.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Platform/Digest.h"

namespace {

using platform::DigestAlgorithm;

// Runs known messages through the platform's MD5, SHA-1 and SHA-256 and compares the results as
// lower-case hex. Each vector is hashed in one call to DigestOf and again through a Digest object
// fed in pieces, and both must agree with the published value. A Digest takes Updates, then one
// Finish into a buffer of exactly its size; Restart makes it ready for another message.
std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : bytes) text += {kDigits[byte >> 4], kDigits[byte & 15]};
  return text;
}

// Only a view: the text must outlive the span.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Vector {
  DigestAlgorithm algorithm;
  std::string input;
  const char* digest;
};

// Must stay above kVectors, which copies it: objects in one file are initialised in the order they
// are defined.
const std::string kMillionA(1'000'000, 'a');

const Vector kVectors[] = {
    {DigestAlgorithm::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {DigestAlgorithm::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {DigestAlgorithm::Md5, kMillionA, "7707d6ae4e027c70eea2a935c2296f21"},
    {DigestAlgorithm::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {DigestAlgorithm::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {DigestAlgorithm::Sha1, kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {DigestAlgorithm::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {DigestAlgorithm::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {DigestAlgorithm::Sha256, kMillionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Digest, MatchesThePublishedVectorsWholeAndInPieces) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(std::string(v.digest));
    const auto whole = platform::DigestOf(v.algorithm, Bytes(v.input));
    ASSERT_TRUE(whole);
    EXPECT_EQ(Hex(*whole), v.digest);

    // Pieces of uneven sizes, as a transfer delivers them.
    platform::Digest digest(v.algorithm);
    ASSERT_TRUE(digest.Valid());
    std::size_t at = 0;
    // Pieces of 1, 4, 13, 40 and so on, the last one cut to what is left: "abc" goes in as 1 and 2
    // bytes. The empty input skips the loop, so Finish is also tried without any Update.
    for (std::size_t piece = 1; at < v.input.size(); piece = piece * 3 + 1) {
      const std::size_t size = std::min(piece, v.input.size() - at);
      ASSERT_TRUE(digest.Update(v.input.data() + at, size));
      at += size;
    }
    std::vector<std::uint8_t> out(digest.Size());
    ASSERT_TRUE(digest.Finish(out));
    EXPECT_EQ(Hex(out), v.digest);
  }
}

TEST(Digest, StartsOverAfterFinishAndRefusesAWrongSizedOutput) {
  platform::Digest md5(DigestAlgorithm::Md5);
  std::vector<std::uint8_t> out(16);
  ASSERT_TRUE(md5.Update("junk", 4));
  ASSERT_TRUE(md5.Finish(out));
  // Nothing of "junk" may remain after this: the digest expected below is that of "abc" alone.
  ASSERT_TRUE(md5.Restart());
  ASSERT_TRUE(md5.Update("abc", 3));
  ASSERT_TRUE(md5.Finish(out));
  EXPECT_EQ(Hex(out), "900150983cd24fb0d6963f7d28e17f72");

  ASSERT_TRUE(md5.Restart());
  // One byte less than an MD5 digest; Finish has to report failure rather than write a shortened
  // one.
  std::vector<std::uint8_t> short_out(15);
  EXPECT_FALSE(md5.Finish(short_out));
}

}  // namespace
