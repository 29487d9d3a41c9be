// Paths that the Windows file system takes for one name compare equal: case is
// folded through the upper case, as the file system's own table does.
#include <gtest/gtest.h>

#include "Platform/Text.h"

namespace {

TEST(TextWindows, NamesTheFileSystemMergesCompareEqual) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Data\\A.pak", "data\\a.pak", true},
      {"\xC3\x84.pak", "\xC3\xA4.pak", true},  // Ä and ä
      {"\xCF\x82.pak", "\xCF\x83.pak", true},  // ς and σ
      {"\xCE\xA3.pak", "\xCF\x82.pak", true},  // Σ and ς
      {"a.pak", "b.pak", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::CompareTextIgnoreCase(c.a, c.b) == 0, c.same) << c.a << " " << c.b;
}

}  // namespace
