// The headless launcher's progress line: sizes that mean something for the list,
// a speed averaged over the last seconds, and the time left.
#include <gtest/gtest.h>

#include <cstdio>

#include "Framework/Controls/Label.h"
#include "Skin/ALProgressBar.h"
#include "Engine/FixedNumbers.h"
#include "Headless/ConsoleReport.h"

namespace {

// Drives a ConsoleReport with invented times and compares the lines it writes to a temporary file.
// The report watches a label and a progress bar: a test changes them through Console, whose At and
// Caption then call Update with the time in nanoseconds, and Lines finishes the report and reads
// the file back. Stage alone does not call Update, so the report learns of a new stage only at the
// next At or Caption. The last tests call the text functions directly, without a Console.
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t MB = 1'000'000;

// The run's controls as the headless launcher holds them, and what the report
// printed, one line per progress change (the output is not a terminal).
class Console {
 public:
  Console() : file_(std::tmpfile()), report_(file_, ConsoleReport::Output::Log, RunControls{&status_, &bar_}) {
    bar_.SetBounds(0, 0, 0, 0);
    bar_.SetMax(0);
  }
  ~Console() { std::fclose(file_); }

  // Sets the tag, caption and bar together but leaves the report uninformed. Tests use that to
  // switch stages while the report still holds an older position of the previous one.
  void Stage(std::int64_t index, const std::string& caption, std::int64_t max) {
    status_.SetTag(index);
    status_.SetCaption(caption);
    bar_.SetMax(max);
    bar_.SetPosition(0);
  }
  // The status text changes, the stage and its bar stay (the list has arrived).
  void Caption(double seconds, const std::string& caption) {
    status_.SetCaption(caption);
    report_.Update(static_cast<std::int64_t>(seconds * kSecond));
  }
  void At(double seconds, std::int64_t position) {
    bar_.SetPosition(position);
    report_.Update(static_cast<std::int64_t>(seconds * kSecond));
  }
  std::vector<std::string> Lines() {
    // Finish comes before reading so that whatever the report still has to write is in the file.
    // The rewind is also what C requires between writing a stream and reading it.
    report_.Finish();
    std::rewind(file_);
    std::vector<std::string> lines;
    std::string line;
    // An int, not a char: EOF must stay distinct from a byte of 0xFF. Text after the last line
    // break is not returned, so a line left unfinished would show up as missing.
    for (int c; (c = std::fgetc(file_)) != EOF;) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    return lines;
  }

