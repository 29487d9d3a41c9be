#pragma once
// What the headless launcher prints while a run works: each status text as a line
// when it changes, and while files are checked or transferred a progress line,
// redrawn in place on a terminal and at most once a second otherwise. Texts from
// the server are made safe for a terminal first.
//
// The progress line is this report's own, built from the total bar (which counts
// checked files, or received bytes against the stage's planned total):
//   checking   "  checked 40% (400 of 1000 files)"
//   the list   "  files.xml  1.2 MB of 11.0 MB  2.3 MB/s  4 s left"
//   downloads  "  45%  120.5 MB of 267.8 MB  3.2 MB/s  1 min 05 s left"
// The speed is averaged over the last few seconds (none before one second of
// transfer), and the time left follows from it. A list whose length the server did
// not send shows only what arrived. Not on a terminal, each stage's last state is
// printed before the next status, and a list that arrived whole ends with its full
// size ("  files.xml  66 KB of 66 KB"). The path of a file being fetched is printed
// with the system's separator.
//
// Main thread: it reads the run's controls, which only the main thread changes.

#include <cstdint>
#include <cstdio>
#include <deque>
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
// A message's text (of several lines) for a terminal: each line as TerminalSafe
// makes it, and each line break (LF, CR LF or CR) a line feed followed by two
// spaces, so that the lines after the first read as part of the same message and
// no text can pass for a message of its own. Any thread.
std::string TerminalSafeMessage(std::string_view text);

// "512 B", "12 KB", "1.2 MB", "1.05 GB" (decimal units, as the window's). Any thread.
std::string FormatAmount(std::int64_t bytes);
// "5 s", "1 min 05 s", "2 h 07 min". Any thread.
std::string FormatTimeLeft(double seconds);

struct RunControls {
  const platform::TLabel* status;
  const TALProgressBar* totalBar;  // its maximum starts at 0: no list length known yet
};

class ConsoleReport {
 public:
  enum class Output { Terminal, Log };
  // `now_ns` readings come from the caller (the performance counter), so that tests
  // can drive the clock.
  ConsoleReport(std::FILE* out, Output output, RunControls controls);

  // Prints what changed since the last call. Main thread.
  void Update(std::int64_t now_ns);
  // Ends a progress line drawn in place, so that later output starts on a new line.
  void Finish();

 private:
  struct Sample {
    std::int64_t at_ns;
    std::int64_t received;
  };
  std::string ProgressLine();
  std::string TransferLine(const std::string& lead);
  void TakeSample(std::int64_t now_ns);
  void PrintStatus(const std::string& text);
  void PrintProgress(const std::string& line, std::int64_t now_ns);
  // The stage's last progress line, when one was held back (a log only).
  void EndStage();

  std::FILE* out_;
  Output output_;
  RunControls controls_;
  std::string lastStatus_;
  std::string lastProgress_;
  bool progressDrawn_ = false;  // a line drawn in place that has no line feed yet
  std::int64_t lastProgressAt_ = 0;
  bool anyProgressPrinted_ = false;
  std::string pendingProgress_;  // the latest line held back by the interval
  std::int64_t shownIndex_ = 0;  // the status index of the last status seen
  std::int64_t listLength_ = 0;  // the list's length, once the server gave it
  std::string lastListLine_;     // the list's last line printed
  // The transfer's received counts over the last few seconds, for its speed.
  std::deque<Sample> samples_;
  std::int64_t sampledIndex_ = 0;  // the status index the samples belong to
};
