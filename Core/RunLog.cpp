/*
 * Turns the events of a launcher session into run log lines. LauncherStarted must come first,
 * since it opens the log. RunStarted then resets the shared clock and file counter, and the list,
 * check and download functions each close one stage through StageTime. RunEnded reports the time
 * of the whole run.
 */
#include "Core/RunLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "Framework/Application.h"
#include "Platform/Clock.h"
#include "Framework/Controls/Label.h"
#include "Platform/Files.h"
#include "Framework/MessageBox.h"
#include "Framework/RunLog.h"
#include "Framework/Thread.h"
#include "Core/Branding.h"
#include "Engine/Download/DownloadSettings.h"
#include "Engine/Decode/DecoderThreads.h"
#include "Core/Version.h"
#include "Core/FileUtils.h"

namespace run_log {
namespace {

// The run's clock: when it started and when its last stage ended.
std::atomic<std::int64_t> g_runStart{0};
std::atomic<std::int64_t> g_stageStart{0};
// Counts every FileFetched call of the run, including those past the listing limit.
std::atomic<int> g_filesListed{0};

double SecondsSince(std::int64_t start) {
  return static_cast<double>(platform::ReadPerformanceCounter() - start) /
         static_cast<double>(platform::PerformanceFrequency());
}

// Seconds since the previous stage ended (or the run began); the next stage
// starts now.
std::string StageTime() {
  const std::int64_t now = platform::ReadPerformanceCounter();
  // The exchange reads the old mark and sets the new one in one step. Each call thus ends a stage,
  // and a second call for the same stage would report almost nothing.
  const double seconds = static_cast<double>(now - g_stageStart.exchange(now)) /
                         static_cast<double>(platform::PerformanceFrequency());
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// "12,345,678 bytes".
std::string Bytes(std::uint64_t count) {
  std::string digits = std::to_string(count);
  // Works from the right so that earlier positions stay valid: "12345678" gets a comma at 5, then
  // at 2. Stopping at 0 keeps "123" from starting with one.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), 1, ',');
  return digits + (count == 1 ? " byte" : " bytes");
}

}  // namespace

std::string GameName() { return LauncherBranding().product; }

void LauncherStarted(std::string_view mode) {
  // Opened before the first LogLine, which would otherwise be lost.
  platform::OpenRunLog(platform::RunLogPath(GameName()));
  std::string options;
  // Each argument brings its own leading space, so the "options:" label below ends without one.
  for (const std::string& argument : platform::ProgramArguments()) options += " " + argument;
  platform::LogLine("---- launcher " + std::string(kLauncherVersion) + " started (" + std::string(mode) + ") in " +
                    platform::ExecutableFolder() + (options.empty() ? "" : ", options:" + options));
}

void LauncherEnded(int status) { platform::LogLine("launcher ended, exit status " + std::to_string(status)); }

void GameStarted(std::string_view path, std::string_view failure) {
  if (failure.empty()) {
    platform::LogLine("game started: " + std::string(path));
  } else {
    platform::LogLine("game not started: " + std::string(path) + ": " + std::string(failure));
  }
}

void NewsPage(std::string_view address, std::string_view failure) {
  if (failure.empty()) {
    platform::LogLine("news page shown: " + std::string(address));
  } else {
    platform::LogLine("news page not shown: " + std::string(address) + ": " + std::string(failure));
  }
}

void RunStarted(const DownloadSettings& settings) {
  const std::int64_t now = platform::ReadPerformanceCounter();
  // Both marks take the same reading, so the first stage begins exactly with the run.
  g_runStart = now;
  g_stageStart = now;
  g_filesListed = 0;
  // Logs the resolved number of decoder threads, not the raw setting.
  platform::LogLine(std::string("update run: ") + (settings.fullCheck ? "full check" : "normal check") +
                    ", server " + settings.serverAddress + ", " +
                    std::to_string(ResolveDecoderThreads(settings.decoderThreads)) + " decoder thread(s)");
}

void ListFetched(CURLcode result, std::size_t bytes) {
  if (result == CURLE_OK) {
    // StageTime is called in both branches, so a failed transfer closes its stage as well.
    platform::LogLine("list files.xml: " + Bytes(bytes) + " in " + StageTime());
  } else {
    platform::LogLine("list files.xml failed after " + StageTime() + ": " + curl_easy_strerror(result) + " (curl " +
                      std::to_string(static_cast<int>(result)) + ")");
  }
}

void FilesChecked(const std::vector<File>& to_fetch, std::int64_t planned_total) {
  // The list ends with the end marker when it holds anything.
  const std::size_t count = to_fetch.empty() ? 0 : to_fetch.size() - 1;
  // A negative total is raised to 0 first; cast to unsigned, -1 would read as about 18 quintillion
  // bytes.
  platform::LogLine("check: " + std::to_string(count) + " file(s) to fetch, " +
                    Bytes(static_cast<std::uint64_t>(std::max<std::int64_t>(planned_total, 0))) + " in " +
                    StageTime());
}

void FileFetched(const File& entry) {
  // `listed` is the count before this file: 0 to 1999 get their own line, 2000 writes the notice
  // once, and later files only raise the counter.
  const int listed = g_filesListed++;
  if (listed < kFilesListedPerRun) {
    platform::LogLine("fetched " + entry.path + ": " + Bytes(entry.size) + " compressed");
  } else if (listed == kFilesListedPerRun) {
    platform::LogLine("further fetched files are counted, not listed");
  }
}

void DownloadStageEnded(bool succeeded, std::int64_t received) {
  const std::string time = StageTime();
  // The count is the full one, so it may exceed the number of "fetched" lines above it.
  platform::LogLine(std::string(succeeded ? "download: " : "download failed: ") + std::to_string(g_filesListed.load()) +
                    " file(s) written, " + Bytes(static_cast<std::uint64_t>(std::max<std::int64_t>(received, 0))) +
                    " received in " + time);
}

void RunEnded(const DownloadSettings& settings) {
  // Without an open log nothing would be written, so the call into the main thread is skipped.
  if (!platform::RunLogOpen()) return;
  std::string status;
  // The status line belongs to the main thread.
  platform::TThread::Synchronize([&] { status = settings.statusLabel->Caption(); });
  char seconds[32];
  // Measures from the run's start and leaves the stage mark alone, so time between stages is
  // included.
  std::snprintf(seconds, sizeof seconds, "%.2f s", SecondsSince(g_runStart));
  platform::LogLine("update run ended after " + std::string(seconds) + ", status line: \"" + status + "\"");
}

}  // namespace run_log
