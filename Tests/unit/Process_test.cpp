// Running other programs without a shell and reading what they print.
#include <gtest/gtest.h>

#include "Platform/Process.h"

namespace {

TEST(Process, ReadsTheOutputOfAProgramThatSucceedsOnly) {
  const struct {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::optional<std::string> output;
  } cases[] = {
      {"arguments travel as they are", "printf", {"%s|", "$HOME", "two words"}, "$HOME|two words|"},
      {"a failing program", "false", {}, std::nullopt},
      {"no such program", "tarnholt-no-such-program", {}, std::nullopt},
  };
  // printf repeats its format for each argument, giving `$HOME|two words|`. A shell would have
  // expanded the variable. A failing exit and a program that cannot be started both give an empty
  // optional.
  for (const auto& c : cases) EXPECT_EQ(platform::ReadProcessOutput(c.program, c.arguments), c.output) << c.name;
}

}  // namespace
