// files.xml.sig: its exact format, and which lists a launcher with trusted keys
// accepts (signature, key, expiry, release order, key rotation).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Units/DownloaderThread/ListSignature.h"
#include "Units/ListSignatureFormat.h"
#include "Units/TrustedKeys.h"

namespace {

using platform::Ed25519SigningKey;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

const Ed25519SigningKey& KeyA() {
  static const Ed25519SigningKey key = *Ed25519SigningKey::Generate();
  return key;
}
const Ed25519SigningKey& KeyB() {
  static const Ed25519SigningKey key = *Ed25519SigningKey::Generate();
  return key;
}

constexpr std::uint64_t kNow = 1'800'000'000;
const std::string kList = "<files>\n  <normal path=\"a\" size=\"1\" hash=\"00000000000000000000000000000000\" />\n</files>\n";

TEST(SignatureFormat, WrittenFileReadsBackWithItsHeaderAndSignature) {
  const std::string text = MakeSignatureFile(KeyA(), Bytes(kList), 42, kNow + 60);
  const Parsed<SignatureFile> read = ReadSignatureFile(Bytes(text));
  ASSERT_TRUE(read.value) << read.error;
  EXPECT_EQ(read.value->header.release, 42u);
  EXPECT_EQ(read.value->header.expires, kNow + 60);
  EXPECT_EQ(read.value->header.key, platform::KeyIdOf(KeyA().PublicKey()));
  EXPECT_EQ(read.value->signedHeader,
            "tarnholt-signature 1\nrelease 42\nexpires 1800000060\nkey " + HexDigits(read.value->header.key) + "\n");
  EXPECT_EQ(text, read.value->signedHeader + "signature " + HexDigits(read.value->signature) + "\n");
  EXPECT_TRUE(platform::VerifyEd25519(KeyA().PublicKey(), SignedMessage(read.value->signedHeader, Bytes(kList)),
                                      read.value->signature));
}

TEST(SignatureFormat, RefusesEveryOtherSpellingNamingTheCheck) {
  const std::string key = "key 0123456789abcdef\n";
  const std::string signature = "signature " + std::string(128, 'a') + "\n";
  const std::string good_header = "tarnholt-signature 1\nrelease 7\nexpires 9\n" + key;
  ASSERT_TRUE(ReadSignatureFile(Bytes(good_header + signature)).value);
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "the file ends before its fifth line"},
      {"tarnholt-signature 2\nrelease 7\nexpires 9\n" + key + signature, "the first line is not"},
      {"tarnholt-signature 1\r\nrelease 7\nexpires 9\n" + key + signature, "the first line is not"},
      {"tarnholt-signature 1\nrelease  7\nexpires 9\n" + key + signature, "release number is not"},
      {"tarnholt-signature 1\nrelease 07\nexpires 9\n" + key + signature, "release number is not"},
      {"tarnholt-signature 1\nrelease -7\nexpires 9\n" + key + signature, "release number is not"},
      {"tarnholt-signature 1\nrelease 18446744073709551616\nexpires 9\n" + key + signature, "release number is not"},
      {"tarnholt-signature 1\nexpires 9\nrelease 7\n" + key + signature, "the second line is not"},
      {"tarnholt-signature 1\nrelease 7\nexpires 9x\n" + key + signature, "expiry time is not"},
      {"tarnholt-signature 1\nrelease 7\nexpires 9\nkey 0123456789ABCDEF\n" + signature, "key identifier is not"},
      {"tarnholt-signature 1\nrelease 7\nexpires 9\nkey 0123456789abcde\n" + signature, "key identifier is not"},
      {good_header + "signature " + std::string(127, 'a') + "\n", "signature is not 128"},
      {good_header + "signature " + std::string(128, 'a'), "fifth line is not"},
      {good_header + signature + "\n", "bytes follow the signature line"},
      {good_header + "\n" + signature, "fifth line is not"},
      {good_header + signature + std::string(kLargestSignatureFile, ' '), "longer than 1024 bytes"},
  };
  for (const auto& c : cases) {
    const Parsed<SignatureFile> read = ReadSignatureFile(Bytes(c.text));
    EXPECT_FALSE(read.value) << c.text;
    EXPECT_NE(read.error.find(c.error), std::string::npos) << c.text << "\n gave: " << read.error;
  }
  EXPECT_EQ(ParseSignedHeader(good_header + "extra\n").error, "the header has more than four lines");
}

