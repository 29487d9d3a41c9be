// The language pieces without a window: ULang.dat, the message blocks and the
// status suffix.
#include <gtest/gtest.h>

#include "Core/Languages.h"

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Spaces before the number, a minus sign, a byte order mark and one line end are accepted; other
// text, a second line or a value beyond 32 bits gives nullopt. The UTF-16 rows state their length
// of 8 because a plain literal would stop at its first zero byte.
TEST(Languages, LanguageFileHoldsExactlyOneIntegerLine) {
  const struct {
    std::string_view bytes;
    std::optional<std::int32_t> language;
  } cases[] = {
      {"200\r\n", 200},
      {"200", 200},
      {"200\n", 200},
      {"200\r", 200},
      {"200\r\n\r\n", std::nullopt},
      {"", std::nullopt},
      {"\r\n", std::nullopt},
      {"20x", std::nullopt},
      {"2 00", std::nullopt},
      {" 100", 100},
      {"-5", -5},
      {"99999999999", std::nullopt},
      {"\xEF\xBB\xBF" "100\r\n", 100},
      {std::string_view("\xFF\xFE" "2\0" "0\0" "0\0", 8), 200},
      {std::string_view("\xFE\xFF\0" "1\0" "0\0" "0", 8), 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseLanguageFile(Bytes(c.bytes)), c.language) << testing::PrintToString(std::string(c.bytes));
  }
  EXPECT_EQ(LanguageFileText(200), "200\r\n");
}

// ID 103 is not set, so the block starting at 100 ends with 102 and the string at 104 is not
// reached.
TEST(Languages, MessagesRunUpToTheFirstEmptyOrMissingString) {
  platform::ResourceBundle bundle;
  bundle.SetString(100, "Inter|Inter Medium");
  bundle.SetString(101, "one");
  bundle.SetString(102, "two");
  bundle.SetString(104, "after a gap");
  EXPECT_EQ(LanguageMessages(bundle, 100), (std::vector<std::string>{"Inter|Inter Medium", "one", "two"}));
  EXPECT_TRUE(LanguageMessages(bundle, 0).empty());
}

// Without a bar the whole entry is the face and the resource name is empty.
TEST(Languages, FontEntrySplitsAtTheFirstBar) {
  EXPECT_EQ(FontFaceOfEntry("Inter|Inter Medium"), "Inter Medium");
  EXPECT_EQ(FontResourceOfEntry("Inter|Inter Medium"), "Inter");
  EXPECT_EQ(FontFaceOfEntry("Plain"), "Plain");
  EXPECT_EQ(FontResourceOfEntry("Plain"), "");
  EXPECT_EQ(FontFaceOfEntry("A|B|C"), "B|C");
}

// "Downloading " has 12 units, so 12 are cut from the front; a text of 5 units gives an empty
// suffix.
TEST(Languages, StatusSuffixIsCutByTheOldMessageLengthInUtf16Units) {
  EXPECT_EQ(StatusSuffix("Downloading data/a.pak", "Downloading "), "data/a.pak");
  EXPECT_EQ(StatusSuffix("Descargando ñ.pak", "Descargando "), "ñ.pak");
  // "Comprobación " is 13 characters but 14 bytes.
  EXPECT_EQ(StatusSuffix("Comprobación x", "Comprobación "), "x");
  EXPECT_EQ(StatusSuffix("short", "Downloading "), "");
}

}  // namespace
