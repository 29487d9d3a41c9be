// The window's decoder thread count from TARNHOLT_DECODER_JOBS, and what a count
// of 0 means.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "Engine/Check/LocalFileCheck.h"
#include "Engine/Decode/DecoderThreads.h"

namespace {

// Sets TARNHOLT_DECODER_JOBS to each row's value, or removes it, and reads the count back; 0
// stands for a missing and for a refused value alike, and ResolveDecoderThreads turns it into the
// number of logical processors.
TEST(DecoderThreadsTest, TheEnvironmentGivesACountOrTheDefault) {
  const struct {
    const char* value;  // null: unset
    // Text around a number spoils it: "3 " gives 0, not 3.
    unsigned threads;
  } cases[] = {{nullptr, 0}, {"1", 1}, {"4", 4}, {"256", 256}, {"0", 0},
               {"257", 0}, {"", 0},   {"two", 0}, {"3 ", 0},  {"-1", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    if (c.value == nullptr) {
      ::unsetenv("TARNHOLT_DECODER_JOBS");
    } else {
      ::setenv("TARNHOLT_DECODER_JOBS", c.value, 1);
    }
    EXPECT_EQ(DecoderThreadsFromEnvironment(), c.threads);
  }
  ::unsetenv("TARNHOLT_DECODER_JOBS");
  EXPECT_EQ(ResolveDecoderThreads(0), LogicalProcessorCount());
  EXPECT_EQ(ResolveDecoderThreads(1), 1u);
  EXPECT_EQ(ResolveDecoderThreads(3), 3u);
}

}  // namespace
