// How --show-settings and packsmith print the settings: packsmith's option names,
// and the stored time as a date where it is one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/SettingsListing.h"

namespace {

TEST(SettingsListing, NamesEachSettingByItsPacksmithOption) {
  const SettingsFields fields{"https://n.example/", "https://s.example/", "Game", "0", "1", "bin\\game.exe"};
  EXPECT_EQ(SettingsListing(fields, "  "),
            "  news: https://n.example/\n"
            "  server: https://s.example/\n"
            "  shortcut: Game\n"
            "  no-shortcut: 0\n"
            "  reserved: 1\n"
            "  game-exe: bin\\game.exe\n");
}

TEST(SettingsListing, StoredTimeIsADateWhereItIsOne) {
  struct Case {
    double time;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "none (0: every installed file is checked by its digest)"},
      {1234.5, "1970-01-01 00:20:34 UTC (1234.5)"},
      {1765834436.25, "2025-12-15 21:33:56 UTC (1765834436.25)"},
      {951782400.0, "2000-02-29 00:00:00 UTC (951782400)"},         // a leap day
      {253402300799.0, "9999-12-31 23:59:59 UTC (253402300799)"},   // the last second shown as a date
      {253402300800.0, "253402300800"},                             // year 10000
      {-1.0, "-1"},
      {1e20, "1e+20"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {std::nan(""), "nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StoredTimeText(c.time), c.text);
  }
}

}  // namespace
