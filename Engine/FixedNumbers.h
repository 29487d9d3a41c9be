#pragma once
// The fixed numbers that the run's reports show: the message-table entries it reads
// and the line numbers its assertion reports name. Shipped launchers and their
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

// Unit and line numbers that assertion reports of the update engine name.
inline constexpr const char* kDownloaderUnit = "Units\\DownloaderThread";
namespace assertion_line {
inline constexpr int kCurlGlobalInit = 376;          // curl_global_init in the run's constructor
inline constexpr int kFirstDigestStart = 246;        // digest of the first file of a stage
inline constexpr int kDigestAfterData = 269;         // digest update after BZ_OK
inline constexpr int kDigestAtStreamEnd = 274;       // digest update after BZ_STREAM_END
inline constexpr int kDigestFinish = 275;            // digest finish
inline constexpr int kNextDigestStart = 299;         // digest of a later file
}  // namespace assertion_line
