/*
 * Turns the run's window controls into console text. Update compares the status caption with the
 * last one seen, prints it when it changed, then builds a progress line from the controls and
 * prints that at a limited rate. The status goes first because ProgressLine stays empty until a
 * status has been recorded. Finish belongs after the last Update, to close a line still open on
 * the terminal.
 */
#include "Units/Headless/ConsoleReport.h"

#include "Platform/Controls/Label.h"
#include "Units/ALProgressBar.h"
#include "Units/DownloaderThread/FixedNumbers.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kTerminalRedraw = kSecond / 10;

}  // namespace

std::string TerminalSafe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // C1 controls are U+0080 to U+009F: 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      // One mark stands for the two-byte pair, so the second byte is skipped: C2 9B gives a single
      // "?", while C2 A9 passes unchanged.
      safe += '?';
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      safe += '?';
    } else {
      safe += static_cast<char>(byte);
    }
  }
  return safe;
}

ConsoleReport::ConsoleReport(std::FILE* out, Output output, RunControls controls)
    : out_(out), output_(output), controls_(controls) {}

std::string ConsoleReport::ProgressLine() const {
  // Before the run has said what it does, the controls hold the window's defaults.
  if (lastStatus_.empty()) return {};
  const std::int64_t index = controls_.status->Tag();
  if (index == message::kChecking) {
    const TALProgressBar& bar = *controls_.totalBar;
    if (bar.Max() <= 0) return {};
    // A position past the maximum is held at it, so the share stays at or below 100; the division
    // rounds down, and 199 of 200 reads 99%.
    const std::int64_t done = std::min(bar.Position(), bar.Max());
    return "  checked " + std::to_string(100 * done / bar.Max()) + "% (" + std::to_string(done) + " of " +
           std::to_string(bar.Max()) + " files)";
  }
  if (index == -message::kDownloading || index == message::kDownloadingList) {
    std::string line;
    for (const platform::TLabel* label : {controls_.percent, controls_.size, controls_.speed}) {
      if (!label->Visible() || label->Caption().empty()) continue;
      line += "  " + label->Caption();
    }
    return TerminalSafe(line);
  }
  return {};
}

void ConsoleReport::PrintStatus(const std::string& text) {
  if (progressDrawn_) std::fputs("\r\033[K", out_);
  progressDrawn_ = false;
  std::fprintf(out_, "%s\n", TerminalSafe(text).c_str());
  // Forgetting the last line lets the same figures be printed again below the new status.
  lastProgress_.clear();
}

void ConsoleReport::PrintProgress(const std::string& line, std::int64_t now_ns) {
  if (line.empty() || line == lastProgress_) return;
  const std::int64_t interval = output_ == Output::Terminal ? kTerminalRedraw : kSecond;
  // A line held back here is not remembered, so a later call can still print it or its successor.
  if (anyProgressPrinted_ && now_ns - lastProgressAt_ < interval) return;
  lastProgress_ = line;
  lastProgressAt_ = now_ns;
  anyProgressPrinted_ = true;
  if (output_ == Output::Terminal) {
    std::fprintf(out_, "\r\033[K%s", line.c_str());
    progressDrawn_ = true;
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
  }
}

void ConsoleReport::Update(std::int64_t now_ns) {
  const std::string& status = controls_.status->Caption();
  if (status != lastStatus_) {
    lastStatus_ = status;
    if (!status.empty()) PrintStatus(status);
  }
  PrintProgress(ProgressLine(), now_ns);
  std::fflush(out_);
}

void ConsoleReport::Finish() {
  if (progressDrawn_) std::fputs("\n", out_);
  progressDrawn_ = false;
  std::fflush(out_);
}
