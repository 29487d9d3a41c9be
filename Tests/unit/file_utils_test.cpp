#include "Core/FileUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Framework/MessageBox.h"

namespace {

using platform::MessageBoxRecorder;
using platform::MessageIcon;

constexpr std::array<std::uint8_t, 16> kDigestBytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                                       0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

std::string ExceptionMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

TEST(FileUtilsHash, ParseHashAcceptsExactly32DigitsOfEitherCase) {
  for (const char* text : {"0123456789abcdeffedcba9876543210", "0123456789ABCDEFFEDCBA9876543210"}) {
    File entry;
    ParseHash(text, entry);
    EXPECT_EQ(entry.hash, kDigestBytes) << text;
  }
}

TEST(FileUtilsHash, ParseHashRefusesOtherTextsNamingThem) {
  const std::string refused[] = {
      "",
      "0123456789abcdeffedcba987654321",    // 31 digits
      "0123456789abcdeffedcba98765432100",  // 33 digits
      "0123456789abcdeffedcba987654321g",   // last digit not hexadecimal
      "g123456789abcdeffedcba9876543210",   // first digit not hexadecimal
      "0123456789abcdef fedcba987654321",   // a space among the digits
  };
  for (const std::string& text : refused) {
    File entry;
    EXPECT_EQ(ExceptionMessage([&] { ParseHash(text, entry); }), "Invalid hash: " + text);
  }
}

TEST(FileUtilsHash, ParseHashPrefixUsesTheFirst32AndNeedsThemAll) {
  File entry;
  ParseHashPrefix("0123456789abcdeffedcba9876543210" "deadbeef", entry);
  EXPECT_EQ(entry.hash, kDigestBytes);

  const std::string refused[] = {"0123456789abcdeffedcba987654321",
                                 "0123456789abcdeffedcba987654321x0000"};
  for (const std::string& text : refused) {
    EXPECT_EQ(ExceptionMessage([&] { ParseHashPrefix(text, entry); }), "Invalid hash: " + text);
  }
}

TEST(FileUtilsEntry, ConstructorsAndTimestampValue) {
  const File empty;
  EXPECT_FALSE(empty.critical);
  EXPECT_FALSE(empty.once);
  EXPECT_TRUE(empty.path.empty());
  EXPECT_EQ(empty.hash, (std::array<std::uint8_t, 16>{}));
  EXPECT_EQ(empty.size, 0u);
  EXPECT_EQ(empty.TimestampValue(), 0.0);

  const File entry(true, true, "data\\a.pak", "0123456789ABCDEFfedcba9876543210", 77, 0x40E0000000000000);
  EXPECT_TRUE(entry.critical);
  EXPECT_TRUE(entry.once);
  EXPECT_EQ(entry.path, "data\\a.pak");
  EXPECT_EQ(entry.hash, kDigestBytes);
  EXPECT_EQ(entry.size, 77u);
  EXPECT_EQ(entry.TimestampValue(), 32768.0);
  EXPECT_EQ(File(false, false, "", "0123456789abcdeffedcba9876543210", 0, 0xBFF0000000000000).TimestampValue(),
            -1.0);

  EXPECT_EQ(ExceptionMessage([] { File(false, false, "a", "abc", 1, 0); }), "Invalid hash: abc");
}

TEST(FileUtilsSet, OrdersByPathIgnoringCaseAndKeepsTheFirstOfEqualPaths) {
  FileSet set;
  set.insert(File(false, false, "data\\b.pak", "0123456789abcdeffedcba9876543210", 1, 0));
  set.insert(File(false, false, "Data\\A.pak", "0123456789abcdeffedcba9876543210", 2, 0));
  set.insert(File(false, false, "data\\a.pak", "0123456789abcdeffedcba9876543210", 3, 0));
  set.insert(File(false, false, "DATA\\B.PAK", "0123456789abcdeffedcba9876543210", 4, 0));
  set.insert(File(false, false, "", "0123456789abcdeffedcba9876543210", 5, 0));

  std::vector<std::pair<std::string, std::uint64_t>> order;
  for (const File& entry : set) order.emplace_back(entry.path, entry.size);
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {
      {"", 5}, {"Data\\A.pak", 2}, {"data\\b.pak", 1}};
  EXPECT_EQ(order, expected);
}

TEST(FileUtilsSet, LettersBeyondAsciiAreOneKeyInEitherCase) {
  FileSet set;
  set.insert(File(false, false, "\xC3\x84.pak", "0123456789abcdeffedcba9876543210", 6, 0));  // Ä.pak
  set.insert(File(false, false, "\xC3\xA4.PAK", "0123456789abcdeffedcba9876543210", 7, 0));  // ä.PAK
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set.begin()->size, 6u);
}

