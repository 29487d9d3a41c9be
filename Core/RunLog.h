#pragma once
// What a run of the launcher writes into its run log (Framework/RunLog.h): the
// launcher's version and options, the update run's stages with sizes and timings,
// each fetched file and the end. Message boxes and the process's end are logged by
// the platform layer itself, so every failure shown to the player is there too.
//
// Each function is one line at one point of the program; none throws, and none
// does anything while no run log is open (a log that cannot be written never stops
// a run). Only one update run works at a time, so the run's clock is process-wide.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

struct DownloadSettings;
struct File;

namespace run_log {

// At most this many fetched files of one run are logged one by one; the download
// stage's summary line counts them all.
inline constexpr int kFilesListedPerRun = 2000;

// The name the run log's folder is given: the product name of the launcher's
// branding, so that each game keeps its own log.
std::string GameName();

// Opens the run log in the user's state folder and writes the launcher's first
// line: version, `mode` ("window" or "headless"), its folder and its options.
// Main thread, at start-up.
void LauncherStarted(std::string_view mode);
// The launcher returns `status` from main. Main thread.
void LauncherEnded(int status);
// The player started the game at `path`: "game started: <path>", or, when
// `failure` is not empty, "game not started: <path>: <failure>". Main thread.
void GameStarted(std::string_view path, std::string_view failure);
// The window's news page from `address`: "news page shown: <address>", or, when
// `failure` is not empty, "news page not shown: <address>: <failure>". Any thread.
void NewsPage(std::string_view address, std::string_view failure);

// The run's first step: what it checks and where from. Run's thread.
void RunStarted(const DownloadSettings& settings);
// The list transfer ended with `result`, `bytes` received. Run's thread.
void ListFetched(CURLcode result, std::size_t bytes);
// The check left `to_fetch` (entries, then the end marker when not empty), whose
// listed sizes add up to `planned_total`. Run's thread.
void FilesChecked(const std::vector<File>& to_fetch, std::int64_t planned_total);
// `entry`'s file was written whole (its digest was compared). Run's thread.
void FileFetched(const File& entry);
// The download stage ended after `received` bytes. Run's thread.
void DownloadStageEnded(bool succeeded, std::int64_t received);
// The run's last step before it tells the window: the status line it ends on,
// read on the main thread, and the run's time. Run's thread.
void RunEnded(const DownloadSettings& settings);

}  // namespace run_log