TEST(ListSignatureCheck, AcceptsOnlyATrustedUnexpiredSignatureOfTheseBytesNotOlderThanBefore) {
  const TrustedKeys trust_a({KeyA().PublicKey()});
  const TrustedKeys trust_both({KeyA().PublicKey(), KeyB().PublicKey()});
  std::string changed_list = kList;
  changed_list[10] ^= 1;
  const std::string good = MakeSignatureFile(KeyA(), Bytes(kList), 5, kNow + 1);
  std::string changed_header = good;
  changed_header.replace(changed_header.find("release 5"), 9, "release 6");
  const struct {
    const char* name;
    const TrustedKeys& keys;
    std::string signature;
    std::string list;
    std::uint64_t highest;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"signed by A", trust_a, good, kList, 0, ""},
      {"same release again", trust_a, good, kList, 5, ""},
      {"rotation: B trusted beside A", trust_both, MakeSignatureFile(KeyB(), Bytes(kList), 5, kNow + 1), kList, 0, ""},
      {"list changed by one byte", trust_a, good, changed_list, 0, "signature does not match files.xml"},
      {"header changed", trust_a, changed_header, kList, 0, "signature does not match files.xml"},
      {"signed by another key", trust_a, MakeSignatureFile(KeyB(), Bytes(kList), 5, kNow + 1), kList, 0,
       "which this launcher does not trust"},
      {"truncated", trust_a, good.substr(0, good.size() - 10), kList, 0, "files.xml.sig is malformed"},
      {"empty", trust_a, "", kList, 0, "files.xml.sig is malformed"},
      {"expired", trust_a, MakeSignatureFile(KeyA(), Bytes(kList), 5, kNow), kList, 0, "the list expired at 1800000000"},
      {"older release", trust_a, good, kList, 6, "release 5 is older than release 6 accepted before"},
      {"damaged key resource", TrustedKeys::FromResource(std::vector<std::uint8_t>(33)), good, kList, 0,
       "trusted keys is damaged"},
  };
  for (const auto& c : cases) {
    const ListVerdict verdict = VerifyListSignature(c.keys, Bytes(c.signature), Bytes(c.list), kNow, c.highest);
    EXPECT_EQ(verdict.accepted, c.refusal.empty()) << c.name << ": " << verdict.reason;
    if (c.refusal.empty()) {
      EXPECT_EQ(verdict.release, 5u) << c.name;
    } else {
      EXPECT_NE(verdict.reason.find(c.refusal), std::string::npos) << c.name << " gave: " << verdict.reason;
    }
  }
}

TEST(TrustedKeys, ResourceHoldsOneOrTwoKeysAndAnythingElseIsDamage) {
  const auto a = KeyA().PublicKey();
  const auto b = KeyB().PublicKey();
  EXPECT_EQ(TrustedKeys::FromResource(std::nullopt).GetState(), TrustedKeys::State::NoneRequired);
  const TrustedKeys two({a, b});
  const std::vector<std::uint8_t> bytes = two.ResourceBytes();
  ASSERT_EQ(bytes.size(), 64u);
  const TrustedKeys read = TrustedKeys::FromResource(bytes);
  EXPECT_EQ(read.GetState(), TrustedKeys::State::Keys);
  EXPECT_EQ(read.Keys(), (std::vector<platform::Ed25519PublicKey>{a, b}));
  EXPECT_EQ(read.Find(platform::KeyIdOf(b)), b);
  for (const std::size_t length : {0, 31, 33, 96}) {
    const TrustedKeys damaged = TrustedKeys::FromResource(std::vector<std::uint8_t>(length));
    EXPECT_EQ(damaged.GetState(), TrustedKeys::State::Damaged) << length;
    EXPECT_TRUE(damaged.SignatureRequired()) << length;
  }
}

TEST(Ed25519Keys, PemRoundTripsAndAForeignKeyIsRefused) {
  const auto again = Ed25519SigningKey::FromPem(KeyA().PrivateKeyPem());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->PublicKey(), KeyA().PublicKey());
  EXPECT_EQ(platform::ParsePublicKeyPem(platform::PublicKeyPem(KeyA().PublicKey())), KeyA().PublicKey());
  EXPECT_FALSE(Ed25519SigningKey::FromPem("not a key"));
  EXPECT_FALSE(platform::ParsePublicKeyPem(KeyA().PrivateKeyPem()));
}

}  // namespace
