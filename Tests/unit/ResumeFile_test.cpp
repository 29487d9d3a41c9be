// The first byte of a 206 reply's Content-Range decides whether the reply goes on
// from the kept bytes of a large file.
#include <gtest/gtest.h>

#include "Engine/Download/ResumeFile.h"

namespace {

TEST(ContentRangeStartTest, ReadsTheFirstByteOfAByteRangeOnly) {
  const struct {
    const char* value;
    std::optional<std::uint64_t> start;
  } cases[] = {
      {"bytes 100-199/200", 100},
      {"  bytes 0-9/10\r\n", 0},
      {"Bytes 5-9/*", 5},
      {"bytes 18446744073709551615-18446744073709551615/*", 18446744073709551615ull},
      {"bytes */200", std::nullopt},  // an unsatisfied range names no bytes
      {"bytes 100", std::nullopt},
      {"bytes -5-9/10", std::nullopt},
      {"items 1-2/3", std::nullopt},
      {"", std::nullopt},
      {"bytes 99999999999999999999-1/2", std::nullopt},  // beyond 64 bits
  };
  for (const auto& c : cases) EXPECT_EQ(ContentRangeStart(c.value), c.start) << c.value;
}

}  // namespace
