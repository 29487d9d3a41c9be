// A resource bundle inside a signed Windows executable: the signing tool appends
// the certificate table after the bundle (aligned to 8 bytes with zeros), so the
// bundle's trailer is no longer the file's end. The launcher must still find its
// resources there, and a new bundle must not leave a signature that no longer
// matches (the table is cut off and the security directory cleared).
#include <gtest/gtest.h>

#include "Framework/PeCertificate.h"
#include "Framework/Resources.h"
#include "Tests/support/TempFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The smallest PE32+ header layout with a full directory table: "MZ", e_lfanew at
// 0x3C, "PE\0\0", the file header (optional header size 240), the optional header
// (magic 0x20B, 16 directories), then `image_tail` bytes standing in for sections.
constexpr std::size_t kHeader = 0x80;
constexpr std::size_t kSecurityEntry = kHeader + 24 + 112 + 4 * 8;

Bytes PlainExecutable(std::size_t image_tail) {
  Bytes bytes(kHeader + 24 + 240 + image_tail, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  Put32(bytes, 0x3C, kHeader);
  bytes[kHeader] = 'P';
  bytes[kHeader + 1] = 'E';
  bytes[kHeader + 20] = 240;
  bytes[kHeader + 24] = 0x0B;
  bytes[kHeader + 25] = 0x02;
  Put32(bytes, kHeader + 24 + 108, 16);
  for (std::size_t i = kHeader + 24 + 240; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

platform::ResourceBundle SomeBundle(const std::string& text) {
  platform::ResourceBundle bundle;
  bundle.SetString(5, text);
  return bundle;
}

// What a signing tool makes of `file`: zeros up to a multiple of 8, then the
// table, named in the security directory.
Bytes Signed(Bytes file, std::size_t table_size = 40) {
  while (file.size() % 8 != 0) file.push_back(0);
  Put32(file, kSecurityEntry, static_cast<std::uint32_t>(file.size()));
  Put32(file, kSecurityEntry + 4, static_cast<std::uint32_t>(table_size));
  for (std::size_t i = 0; i < table_size; ++i) file.push_back(static_cast<std::uint8_t>(0x30 + i % 50));
  return file;
}

Bytes WithBundle(Bytes file, const platform::ResourceBundle& bundle) {
  const Bytes appended = bundle.Serialize();
  file.insert(file.end(), appended.begin(), appended.end());
  return file;
}

TEST(PeCertificateTest, TheBundleIsFoundBeforeTheSignatureWhateverTheAlignment) {
  // Image tails of every length modulo 8: 0 to 7 zeros of alignment.
  for (std::size_t tail = 64; tail < 72; ++tail) {
    SCOPED_TRACE(tail);
    const Bytes unsigned_file = WithBundle(PlainExecutable(tail), SomeBundle("kept"));
    const Bytes signed_file = Signed(unsigned_file);
    const auto table = platform::FindPeCertificateTable(signed_file);
    ASSERT_TRUE(table.has_value());
    EXPECT_TRUE(platform::EndsFile(*table, signed_file));
    EXPECT_EQ(platform::ResourceBundle::ParseFromFile(signed_file).FindString(5), "kept");
    EXPECT_EQ(platform::ResourceBundle::ExecutableLength(signed_file), PlainExecutable(tail).size());
  }
}

TEST(PeCertificateTest, ANewBundleRemovesTheSignatureAndKeepsTheImage) {
  testing_support::TempFolder folder;
  const std::string path = folder.Path() / "launcher.exe";
  const Bytes image = PlainExecutable(67);
  const Bytes signed_file = Signed(WithBundle(image, SomeBundle("old")));
  testing_support::WriteBytes(path, std::string(signed_file.begin(), signed_file.end()));

  platform::ReplaceBundleInFile(path, SomeBundle("new"));
  const Bytes written = testing_support::ReadBytes(path);
  EXPECT_FALSE(platform::FindPeCertificateTable(written).has_value()) << "the security directory still names a table";
  EXPECT_EQ(platform::ResourceBundle::ParseFromFile(written).FindString(5), "new");
  // The image before the bundle is the unsigned one, the cleared directory aside.
  EXPECT_EQ(Bytes(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(image.size())), image);
}

TEST(PeCertificateTest, WhatIsNoSignedExecutableKeepsItsBundleAtItsEnd) {
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      // Not a PE: trailing bytes are the program's own.
      {"plain file", WithBundle(Bytes(100, 0x41), SomeBundle("plain"))},
      // A directory naming a table past the end of the file: no table at the end.
      {"table outside the file", [] {
         Bytes file = WithBundle(PlainExecutable(64), SomeBundle("plain"));
         Put32(file, kSecurityEntry, 0x7FFFFFF0);
         Put32(file, kSecurityEntry + 4, 64);
         return file;
       }()},
      // Signed, then a bundle appended: the trailer ends the file again.
      {"bundle after the table", WithBundle(Signed(PlainExecutable(64)), SomeBundle("plain"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::ResourceBundle::ParseFromFile(c.file).FindString(5), "plain");
  }
  // A truncated header is no PE and no crash.
  Bytes truncated = PlainExecutable(0);
  truncated.resize(kHeader + 30);
  EXPECT_FALSE(platform::FindPeCertificateTable(truncated).has_value());
}

}  // namespace
