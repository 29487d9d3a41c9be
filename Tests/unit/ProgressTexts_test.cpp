// The texts of the progress display and the Content-Length header reading.
#include <gtest/gtest.h>

#include "Engine/ProgressTexts.h"

namespace {

TEST(ProgressTexts, SpeedSwitchesUnitAtEachThousand) {
  const struct {
    double speed;
    const char* text;
  } cases[] = {
      {0, "0 B/s"},          {999, "999 B/s"},        {1000, "1 KB/s"},
      {999999, "1000 KB/s"}, {1000000, "1.0 MB/s"},   {12345678, "12.3 MB/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSpeedText(c.speed), c.text) << c.speed;
}

// Each side picks its own unit, and GB starts above 1,000,000,000, not at it. One byte more turns
// "1000 MB" into "1.0 GB". Megabytes are shown whole, so 1,400,000 gives "1 MB".
TEST(ProgressTexts, SizeShowsEachSideInMegabytesUpToOneGigabyte) {
  const struct {
    std::int64_t received;
    std::int64_t planned;
    const char* text;
  } cases[] = {
      {1'400'000, 3'000'000'000, "1 MB / 3.0 GB"},
      {1'000'000'000, 1'000'000'000, "1000 MB / 1000 MB"},
      {1'000'000'001, 1'000'000'000, "1.0 GB / 1000 MB"},
      {1'000'000'000, 1'000'000'001, "1000 MB / 1.0 GB"},

  };
  for (const auto& c : cases) EXPECT_EQ(FormatSizeText(c.received, c.planned), c.text) << c.received;
}

// 1,400,000 of 3,000,000,000 is about 0.05 percent and shows as 0%; 99.9 shows as 99%. Nothing
// caps the value, so 1500 of 1000 gives 150%.
TEST(ProgressTexts, PercentageIsTruncatedAndMayPassOneHundred) {
  const struct {
    std::int64_t received;
    std::int64_t planned;
    const char* text;
  } cases[] = {
      {1'400'000, 3'000'000'000, "0%"},
      {999, 1000, "99%"},
      {1000, 1000, "100%"},
      {1500, 1000, "150%"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPercentText(c.received, c.planned), c.text) << c.received;
}

TEST(ProgressTexts, ListSizeUsesTheBarMaximumAsItStands) {
  // Megabytes have one decimal here, unlike in FormatSizeText.
  EXPECT_EQ(FormatListSizeText(1'234'567, 2'500'000), "1.2 MB / 2.5 MB");
  // Before any Content-Length the bar holds the form's 100.
  EXPECT_EQ(FormatListSizeText(120'000, 100), "0.1 MB / 0.0 MB");
}

TEST(ProgressTexts, ContentLengthIsReadInExactCaseOnly) {
  const struct {
    const char* line;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"Content-Length: 1234\r\n", 1234},
      {"Content-Length:98765", 98765},
      {"Content-Length:    42\r\n", 42},
      {"content-length: 1234\r\n", std::nullopt},
      {"CONTENT-LENGTH: 1234\r\n", std::nullopt},
      {"Content-Type: text/xml\r\n", std::nullopt},
      {"Content-Length: \r\n", std::nullopt},
      {"Content-Length: 99999999999999999999\r\n", std::nullopt},
      {"Content-Length: 9223372036854775807\r\n", INT64_MAX},
      {"Content-Length: 9223372036854775808\r\n", std::nullopt},
      // 20 digits whose value wraps to 4 when multiplied before the range check.
      {"Content-Length: 18446744073709551620\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\n", std::nullopt},
  };
  // A missing number or one beyond the signed 64-bit range gives no value, rather than 0 or a
  // clamped maximum. The line ending and the spaces after the colon are optional.
  for (const auto& c : cases) EXPECT_EQ(ParseContentLengthLine(c.line), c.value) << c.line;
}

}  // namespace
