// Ed25519 on Windows: public keys read and written in OpenSSL's PEM form, and
// signatures made elsewhere (RFC 8032's vectors, checked with OpenSSL on Linux)
// accepted exactly when nothing in them was changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Ed25519.h"

namespace {

std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

template <std::size_t N>
std::array<std::uint8_t, N> ArrayFromHex(std::string_view hex) {
  const std::vector<std::uint8_t> bytes = FromHex(hex);
  std::array<std::uint8_t, N> out{};
  EXPECT_EQ(bytes.size(), N) << hex;
  std::copy_n(bytes.begin(), std::min(bytes.size(), N), out.begin());
  return out;
}

// RFC 8032, test 1: the public key and its SubjectPublicKeyInfo as OpenSSL writes it.
constexpr const char* kPem =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\n"
    "-----END PUBLIC KEY-----\n";
constexpr const char* kKeyHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

struct Vector {
  const char* name;
  const char* key;
  const char* message;
  const char* signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
constexpr Vector kVectors[] = {
    {"empty message", kKeyHex, "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"one byte", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"two bytes", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Ed25519Windows, PublicKeyPemRoundTrips) {
  const auto key = ArrayFromHex<32>(kKeyHex);
  EXPECT_EQ(platform::ParsePublicKeyPem(kPem), key);
  EXPECT_EQ(platform::PublicKeyPem(key), kPem);
}

TEST(Ed25519Windows, MalformedPublicKeysAreRefused) {
  const struct {
    const char* name;
    const char* pem;
  } cases[] = {
      {"no PEM at all", "no key here"},
      {"truncated DER", "-----BEGIN PUBLIC KEY-----\nMCow\n-----END PUBLIC KEY-----\n"},
      {"no end line", "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\n"},
      {"not base64", "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHUR*=\n"
                     "-----END PUBLIC KEY-----\n"},
      // X25519's algorithm identifier (1.3.101.110) in place of Ed25519's.
      {"another algorithm", "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VuAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\n"
                            "-----END PUBLIC KEY-----\n"},
      {"a byte too many", "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURoA\n"
                          "-----END PUBLIC KEY-----\n"},
      {"a private key", "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
                        "-----END PRIVATE KEY-----\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(platform::ParsePublicKeyPem(c.pem).has_value()) << c.name;
}

TEST(Ed25519Windows, SignaturesMadeElsewhereVerify) {
  EXPECT_TRUE(platform::Ed25519Supported());
  for (const Vector& v : kVectors) {
    const auto key = ArrayFromHex<32>(v.key);
    const auto signature = ArrayFromHex<64>(v.signature);
    const std::vector<std::uint8_t> message = FromHex(v.message);
    EXPECT_TRUE(platform::VerifyEd25519(key, message, signature)) << v.name;
  }
}

TEST(Ed25519Windows, AnyChangedByteIsRefused) {
  for (const Vector& v : kVectors) {
    const auto key = ArrayFromHex<32>(v.key);
    const auto signature = ArrayFromHex<64>(v.signature);
    const std::vector<std::uint8_t> message = FromHex(v.message);
    // First and last byte of each part: R and S of the signature, both ends of the key.
    for (const std::size_t at : {std::size_t{0}, signature.size() - 1}) {
      auto changed = signature;
      changed[at] ^= 0x01;
      EXPECT_FALSE(platform::VerifyEd25519(key, message, changed)) << v.name << ", signature byte " << at;
    }
    for (const std::size_t at : {std::size_t{0}, key.size() - 1}) {
      auto changed = key;
      changed[at] ^= 0x01;
      EXPECT_FALSE(platform::VerifyEd25519(changed, message, signature)) << v.name << ", key byte " << at;
    }
    if (!message.empty()) {
      auto changed = message;
      changed.back() ^= 0x01;
      EXPECT_FALSE(platform::VerifyEd25519(key, changed, signature)) << v.name << ", message changed";
    }
    auto longer = message;
    longer.push_back(0);
    EXPECT_FALSE(platform::VerifyEd25519(key, longer, signature)) << v.name << ", message longer";
    EXPECT_FALSE(platform::VerifyEd25519(key, message, platform::Ed25519Signature{})) << v.name << ", zero signature";
  }
}

TEST(Ed25519Windows, SigningIsLeftToTheMakersTools) {
  EXPECT_FALSE(platform::Ed25519SigningKey::Generate().has_value());
  EXPECT_FALSE(platform::Ed25519SigningKey::FromPem(
                   "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
                   "-----END PRIVATE KEY-----\n")
                   .has_value());
}

// The same rules as on Linux: a key anyone can sign for is refused, and so is the
// forgery it would allow (R = the identity point, S = 0).
TEST(Ed25519Windows, KeysAnyoneCanSignForAreRefused) {
  const struct {
    const char* name;
    const char* key;
    const char* fault;
  } cases[] = {
      {"identity point", "0100000000000000000000000000000000000000000000000000000000000000", "small order"},
      {"point of order 8", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a", "small order"},
      {"y = p", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", "non-canonical"},
  };
  platform::Ed25519Signature forged{};
  forged[0] = 1;
  const std::vector<std::uint8_t> message = FromHex("af82");
  for (const auto& c : cases) {
    const auto key = ArrayFromHex<32>(c.key);
    const std::optional<std::string> fault = platform::PublicKeyFault(key);
    ASSERT_TRUE(fault.has_value()) << c.name;
    EXPECT_NE(fault->find(c.fault), std::string::npos) << c.name << ": " << *fault;
    EXPECT_FALSE(platform::VerifyEd25519(key, message, forged)) << c.name;
    EXPECT_FALSE(platform::ParsePublicKeyPem(platform::PublicKeyPem(key)).has_value()) << c.name;
  }
  EXPECT_FALSE(platform::PublicKeyFault(ArrayFromHex<32>(kKeyHex)).has_value());
  // A point off the curve is refused as a key, and no signature verifies for it.
  const auto off_curve = ArrayFromHex<32>("0200000000000000000000000000000000000000000000000000000000000000");
  const std::optional<std::string> off_curve_fault = platform::PublicKeyFault(off_curve);
  ASSERT_TRUE(off_curve_fault.has_value());
  EXPECT_NE(off_curve_fault->find("prime-order group"), std::string::npos) << *off_curve_fault;
  EXPECT_FALSE(platform::VerifyEd25519(off_curve, message, forged));
}

}  // namespace
