#pragma once
// The fixed numbers that the run's reports show: the message-table entries it reads
// (its assertion reports are in AssertionSites.h). Shipped launchers and their
// support texts refer to these, so they never change.

#include <cstdint>

// Entries of the message table the engine reads (the window's language decides the
// text). A status index n shows message n; -n shows message n and a file path.
namespace message {
inline constexpr std::int64_t kChecking = 1;           // "Checking files, please wait..."
inline constexpr std::int64_t kCouldNotUpdate = 3;     // a transfer failed
inline constexpr std::int64_t kDownloading = 4;        // "Downloading " + path (status index -4)
inline constexpr std::int64_t kDownloaded = 6;         // up to date after fetching files
inline constexpr std::int64_t kUpToDate = 7;           // up to date, nothing fetched
inline constexpr std::int64_t kDownloadingList = 8;    // the list request
inline constexpr std::int64_t kFileInUse = 13;         // the first file of a stage cannot be created
inline constexpr std::int64_t kCaseSensitive = 14;     // second line of the batch failure box
}  // namespace message
