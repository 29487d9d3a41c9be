// The Windows digest backend against the published test vectors of "abc".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Platform/Digest.h"

namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char pair[3];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

TEST(DigestWindows, KnownDigestsOfAbc) {
  const std::string abc = "abc";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size());
  const struct {
    platform::DigestAlgorithm algorithm;
    const char* expected;
  } cases[] = {
      {platform::DigestAlgorithm::Md5, "900150983cd24fb0d6963f7d28e17f72"},
      {platform::DigestAlgorithm::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {platform::DigestAlgorithm::Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    const auto digest = platform::DigestOf(c.algorithm, bytes);
    ASSERT_TRUE(digest.has_value()) << c.expected;
    EXPECT_EQ(Hex(*digest), c.expected);
  }
}

}  // namespace
