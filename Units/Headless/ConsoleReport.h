#pragma once
// What the headless launcher prints while a run works: each status text as a line
// when it changes, and while files are checked or transferred a progress line with
// percentage, sizes and speed, redrawn in place on a terminal and at most once a
// second otherwise. Texts from the server are made safe for a terminal first.
//
// Main thread: it reads the run's controls, which only the main thread changes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {
class TLabel;
}
class TALProgressBar;

// `text` with every control character (C0, DEL and C1) replaced by "?", so that
// nothing a server sends can move the cursor or change a terminal's state. Any
// thread.
std::string TerminalSafe(std::string_view text);

struct RunControls {
  const platform::TLabel* status;
  const platform::TLabel* percent;
  const platform::TLabel* size;
  const platform::TLabel* speed;
  const TALProgressBar* totalBar;
};

class ConsoleReport {
 public:
  enum class Output { Terminal, Log };
  // `now_ns` readings come from the caller (the performance counter), so that tests
  // can drive the one-second rule.
  ConsoleReport(std::FILE* out, Output output, RunControls controls);

  // Prints what changed since the last call. Main thread.
  void Update(std::int64_t now_ns);
  // Ends a progress line drawn in place, so that later output starts on a new line.
  void Finish();

 private:
  std::string ProgressLine() const;
  void PrintStatus(const std::string& text);
  void PrintProgress(const std::string& line, std::int64_t now_ns);

  std::FILE* out_;
  Output output_;
  RunControls controls_;
  std::string lastStatus_;
  std::string lastProgress_;
  bool progressDrawn_ = false;  // a line drawn in place that has no line feed yet
  std::int64_t lastProgressAt_ = 0;
  bool anyProgressPrinted_ = false;
};
