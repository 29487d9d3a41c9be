// files.xml.sig: its exact format, and which lists a launcher with trusted keys
// accepts (signature, key, expiry, release order, key rotation).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Trust/AcceptedReleases.h"
#include "Engine/List/ListSignature.h"
#include "Core/ListSignatureFormat.h"
#include "Core/TrustedKeys.h"

namespace {

using platform::Ed25519SigningKey;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The key is generated once per run and kept in a static, so each call returns the same pair and a
// signature made in one place verifies in another. No test may depend on its value.
const Ed25519SigningKey& KeyA() {
  static const Ed25519SigningKey key = *Ed25519SigningKey::Generate();
  return key;
}
const Ed25519SigningKey& KeyB() {
  static const Ed25519SigningKey key = *Ed25519SigningKey::Generate();
  return key;
}

// A fixed time in seconds since 1970, passed to the checks as the present, so that expiry does not
// depend on the machine's clock.
constexpr std::uint64_t kNow = 1'800'000'000;
const std::string kList = "<files>\n  <normal path=\"a\" size=\"1\" hash=\"00000000000000000000000000000000\" />\n</files>\n";

TEST(SignatureFormat, WrittenFileReadsBackWithItsHeaderAndSignature) {
  const std::string text = MakeSignatureFile(KeyA(), Bytes(kList), 42, kNow + 60);
  const Parsed<SignatureFile> read = ReadSignatureFile(Bytes(text));
  ASSERT_TRUE(read.value) << read.error;
  EXPECT_EQ(read.value->header.release, 42u);
  EXPECT_EQ(read.value->header.expires, kNow + 60);
  EXPECT_EQ(read.value->header.key, platform::KeyIdOf(KeyA().PublicKey()));
  // The signed header is the first four lines with their newlines, and the signature is over these
  // exact bytes, so the text is compared whole.
  EXPECT_EQ(read.value->signedHeader,
            "tarnholt-signature 1\nrelease 42\nexpires 1800000060\nkey " + HexDigits(read.value->header.key) + "\n");
  EXPECT_EQ(text, read.value->signedHeader + "signature " + HexDigits(read.value->signature) + "\n");
  // The signature covers the header and the list together; a change to the release, the expiry or
  // the list makes it fail.
  EXPECT_TRUE(platform::VerifyEd25519(KeyA().PublicKey(), SignedMessage(read.value->signedHeader, Bytes(kList)),
                                      read.value->signature));
}

// The rows depart from a file that is accepted, and the expected text names the check that must
// stop them. 18446744073709551616 is 2^64, one more than a 64-bit release can hold.
TEST(SignatureFormat, RefusesEveryOtherSpellingNamingTheCheck) {
  const std::string key = "key 0123456789abcdef\n";
  // 128 hexadecimal digits are the 64 bytes of a signature. These digits sign nothing: reading
  // checks the form, and VerifyListSignature does the cryptography.
  const std::string signature = "signature " + std::string(128, 'a') + "\n";
  const std::string good_header = "tarnholt-signature 1\nrelease 7\nexpires 9\n" + key;
  // Shows first that the unspoiled text is read, so the refusals below come from the changes.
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

// Release 5 is accepted when the highest before is 0 or 5 and refused when it is 6, so the same
// list can be fetched again but not rolled back. A list whose expiry equals the present has
// already expired; one second more is enough.
TEST(ListSignatureCheck, AcceptsOnlyATrustedUnexpiredSignatureOfTheseBytesNotOlderThanBefore) {
  const TrustedKeys trust_a({KeyA().PublicKey()});
  const TrustedKeys trust_both({KeyA().PublicKey(), KeyB().PublicKey()});
  std::string changed_list = kList;
  // Byte 10 is the opening bracket of the normal element. Flipping its lowest bit turns it into an
  // equals sign and keeps the length.
  changed_list[10] ^= 1;
  const std::string good = MakeSignatureFile(KeyA(), Bytes(kList), 5, kNow + 1);
  std::string changed_header = good;
  // Both texts have nine characters, so the changed header still parses and the signature is what
  // must refuse it.
  changed_header.replace(changed_header.find("release 5"), 9, "release 6");
  const struct {
    const char* name;
    // A reference can be bound to the temporary in the last row because initialising an aggregate
    // with braces extends the temporary's life to that of the array. With a constructor in the
    // struct it would dangle.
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

TEST(ListSignatureCheck, AnExpiredListSaysWhenItExpiredAndWhatThisClockSays) {
  const std::string signature = MakeSignatureFile(KeyA(), Bytes(kList), 5, kNow);
  // 400 days, one hour, one minute and one second after the expiry: from 2027-01-15 08:00:00 to
  // 2028-02-19 09:01:01.
  const std::uint64_t clock = kNow + 86400 * 400 + 3661;
  const ListVerdict verdict =
      VerifyListSignature(TrustedKeys({KeyA().PublicKey()}), Bytes(signature), Bytes(kList), clock, 0);
  EXPECT_FALSE(verdict.accepted);
  EXPECT_EQ(verdict.reason,
            "the list expired at 1800000000 (seconds since 1970 UTC), on 2027-01-15 08:00:00 UTC, and this computer's "
            "clock says 2028-02-19 09:01:01 UTC; the server serves an outdated release, or this computer's clock is "
            "wrong");
  // Dates across a leap day and at the ends of the range.
  EXPECT_EQ(UtcDateText(0), "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(UtcDateText(951782400), "2000-02-29 00:00:00 UTC");
  // The last second that a four-digit year can show; the far larger value below gets words in
  // place of a date.
  EXPECT_EQ(UtcDateText(253402300799), "9999-12-31 23:59:59 UTC");
  EXPECT_EQ(UtcDateText(UINT64_MAX), "after 9999-12-31 UTC");
}

TEST(AcceptedReleases, EachKeyKeepsItsHighestReleaseAndOnlyTrustedKeysCount) {
  const auto id_a = platform::KeyIdOf(KeyA().PublicKey());
  const auto id_b = platform::KeyIdOf(KeyB().PublicKey());
  const TrustedKeys only_a({KeyA().PublicKey()});
  const TrustedKeys only_b({KeyB().PublicKey()});
  const TrustedKeys both({KeyA().PublicKey(), KeyB().PublicKey()});
  AcceptedReleases releases;
  releases.Accept(id_a, 30, both);
  releases.Accept(id_b, 12, both);
  // The highest is taken over the trusted keys: 30 for A and B, but 12 when B alone is trusted, so
  // A's count does not hold back B's lists once A is dropped.
  EXPECT_EQ(releases.HighestFor(both), 30u);
  EXPECT_EQ(releases.HighestFor(only_b), 12u);
  const std::string text = releases.Text();
  // Lines come in the order the keys were first accepted. The identifiers are those of random
  // keys, so an order by value would fail in some runs.
  EXPECT_EQ(text, "tarnholt-releases 1\n" + HexDigits(id_a) + " 30\n" + HexDigits(id_b) + " 12\n");
  ASSERT_EQ(AcceptedReleases::FromBytes(Bytes(text)), releases);
  // A launcher that no longer trusts A drops A's releases at its next acceptance.
  releases.Accept(id_b, 13, only_b);
  EXPECT_EQ(releases.Text(), "tarnholt-releases 1\n" + HexDigits(id_b) + " 13\n");

  // An earlier launcher's 8 bytes count for every key trusted now.
  const auto legacy = AcceptedReleases::FromBytes(std::vector<std::uint8_t>{9, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(legacy);
  // The eight bytes are a little-endian number, here 9, with no key named.
  EXPECT_EQ(legacy->HighestFor(only_b), 9u);
  EXPECT_EQ(legacy->Highest(), 9u);

  const std::string a = HexDigits(id_a);
  const std::string b = HexDigits(id_b);
  std::string seventeen = "tarnholt-releases 1\n";
  // The identifiers run from fourteen zeros and 00 to fourteen zeros and 10, the hexadecimal for
  // 16. They are well formed and all different, so the number of lines is what gets the file
  // refused.
  for (int i = 0; i < 17; ++i) seventeen += std::string(14, '0') + "0123456789abcdef"[i / 16] + "0123456789abcdef"[i % 16] + " 1\n";
  // The rows of 7 and 9 characters lie on either side of the 8-byte form, for which neither may be
  // taken.
  const std::vector<std::string> damaged_files = {
      "tarnholt-releases 2\n",
      "tarnholt-releases 1\n" + a + " 3",
      "tarnholt-releases 1\n" + a + " 03\n",
      "tarnholt-releases 1\n" + a + "  3\n",
      "tarnholt-releases 1\n" + a + " 3\n" + a + " 4\n",
      "tarnholt-releases 1\nABCDEF0123456789 3\n",
      "1234567",
      "123456789",
      "tarnholt-releases 1\n" + b + " 18446744073709551616\n",
      seventeen,
  };
  for (const std::string& damaged : damaged_files) {
    EXPECT_FALSE(AcceptedReleases::FromBytes(Bytes(damaged))) << damaged;
  }
}

TEST(TrustedKeys, ResourceHoldsOneOrTwoKeysAndAnythingElseIsDamage) {
  const auto a = KeyA().PublicKey();
  const auto b = KeyB().PublicKey();
  // An absent resource means that no signature is asked for, while an empty one, length 0 below,
  // is damage. The two must not be confused, or an emptied resource would switch the check off.
  EXPECT_EQ(TrustedKeys::FromResource(std::nullopt).GetState(), TrustedKeys::State::NoneRequired);
  const TrustedKeys two({a, b});
  const std::vector<std::uint8_t> bytes = two.ResourceBytes();
  ASSERT_EQ(bytes.size(), 64u);
  const TrustedKeys read = TrustedKeys::FromResource(bytes);
  EXPECT_EQ(read.GetState(), TrustedKeys::State::Keys);
  EXPECT_EQ(read.Keys(), (std::vector<platform::Ed25519PublicKey>{a, b}));
  EXPECT_EQ(read.Find(platform::KeyIdOf(b)), b);
  // Keys are 32 bytes each, and one or two are allowed, so 32 and 64 are the valid lengths; 96
  // would be three keys.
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
  // A PEM with the private key is refused even though the public key could be computed from it.
  EXPECT_FALSE(platform::ParsePublicKeyPem(KeyA().PrivateKeyPem()));
}

// Raw 32-byte keys that no studio's key can be: anyone can sign for a point of
// small order, and the others are not the point they seem to be.
struct WeakKey {
  const char* name;
  const char* hex;
  const char* fault;  // what the refusal names
};
constexpr WeakKey kWeakKeys[] = {
    {"identity point", "0100000000000000000000000000000000000000000000000000000000000000", "small order"},
    {"point of order 2", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", "small order"},
    {"point of order 4", "0000000000000000000000000000000000000000000000000000000000000000", "small order"},
    {"point of order 8", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a", "small order"},
    {"point of order 8, other sign", "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
     "small order"},
    {"y = p, the identity's non-canonical twin", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
     "non-canonical"},
    {"y = p - 1 with the sign bit of x = 0", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
     "non-canonical"},
    {"y = 2, no point of the curve", "0200000000000000000000000000000000000000000000000000000000000000",
     "not a point of the curve"},
};

// Turns two digits at a time into a byte, so "ec" becomes 236. The text must have 64 digits; with
// fewer, substr or stoi throws.
platform::Ed25519PublicKey RawKey(std::string_view hex) {
  platform::Ed25519PublicKey key{};
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return key;
}

TEST(Ed25519Keys, AKeyAnyoneCanSignForIsNeverTrusted) {
  for (const WeakKey& weak : kWeakKeys) {
    const platform::Ed25519PublicKey key = RawKey(weak.hex);
    const std::vector<std::uint8_t> resource(key.begin(), key.end());
    const TrustedKeys read = TrustedKeys::FromResource(resource);
    EXPECT_EQ(read.GetState(), TrustedKeys::State::Damaged) << weak.name;
    EXPECT_TRUE(read.SignatureRequired()) << weak.name;
    EXPECT_NE(read.Damage().find(weak.fault), std::string::npos) << weak.name << ": " << read.Damage();
    const std::optional<std::string> fault = platform::PublicKeyFault(key);
    ASSERT_TRUE(fault) << weak.name;
    EXPECT_NE(fault->find(weak.fault), std::string::npos) << weak.name << ": " << *fault;
    // Beside a sound key the weak one still damages the resource.
    std::vector<std::uint8_t> two(resource);
    const auto sound = KeyA().PublicKey();
    // The sound key goes first and the total is 64 bytes, a valid length, so the refusal can come
    // from the second key alone.
    two.insert(two.begin(), sound.begin(), sound.end());
    EXPECT_EQ(TrustedKeys::FromResource(two).GetState(), TrustedKeys::State::Damaged) << weak.name;
  }
  // The forgery that a small-order key allows: R = the identity point, S = 0.
  const platform::Ed25519PublicKey identity = RawKey(kWeakKeys[0].hex);
  // With the identity as public key A, the equation S * B = R + h * A becomes 0 = 0 + h * 0 and
  // holds for any message. These 64 bytes, made without a private key, would therefore pass as a
  // signature unless the key itself is refused.
  platform::Ed25519Signature forged{};
  forged[0] = 1;
  // Release, expiry and key identifier are all in order, which leaves the key itself as the reason
  // for refusal.
  const std::string header = FormatSignedHeader({5, kNow + 60, platform::KeyIdOf(identity)});
  EXPECT_FALSE(platform::VerifyEd25519(identity, SignedMessage(header, Bytes(kList)), forged));
  // The keys come through the constructor here and not from a resource, and the small-order key is
  // found all the same.
  const ListVerdict verdict = VerifyListSignature(TrustedKeys({identity}), Bytes(FormatSignatureFile(header, forged)),
                                                  Bytes(kList), kNow, 0);
  EXPECT_FALSE(verdict.accepted);
  EXPECT_NE(verdict.reason.find("trusted keys is damaged (key 1: the key is a point of small order"), std::string::npos)
      << verdict.reason;
  EXPECT_FALSE(platform::PublicKeyFault(KeyA().PublicKey()));
}

TEST(Ed25519Keys, APublicKeyFileHoldsOneKeyInItsOneSpelling) {
  const std::string pem = platform::PublicKeyPem(KeyA().PublicKey());
  const std::string other = platform::PublicKeyPem(KeyB().PublicKey());
  ASSERT_EQ(platform::ParsePublicKeyPem(pem), KeyA().PublicKey());
  // The same key with the base64's two unused bits set: lenient decoders read the same bytes.
  std::string unused_bits = pem;
  // The key's DER is 44 bytes, two more than a multiple of three, so its base64 ends in one equals
  // sign and the character before it carries two unused bits.
  const std::size_t pad = unused_bits.find('=');
  ASSERT_NE(pad, std::string::npos);
  // In the accepted spelling those bits are zero, so adding one changes nothing else: an A would
  // become B and decode to the same bytes.
  unused_bits[pad - 1] = static_cast<char>(unused_bits[pad - 1] + 1);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"two public keys", pem + other},
      {"the same key twice", pem + pem},
      {"a private key after the public one", pem + KeyA().PrivateKeyPem()},
      {"a private key before the public one", KeyA().PrivateKeyPem() + pem},
      {"text after the key", pem + "trailing\n"},
      {"text before the key", "comment\n" + pem},
      {"non-zero unused bits", unused_bits},
      {"a byte after the key's DER",
       "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURoA\n-----END PUBLIC KEY-----\n"},
      {"the identity point",
       "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEAAQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n-----END PUBLIC KEY-----\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(platform::ParsePublicKeyPem(c.text)) << c.name;
  // Line ends of another system and a final blank line are only spelling.
  std::string crlf;
  for (const char c : pem) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(platform::ParsePublicKeyPem(crlf + "\n"), KeyA().PublicKey());
}

}  // namespace