TEST(FileUtilsContainment, AbsolutePathsAndParentFoldersAreOutside) {
  struct Case {
    const char* path;
    bool contained;
  };
  const Case cases[] = {
      {"game.exe", true},
      {"data\\a.pak", true},
      {"data/a.pak", true},
      {"data\\..x\\a.pak", true},
      {"data\\x..\\a.pak", true},
      {"..data\\a.pak", true},
      {"data\\...\\a.pak", true},
      {".\\a.pak", true},
      {"", true},
      {"a:", false},
      {"\xC3\xA9:x.dll", false},         // "é:" — the second character, not byte
      {"\xC3\xA9\\a:b", true},         // a ":" further in is an ordinary name here
      {"C:\\x.dll", false},
      {"C:x.dll", false},
      {"\\x.dll", false},
      {"/x.dll", false},
      {"\\\\server\\share\\x.dll", false},
      {"..", false},
      {"..\\outside.dll", false},
      {"../outside.dll", false},
      {"a/../b", false},
      {"a\\..\\b", false},
      {"a\\../b", false},
      {"data\\..", false},
      {"data/..", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsContainedPath(c.path), c.contained) << c.path;
}

// A text of `count` copies of `piece`.
std::string Repeat(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

struct LimitCase {
  std::string name;
  std::string value;
  std::string kept;
  bool warned;
};

void ExpectLimit(const std::function<std::string(std::string_view)>& convert, const LimitCase& c) {
  MessageBoxRecorder recorder;
  EXPECT_EQ(convert(c.value), c.kept) << c.name;
  const auto boxes = recorder.Boxes();
  if (!c.warned) {
    EXPECT_TRUE(boxes.empty()) << c.name;
    return;
  }
  ASSERT_EQ(boxes.size(), 1u) << c.name;
  EXPECT_EQ(boxes[0].text, "Too long: \"" + c.value + "\"") << c.name;
  EXPECT_EQ(boxes[0].caption, "Warning") << c.name;
  EXPECT_EQ(boxes[0].icon, MessageIcon::Warning) << c.name;
}

TEST(FileUtilsConversion, FromUtf8CountsUtf16UnitsAndWarnsFrom4095) {
  const std::string a_umlaut = "\xC3\x84";          // one unit, two bytes
  const std::string emoji = "\xF0\x9F\x98\x80";      // two units, four bytes
  const LimitCase cases[] = {
      {"4094 units", Repeat("a", 4094), Repeat("a", 4094), false},
      {"4094 units in 8188 bytes", Repeat(a_umlaut, 4094), Repeat(a_umlaut, 4094), false},
      {"4095 units", Repeat("a", 4095), Repeat("a", 4095), true},
      {"4095 units in 4096 bytes", Repeat("a", 4094) + a_umlaut, Repeat("a", 4094) + a_umlaut, true},
      {"5000 units", Repeat("a", 5000), Repeat("a", 4095), true},
      {"5000 two-byte characters", Repeat(a_umlaut, 5000), Repeat(a_umlaut, 4095), true},
      // The pair would need units 4095 and 4096: it is left out whole.
      {"surrogate pair across the cut", Repeat("a", 4094) + emoji, Repeat("a", 4094), true},
  };
  for (const LimitCase& c : cases) ExpectLimit(FromUtf8, c);
}

TEST(FileUtilsConversion, FromUtf8ReplacesInvalidSequences) {
  MessageBoxRecorder recorder;
  EXPECT_EQ(FromUtf8("\xC3\x84"), "\xC3\x84");
  EXPECT_EQ(FromUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(FromUtf8("a\xC3"), "a\xEF\xBF\xBD");
  EXPECT_TRUE(recorder.Boxes().empty());
}

TEST(FileUtilsConversion, ToUtf8CountsBytesAndNeverSplitsACharacter) {
  const std::string a_umlaut = "\xC3\x84";
  const std::string euro = "\xE2\x82\xAC";
  const LimitCase cases[] = {
      {"4094 bytes", Repeat("a", 4094), Repeat("a", 4094), false},
      {"4095 bytes", Repeat("a", 4095), Repeat("a", 4095), true},
      {"4096 bytes", Repeat("a", 4096), Repeat("a", 4095), true},
      {"2047 two-byte characters", Repeat(a_umlaut, 2047), Repeat(a_umlaut, 2047), false},
      // 4096 bytes; byte 4095 is the second half of a character.
      {"two-byte character across the cut", Repeat("a", 4094) + a_umlaut, Repeat("a", 4094), true},
      {"three-byte character across the cut", Repeat("a", 4093) + euro, Repeat("a", 4093), true},
      {"three-byte character ending at the cut", Repeat("a", 4092) + euro + "b", Repeat("a", 4092) + euro, true},
  };
  for (const LimitCase& c : cases) ExpectLimit(ToUtf8, c);
}

TEST(FileUtilsPaths, PathBesideGameUsesTheFolderPartOfTheGameExecutable) {
  const platform::ScopedExecutablePath executable("/opt/tarnholt/launcher");
  struct Case {
    const char* game_exe;
    const char* expected;
  };
  const Case cases[] = {
      {"game.exe", "/opt/tarnholt/data.dat"},
      {"bin\\game.exe", "/opt/tarnholt/bin/data.dat"},
      {"bin\\x64\\game.exe", "/opt/tarnholt/bin/x64/data.dat"},
      {"bin/game.exe", "/opt/tarnholt/bin/data.dat"},
      {"bin\\", "/opt/tarnholt/bin/data.dat"},
      {"C:game.exe", "/opt/tarnholt/C:data.dat"},
      {"", "/opt/tarnholt/data.dat"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathBesideGame(c.game_exe, "data.dat"), c.expected) << c.game_exe;
}

}  // namespace
