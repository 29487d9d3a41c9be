// The names read from a font file's 'name' table: the face GDI knows a font by and
// the names a form may give it, from the font the launcher embeds.
#include <gtest/gtest.h>

#include <algorithm>

#include "Framework/FontNames.h"
#include "Tests/support/TempFolder.h"

namespace {

constexpr const char* kInterMedium = "/usr/share/fonts/opentype/inter/Inter-Medium.otf";

TEST(FontNames, TheEmbeddedFontIsKnownByItsFamilyAndItsFaceName) {
  const auto bytes = testing_support::ReadBytes(kInterMedium);
  ASSERT_FALSE(bytes.empty());
  const auto names = platform::ReadFontNames(bytes);
  ASSERT_TRUE(names.has_value());
  // GDI's family of a medium weight is the legacy family "Inter Medium"; the form
  // names the face "Inter Medium" and the family "Inter".
  EXPECT_EQ(names->gdiFamily, "Inter Medium");
  for (const char* name : {"Inter Medium", "Inter"}) {
    EXPECT_NE(std::find(names->names.begin(), names->names.end(), name), names->names.end()) << name;
  }
}

TEST(FontNames, BytesThatAreNoFontOrCutShortGiveNoNames) {
  const auto font = testing_support::ReadBytes(kInterMedium);
  ASSERT_GT(font.size(), 4096u);
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a font", std::vector<std::uint8_t>(64, 'x')},
      {"header only", std::vector<std::uint8_t>(font.begin(), font.begin() + 12)},
      {"cut before its name table ends", std::vector<std::uint8_t>(font.begin(), font.begin() + 400)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(platform::ReadFontNames(c.bytes).has_value());
  }
}

}  // namespace
