#pragma once
// Runs a built program as a user would, without a shell, and collects its exit
// status and output. Test helper; main thread.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace e2e {

struct ProgramResult {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out{};
  std::string err{};
};

// Runs `argv[0]` with `argv`, standard input empty. Throws std::runtime_error when
// the program cannot be started.
ProgramResult RunProgram(const std::vector<std::string>& argv);

// Runs `argv[0]` with `argv`, standard input empty, standard output and error both
// appended to the file `output` (created or emptied first), which programs it
// starts in turn (an update script, the launcher it starts) keep writing to after
// it ends. Returns its exit status, -1 when it did not exit normally. Throws
// std::runtime_error when the program cannot be started.
int RunProgramIntoFile(const std::vector<std::string>& argv, const std::string& output);

// Writes a `width` x `height` RGBA PNG of one colour to `path`.
void WriteTestPng(const std::string& path, unsigned width, unsigned height, unsigned char shade);

// Starts `argv` in the background with its standard streams on /dev/null and
// returns its process id (the caller waits for it or kills it). Throws
// std::runtime_error when it cannot be started.
pid_t StartQuietly(const std::vector<std::string>& argv);

// Every regular file below `root` but those in `leave_out`, by path relative to
// `root`, with the MD5 of its content in hexadecimal: two trees compare equal
// when they hold the same files with the same bytes. Throws on a read failure.
std::map<std::string, std::string> Tree(const std::filesystem::path& root, const std::set<std::string>& leave_out);

// The value of the environment variable `name`, empty when it is not set.
std::string Environment(const char* name);

// The full path of the program `name` in a folder of PATH, empty when none holds it.
std::string ProgramOnPath(const char* name);

}  // namespace e2e
