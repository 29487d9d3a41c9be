#include "Platform/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, Utf16LengthCountsSurrogatePairsAsTwoUnits) {
  struct Case {
    std::string utf8;
    std::size_t units;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\x84", 1},          // Ä
      {"\xE2\x82\xAC", 1},      // €
      {"\xF0\x9F\x98\x80", 2},  // an emoji outside the BMP
      {"\xFF", 1},              // invalid byte: one replacement character
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Utf16Length(c.utf8), c.units) << c.utf8;
}

TEST(Text, RoundTripsAndReplacesInvalidSequences) {
  EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16("Data\\\xC3\x84.pak")), "Data\\\xC3\x84.pak");
  EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16("a\xC3")), "a\xEF\xBF\xBD");
  EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16("\xED\xA0\x80")).substr(0, 3), "\xEF\xBF\xBD");
}

TEST(Text, TruncatesAtCharacterBoundaries) {
  EXPECT_EQ(platform::TruncateToUtf16Units("ab\xF0\x9F\x98\x80", 3), "ab");
  EXPECT_EQ(platform::TruncateToUtf16Units("ab\xF0\x9F\x98\x80", 4), "ab\xF0\x9F\x98\x80");
}

TEST(Text, CompareIgnoresCaseAndSortsEmptyFirst) {
  EXPECT_EQ(platform::CompareTextIgnoreCase("Data\\A.pak", "data\\a.pak"), 0);
  EXPECT_EQ(platform::CompareTextIgnoreCase("\xC3\x84", "\xC3\xA4"), 0);  // Ä and ä
  // Final and medial sigma: one letter to the Windows file system.
  EXPECT_EQ(platform::CompareTextIgnoreCase("\xCF\x82.pak", "\xCF\x83.pak"), 0);  // ς and σ
  EXPECT_EQ(platform::CompareTextIgnoreCase("\xCE\xA3.pak", "\xCF\x82.pak"), 0);  // Σ and ς
  EXPECT_LT(platform::CompareTextIgnoreCase("", "a"), 0);
  EXPECT_NE(platform::CompareTextIgnoreCase("a", "b"), 0);
}

}  // namespace
