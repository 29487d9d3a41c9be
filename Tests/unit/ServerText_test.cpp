// Bytes from a server as a message shows them: text kept, everything else
// escaped, long replies cut with a note of what was left out.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Download/ServerText.h"

namespace {

using namespace std::string_literals;

TEST(PrintableText, KeepsTextAndEscapesEverythingElse) {
  const struct {
    const char* name;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"a notice", "Missing data\\a.dat.bz2", "Missing data\\a.dat.bz2"},
      {"lines and tabs of an error page", "<h1>404</h1>\n\tNot found", "<h1>404</h1>\n\tNot found"},
      {"non-ASCII letters", "Grüße ñ 日本", "Grüße ñ 日本"},
      {"a bzip2 start", "BZh91AY&SY\x01\xFF\x00"s, "BZh91AY&SY\\x01\\xFF\\x00"},
      {"carriage return and escape", "a\r\n\x1B[2Jb\x7F", "a\\x0D\n\\x1B[2Jb\\x7F"},
      {"C1 control", "a\xC2\x9B" "b", "a\\u{009B}b"},
      {"text reordering", "file\xE2\x80\xAEgpj.exe", "file\\u{202E}gpj.exe"},
      {"overlong and cut sequences", "\xC0\xAF|\xE2\x82|\xED\xA0\x80", "\\xC0\\xAF|\\xE2\\x82|\\xED\\xA0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.bytes), c.shown) << c.name;
}

TEST(PrintableText, LongBytesAreCutWithANoteOfWhatWasLeftOut) {
  // Text: cut at the limit, never inside a character.
  EXPECT_EQ(PrintableText("abcdefgh", 5), "abcde\n[3 more bytes not shown]");
  EXPECT_EQ(PrintableText("abcü", 4), "abc\n[2 more bytes not shown]");
  // Binary: never inside an escape.
  EXPECT_EQ(PrintableText("\x01\x02\x03"s, 9), "\\x01\\x02\n[1 more byte not shown]");
  EXPECT_EQ(PrintableText("abcde", 5), "abcde");

  // A whole reply of binary bytes stays within the limit plus its note.
  std::string binary(30'000, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37 + 11);
  const std::string shown = PrintableText(binary);
  EXPECT_LE(shown.size(), kShownTextLimit + 40);
  const std::size_t note = shown.rfind("\n[");
  ASSERT_NE(note, std::string::npos);
  EXPECT_TRUE(shown.ends_with(" more bytes not shown]")) << shown;
  const std::size_t left_out = std::stoul(shown.substr(note + 2));
  EXPECT_GE(left_out, binary.size() - kShownTextLimit);
  for (std::size_t i = 0; i < note; ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    EXPECT_TRUE(byte == '\n' || byte == '\t' || (byte >= 0x20 && byte != 0x7F)) << "at " << i;
  }
}

}  // namespace
