#include "Headless/ConsoleReport.h"

#include <algorithm>
#include <cmath>

#include "Framework/Controls/Label.h"
#include "Platform/Files.h"
#include "Skin/ALProgressBar.h"
#include "Engine/FixedNumbers.h"
#include "Engine/ProgressTexts.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kTerminalRedraw = kSecond / 10;
// The speed is the average over this much of the latest transfer...
constexpr std::int64_t kSpeedWindow = 5 * kSecond;
// ...and is shown once this much has been measured.
constexpr std::int64_t kShortestSpeedSample = kSecond;

}  // namespace

std::string TerminalSafe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // C1 controls are U+0080 to U+009F: 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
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

std::string TerminalSafeMessage(std::string_view text) {
  std::string safe;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of("\r\n", start);
    safe += TerminalSafe(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return safe;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    safe += "\n  ";
  }
}

std::string FormatAmount(std::int64_t bytes) {
  char text[32];
  const double value = static_cast<double>(bytes);
  if (bytes < 1'000) {
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
  } else if (bytes < 1'000'000) {
    std::snprintf(text, sizeof text, "%.0f KB", std::min(value * 1e-3, 999.0));
  } else if (bytes < 1'000'000'000) {
    std::snprintf(text, sizeof text, "%.1f MB", std::min(value * 1e-6, 999.9));
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", value * 1e-9);
  }
  return text;
}

std::string FormatTimeLeft(double seconds) {
  const long long whole = std::llround(std::max(seconds, 0.0));
  char text[48];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%lld s", whole);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole % 3600 / 60);
  }
  return text;
}

ConsoleReport::ConsoleReport(std::FILE* out, Output output, RunControls controls)
    : out_(out), output_(output), controls_(controls) {}

void ConsoleReport::TakeSample(std::int64_t now_ns) {
  const std::int64_t index = controls_.status->Tag();
  const std::int64_t received = controls_.totalBar->Position();
  // Another stage, or a count that started again: the old samples say nothing.
  if (index != sampledIndex_ || (!samples_.empty() && received < samples_.back().received)) samples_.clear();
  sampledIndex_ = index;
  samples_.push_back({now_ns, received});
  // Keep one sample at or beyond the window's start, so the window is full.
  while (samples_.size() > 2 && now_ns - samples_[1].at_ns >= kSpeedWindow) samples_.pop_front();
}

std::string ConsoleReport::TransferLine(const std::string& lead) {
  const TALProgressBar& bar = *controls_.totalBar;
  const std::int64_t received = bar.Position();
  // A maximum below what arrived is no length (a list sent without one).
  const bool length_known = bar.Max() > 0 && bar.Max() >= received;
  std::string line = lead + "  " + FormatAmount(received);
  if (length_known) line += " of " + FormatAmount(bar.Max());
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  const std::int64_t span = last.at_ns - first.at_ns;
  if (span >= kShortestSpeedSample) {
    const double speed = static_cast<double>(last.received - first.received) * kSecond / static_cast<double>(span);
    line += "  " + FormatSpeedText(speed);
    if (length_known && speed > 0) line += "  " + FormatTimeLeft(static_cast<double>(bar.Max() - received) / speed) + " left";
  }
  return line;
}

std::string ConsoleReport::ProgressLine() {
  // Before the run has said what it does, the controls hold the window's defaults.
  if (lastStatus_.empty()) return {};
  const std::int64_t index = controls_.status->Tag();
  const TALProgressBar& bar = *controls_.totalBar;
  if (index == message::kChecking) {
    if (bar.Max() <= 0) return {};
    const std::int64_t done = std::min(bar.Position(), bar.Max());
    return "  checked " + std::to_string(100 * done / bar.Max()) + "% (" + std::to_string(done) + " of " +
           std::to_string(bar.Max()) + " files)";
  }
  if (index == message::kDownloadingList) {
    // Nothing arrived yet: no line of zeros.
    if (bar.Position() <= 0) return {};
    return TransferLine("  files.xml");
  }
  if (index == -message::kDownloading) {
    std::string lead;
    if (bar.Max() > 0 && bar.Max() >= bar.Position()) lead = "  " + std::to_string(100 * bar.Position() / bar.Max()) + "%";
    return TransferLine(lead);
  }
  return {};
}

void ConsoleReport::PrintStatus(const std::string& text) {
  if (progressDrawn_) std::fputs("\r\033[K", out_);
  progressDrawn_ = false;
  std::string shown = TerminalSafe(text);
  // A file being fetched is named by its listed path, whose folders are separated
  // by "\\": shown as the system writes paths.
  if (controls_.status->Tag() == -message::kDownloading) shown = platform::NativePath(shown);
  std::fprintf(out_, "%s\n", shown.c_str());
  lastProgress_.clear();
}

void ConsoleReport::PrintProgress(const std::string& line, std::int64_t now_ns) {
  if (line.empty() || line == lastProgress_) return;
  const std::int64_t interval = output_ == Output::Terminal ? kTerminalRedraw : kSecond;
  if (anyProgressPrinted_ && now_ns - lastProgressAt_ < interval) {
    // Held back for now; a stage that ends before the next line is due ends with it.
    pendingProgress_ = line;
    return;
  }
  lastProgress_ = line;
  lastProgressAt_ = now_ns;
  anyProgressPrinted_ = true;
  pendingProgress_.clear();
  if (output_ == Output::Terminal) {
    std::fprintf(out_, "\r\033[K%s", line.c_str());
    progressDrawn_ = true;
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
  }
}

void ConsoleReport::EndStage() {
  // On a terminal the stage's line is redrawn in place; in a log its last state
  // is the line that stays.
  if (output_ == Output::Log && !pendingProgress_.empty() && pendingProgress_ != lastProgress_) {
    std::fprintf(out_, "%s\n", pendingProgress_.c_str());
    lastProgress_ = pendingProgress_;
  }
  pendingProgress_.clear();
}

void ConsoleReport::Update(std::int64_t now_ns) {
  const std::string& status = controls_.status->Caption();
  const std::int64_t index = controls_.status->Tag();
  if (status != lastStatus_ || index != shownIndex_) {
    EndStage();
    if (shownIndex_ == message::kDownloadingList && !lastProgress_.empty()) lastListLine_ = lastProgress_;
    // The list arrived whole (its stage's text is cleared, or the check began)
    // since its last line was printed: a log ends the list's lines with its size.
    const bool list_done = shownIndex_ == message::kDownloadingList && (status.empty() || index == message::kChecking);
    if (output_ == Output::Log && list_done && listLength_ > 0 && !lastListLine_.empty()) {
      const std::string complete = "  files.xml  " + FormatAmount(listLength_) + " of " + FormatAmount(listLength_);
      if (lastListLine_.rfind(complete, 0) != 0) std::fprintf(out_, "%s\n", complete.c_str());
      lastListLine_.clear();
    }
    const bool new_text = status != lastStatus_;
    lastStatus_ = status;
    shownIndex_ = index;
    if (new_text && !status.empty()) PrintStatus(status);
  }
  if (index == message::kDownloadingList && controls_.totalBar->Max() > 0) listLength_ = controls_.totalBar->Max();
  TakeSample(now_ns);
  PrintProgress(ProgressLine(), now_ns);
  if (index == message::kDownloadingList && !lastProgress_.empty()) lastListLine_ = lastProgress_;
  std::fflush(out_);
}

void ConsoleReport::Finish() {
  EndStage();
  if (progressDrawn_) std::fputs("\n", out_);
  progressDrawn_ = false;
  std::fflush(out_);
}