 private:
  std::FILE* file_;
  platform::TLabel status_;
  TALProgressBar bar_;
  // Declared last because members are built in order of declaration: the file, label and bar exist
  // before the report receives them.
  ConsoleReport report_;
};

struct Step {
  double seconds;
  std::int64_t position;
};

TEST(ConsoleReport, ProgressLinesOfTheListAndTheDownloads) {
  // Downloads: 1 MB/s for 4 s, then 3 MB/s.
  std::vector<Step> speeding_up;
  // Position 4 MB at 4 s, 7 MB at 5 s, 10 MB at 6 s and 16 MB at 8 s.
  for (int t = 0; t <= 8; ++t) speeding_up.push_back({double(t), (t <= 4 ? t : 4 + 3 * (t - 4)) * MB});
  // Bytes stop arriving after 2 s.
  std::vector<Step> stalled = {{0, 0}, {1, 1 * MB}, {2, 2 * MB}};
  for (int t = 3; t <= 8; ++t) stalled.push_back({double(t), 2 * MB});

  const struct {
    const char* name;
    // Downloads pass the negated message number, while the list and the check pass theirs as it
    // is.
    std::int64_t index;
    // 0 when the size is unknown; the line then shows the amount without "of", a share or a time
    // left.
    std::int64_t max;
    std::vector<Step> steps;
    // The speed is the gain over the last five seconds, or since the stage's first sample if that
    // is later. Speeding up, at 6 s: 10 MB less the 1 MB of second 1, over 5 s, is 1.8 MB/s, and
    // the 90 MB left take 50 s. Stalled, at 6 s: 1 MB over 5 s is 200 KB/s; at 7 s the gain is 0,
    // so the time left disappears. The step at 8 s would repeat that line and prints nothing,
    // hence eight lines from nine steps.
    std::vector<std::string> progress;  // the progress lines printed, in order
  } cases[] = {
      {"a small list arrives in one piece", message::kDownloadingList, 1'234, {{0, 0}, {0.05, 1'234}},
       {"  files.xml  1 KB of 1 KB"}},
      {"a list not yet begun prints no line of zeros", message::kDownloadingList, 0, {{0, 0}, {2, 0}}, {}},
      {"a list sent without its length shows what arrived", message::kDownloadingList, 0,
       {{0, 500'000}, {1, 1'500'000}},
       {"  files.xml  500 KB", "  files.xml  1.5 MB  1.0 MB/s"}},
      {"a large list with its length has a time left", message::kDownloadingList, 11 * MB,
       {{0, 0}, {0.5, 1 * MB}, {1.5, 3 * MB}},
       {"  files.xml  1.0 MB of 11.0 MB", "  files.xml  3.0 MB of 11.0 MB  2.0 MB/s  4 s left"}},
      {"the speed is the average of the last five seconds", -message::kDownloading, 100 * MB, speeding_up,
       {"  0%  0 B of 100.0 MB", "  1%  1.0 MB of 100.0 MB  1.0 MB/s  1 min 39 s left",
        "  2%  2.0 MB of 100.0 MB  1.0 MB/s  1 min 38 s left", "  3%  3.0 MB of 100.0 MB  1.0 MB/s  1 min 37 s left",
        "  4%  4.0 MB of 100.0 MB  1.0 MB/s  1 min 36 s left", "  7%  7.0 MB of 100.0 MB  1.4 MB/s  1 min 06 s left",
        "  10%  10.0 MB of 100.0 MB  1.8 MB/s  50 s left", "  13%  13.0 MB of 100.0 MB  2.2 MB/s  40 s left",
        "  16%  16.0 MB of 100.0 MB  2.6 MB/s  32 s left"}},
      {"a stalled transfer shows its speed falling and no time left", -message::kDownloading, 10 * MB, stalled,
       {"  0%  0 B of 10.0 MB", "  10%  1.0 MB of 10.0 MB  1.0 MB/s  9 s left",
        "  20%  2.0 MB of 10.0 MB  1.0 MB/s  8 s left", "  20%  2.0 MB of 10.0 MB  667 KB/s  12 s left",
        "  20%  2.0 MB of 10.0 MB  500 KB/s  16 s left", "  20%  2.0 MB of 10.0 MB  400 KB/s  20 s left",
        "  20%  2.0 MB of 10.0 MB  200 KB/s  40 s left", "  20%  2.0 MB of 10.0 MB  0 B/s"}},
      {"hours left on a slow line", -message::kDownloading, 4'000 * MB, {{0, 0}, {10, 5 * MB}},
       {"  0%  0 B of 4.00 GB", "  0%  5.0 MB of 4.00 GB  500 KB/s  2 h 13 min left"}},
      {"more than planned: no share and no time", -message::kDownloading, 1 * MB, {{0, 0}, {1, 2 * MB}},
       {"  0%  0 B of 1.0 MB", "  2.0 MB  2.0 MB/s"}},
      {"checking counts files", message::kChecking, 1000, {{0, 0}, {1, 400}},
       {"  checked 0% (0 of 1000 files)", "  checked 40% (400 of 1000 files)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Console console;
    console.Stage(c.index, "Status", c.max);
    for (const Step& step : c.steps) console.At(step.seconds, step.position);
    // The caption comes first and only once, however many updates follow; a row without progress
    // lines expects the caption alone.
    std::vector<std::string> expected = {"Status"};
    expected.insert(expected.end(), c.progress.begin(), c.progress.end());
    EXPECT_EQ(console.Lines(), expected);
  }
}

TEST(ConsoleReport, ANewStageStartsItsSpeedAfresh) {
  Console console;
  console.Stage(message::kDownloadingList, "Downloading updates list", 2 * MB);
  console.At(0, 0);
  console.At(1, 2 * MB);
  console.Stage(-message::kDownloading, "Downloading a.pak", 10 * MB);
  // The first sample of the new stage is 1 MB at 2 s. One second later it is 2 MB, so 1 MB/s with
  // 8 MB to go gives 8 s.
  console.At(2, 1 * MB);
  console.At(3, 2 * MB);
  const auto lines = console.Lines();
  // Stops here on an empty result, since back() on an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  // 1 MB/s over the download's own second, not the list's 2 MB/s mixed in.
  EXPECT_EQ(lines.back(), "  20%  2.0 MB of 10.0 MB  1.0 MB/s  8 s left");
}

// In a log (a pipe, a file) a line held back by the once-a-second rule would leave
// a stage looking unfinished: each stage ends with its last state, the list with
// its full size. A fetched file's path is printed with the system's separator.
TEST(ConsoleReport, ALogShowsWhereEachStageEnded) {
  {
    SCOPED_TRACE("the list's text is cleared after its last bytes");
    Console console;
    console.Stage(message::kDownloadingList, "Downloading updates list", 66'000);
    console.At(0, 16'000);
    console.At(0.1, 66'000);
    // The full size came only 0.1 s after the first line and was held back. It must still be
    // printed before the next caption, and the cleared text must not add an empty line.
    console.Caption(0.2, "");
    console.Stage(message::kChecking, "Checking files", 3);
    console.At(0.3, 0);
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"Downloading updates list", "  files.xml  16 KB of 66 KB",
                                                         "  files.xml  66 KB of 66 KB", "Checking files",
                                                         "  checked 0% (0 of 3 files)"}));
  }
  {
    SCOPED_TRACE("the check begins before the last bytes were seen");
    Console console;
    console.Stage(message::kDownloadingList, "Downloading updates list", 66'000);
    console.At(0, 16'000);
    // The report last saw 16,000 of 66,000 bytes. Going on to the check implies that the list
    // arrived whole, so its closing line shows the full size.
    console.Stage(message::kChecking, "Checking files", 3);
    console.At(0.1, 0);
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"Downloading updates list", "  files.xml  16 KB of 66 KB",
                                                         "  files.xml  66 KB of 66 KB", "Checking files",
                                                         "  checked 0% (0 of 3 files)"}));
  }
  {
    SCOPED_TRACE("a list that failed keeps its last line");
    Console console;
    console.Stage(message::kDownloadingList, "Downloading updates list", 66'000);
    console.At(0, 16'000);
    // A failure implies no such thing: the list's last line stays at 16 KB, and no full size may
    // be claimed.
    console.Stage(message::kCouldNotUpdate, "Could not update", 0);
    console.At(0.1, 0);
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"Downloading updates list", "  files.xml  16 KB of 66 KB",
                                                         "Could not update"}));
  }
  {
    SCOPED_TRACE("a download's last second");
    Console console;
    console.Stage(-message::kDownloading, "Downloading data\\maps\\a.pak", 10 * MB);
    console.At(0, 0);
    // Half a second after the first line, so held back until the stage changes, then printed
    // without a speed.
    console.At(0.5, 10 * MB);
    console.Stage(message::kDownloaded, "Downloaded", 0);
    console.At(0.6, 0);
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"Downloading data/maps/a.pak", "  0%  0 B of 10.0 MB",
                                                         "  100%  10.0 MB of 10.0 MB", "Downloaded"}));
  }
}

