#pragma once
// The run log: what each run of the launcher did, appended line by line to a file
// in the user's state folder, so that support can ask a player for it.
//
// The log is a convenience: a log that cannot be opened or written never stops a
// run and never shows a box. Appending is skipped then, and nothing else changes.
//
// BoundedLogFile is the file itself, kept to a bounded size by rotating to one old
// copy ("<name>.1"). The process has one open run log (OpenRunLog); LogLine writes
// to it from any thread, and the message boxes and the process's end write to it on
// their own.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

// Bytes a run log grows to before it is rotated: the current file and one old copy
// keep the last few hundred runs.
inline constexpr std::uintmax_t kRunLogLimit = 1 << 20;

class BoundedLogFile {
 public:
  // Opens `path` for appending, creating it and its folders as needed. A file that
  // cannot be opened leaves the object closed (Open() false); appending then does
  // nothing. Does not throw.
  BoundedLogFile(std::string path, std::uintmax_t limit);
  ~BoundedLogFile();
  BoundedLogFile(const BoundedLogFile&) = delete;
  BoundedLogFile& operator=(const BoundedLogFile&) = delete;

  bool Open() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }

  // Appends `text` as it is. When the file would grow beyond the limit, it first
  // becomes "<path>.1" (replacing an older one) and a new file begins; a text
  // longer than the limit still goes whole into the new file. False when the log
  // is closed or the write failed. Not thread-safe (the process's log locks).
  bool Append(std::string_view text);

 private:
  void Rotate();

  std::string path_;
  std::uintmax_t limit_;
  std::FILE* file_ = nullptr;
  std::uintmax_t size_ = 0;
};

// Where the launcher's run log lives: "<state folder>/<game>/launcher.log", with
// `game` made into one safe folder name. Empty when the user has no state folder.
// Any thread.
std::string RunLogPath(std::string_view game);

// Opens the process's run log at `path` (replacing one opened before); an empty
// path closes it. Main thread, at start-up, before other threads log.
void OpenRunLog(const std::string& path, std::uintmax_t limit = kRunLogLimit);
// Appends "<UTC date and time> [<process id>] <text>" and a line feed, with every
// control character of `text` shown as "?", so that one event is one line. Any
// thread; does nothing when no log is open; does not throw.
void LogLine(std::string_view text);
// Whether a run log is open. Any thread.
bool RunLogOpen();

}  // namespace platform
