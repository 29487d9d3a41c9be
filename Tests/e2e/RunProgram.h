#pragma once
// Runs a built program as a user would, without a shell, and collects its exit
// status and output. Test helper; main thread.

#include <string>
#include <vector>

namespace e2e {

struct ProgramResult {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs `argv[0]` with `argv`, standard input empty. Throws std::runtime_error when
// the program cannot be started.
ProgramResult RunProgram(const std::vector<std::string>& argv);

// Writes a `width` x `height` RGBA PNG of one colour to `path`.
void WriteTestPng(const std::string& path, unsigned width, unsigned height, unsigned char shade);

}  // namespace e2e