TEST(ConsoleReport, AMessageKeepsItsLinesAndNothingElseThatMovesTheCursor) {
  const std::pair<const char*, const char*> cases[] = {
      {"FILE IN USE!\n\nYour game is running", "FILE IN USE!\n  \n  Your game is running"},
      {"data\\a.dat\r\nPath is case-sensitive", "data\\a.dat\n  Path is case-sensitive"},
      {"one\rtwo\n", "one\n  two\n  "},
      {"\x1B[2J\tbell\x07 \xC2\x9B", "?[2J?bell? ?"},
      {"plain", "plain"},
  };
  // Each kind of line break, "\r\n" counting as one, becomes "\n" and two spaces of indent. Other
  // control characters, the tab included, become "?", and so does the two-byte UTF-8 form of
  // U+009B, which some terminals take as the start of a control sequence.
  for (const auto& [text, shown] : cases) EXPECT_EQ(TerminalSafeMessage(text), shown) << text;
}

TEST(ConsoleReport, AmountsAndTimesInWords) {
  const std::pair<std::int64_t, const char*> amounts[] = {
      {0, "0 B"},           {999, "999 B"},         {1'000, "1 KB"},          {999'499, "999 KB"},
      {999'999, "999 KB"},  {1'000'000, "1.0 MB"},  {999'999'999, "999.9 MB"}, {1'000'000'000, "1.00 GB"},
      {12'345'678'901, "12.35 GB"},
  };
  // KB and MB are cut, not rounded, so 999,999 never reads as 1000 KB; GB are rounded to two
  // places, 12.345 giving 12.35.
  for (const auto& [bytes, text] : amounts) EXPECT_EQ(FormatAmount(bytes), text) << bytes;
  const std::pair<double, const char*> times[] = {
      {0, "0 s"},          {0.2, "0 s"},          {59, "59 s"},         {59.5, "1 min 00 s"},
      {61, "1 min 01 s"},  {3599, "59 min 59 s"}, {3600, "1 h 00 min"}, {7'979, "2 h 12 min"},
      {-3, "0 s"},
  };
  // Seconds are rounded before they are split, so 59.5 becomes 1 min 00 s and not 60 s. From an
  // hour on the minutes are cut: 7,979 s is 132.98 min, shown as 2 h 12 min. Negative times show
  // as 0 s.
  for (const auto& [seconds, text] : times) EXPECT_EQ(FormatTimeLeft(seconds), text) << seconds;
}

}  // namespace
