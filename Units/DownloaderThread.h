#pragma once
// One update run: fetch files.xml, read it, replace the launcher when the list
// names a newer one, check the local files, download what is missing or changed,
// record the stored time, and tell the window that the run has ended.
//
// Threads: the constructor and destructor run on the main thread; Execute and
// every stage method below run on the run's own thread (libcurl calls the
// callbacks on that thread too). The run never touches a control itself: it fills
// its UI update record and applies it with a synchronous call to the main thread
// (ApplyUiUpdate, ApplyButtons). The main thread must keep serving its queue while
// a run works; TThread::WaitFor does so.

#include <curl/curl.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Controls/Label.h"
#include "Platform/Files.h"
#include "Platform/Taskbar.h"
#include "Platform/Thread.h"
#include "Units/ALProgressBar.h"
#include "Units/DownloaderThread/StreamDecoder.h"
#include "Units/ImgBtn.h"
#include "Units/MessageTable.h"
#include "Units/file_utils.h"

// What the window hands to a run. The controls and the message table belong to the
// window and outlive the run; every pointer must be set.
struct DownloadSettings {
  std::string serverAddress;  // must end with "/"
  std::string gameExe;        // relative to the launcher's folder
  bool reservedFlag = false;  // carried; no behaviour depends on it
  bool fullCheck = false;     // verify every existing file by its digest
  platform::TLabel* statusLabel = nullptr;
  platform::TLabel* percentLabel = nullptr;
  platform::TLabel* sizeLabel = nullptr;
  platform::TLabel* speedLabel = nullptr;
  TALProgressBar* fileBar = nullptr;
  TALProgressBar* totalBar = nullptr;
  TImgBtn* startButton = nullptr;
  TImgBtn* fullCheckButton = nullptr;
  const MessageTable* messages = nullptr;
  bool skipPeerVerify = false;  // TLS peer verification off (the window passes false)
  bool skipHostVerify = false;  // TLS host-name verification off (the window passes false)

  DownloadSettings() = default;
  DownloadSettings(std::string serverAddress, std::string gameExe, bool reservedFlag, bool fullCheck,
                   platform::TLabel* statusLabel, platform::TLabel* percentLabel, platform::TLabel* sizeLabel,
                   platform::TLabel* speedLabel, TALProgressBar* fileBar, TALProgressBar* totalBar,
                   TImgBtn* startButton, TImgBtn* fullCheckButton, const MessageTable* messages,
                   bool skipPeerVerify = false, bool skipHostVerify = false);
};

// The run's pending values for the window. Each setter stores its value, marks it
// dirty and returns the record for chaining; ApplyUiUpdate shows what is dirty.
// Written only by the run's thread; read by the main thread only inside
// ApplyUiUpdate while the run waits.
class UiUpdate {
 public:
  UiUpdate& SetFilePosition(std::int64_t value);
  UiUpdate& SetFileMax(std::int64_t value);
  UiUpdate& SetTotalPosition(std::int64_t value);
  UiUpdate& SetTotalMax(std::int64_t value);
  UiUpdate& SetStatusText(std::string text);
  UiUpdate& SetSizeText(std::string text);
  UiUpdate& SetPercentText(std::string text);
  UiUpdate& SetSpeedText(std::string text);

  std::int64_t filePosition = 0;
  std::int64_t fileMax = 0;
  std::int64_t totalPosition = 0;
  std::int64_t totalMax = 0;
  std::string statusText;
  std::string sizeText;
  std::string speedText;
  std::string percentText;
  // Dirty flags, in the order: file position, total position, file max, total max,
  // status, size, percentage, speed.
  bool filePositionDirty = false;
  bool totalPositionDirty = false;
  bool fileMaxDirty = false;
  bool totalMaxDirty = false;
  bool statusTextDirty = false;
  bool sizeTextDirty = false;
  bool percentTextDirty = false;
  bool speedTextDirty = false;
};

// Texts of the progress display (KB, MB, GB are 1e3, 1e6, 1e9 bytes). Pure
// functions; any thread; they do not throw.
// "999 B/s", "1 KB/s", "1000 KB/s", "1.0 MB/s".
std::string FormatSpeedText(double bytes_per_second);
// "1 MB / 3.0 GB": each side in MB up to 1,000,000,000 bytes, in GB above.
std::string FormatSizeText(std::int64_t received, std::int64_t planned);
// "%u%%" of 100 * received / planned (64-bit, truncated). `planned` must be > 0.
std::string FormatPercentText(std::int64_t received, std::int64_t planned);
// Size text of the list transfer: "%.1lf MB / %.1f MB" of received and the total
// bar's maximum.
std::string FormatListSizeText(std::int64_t received, std::int64_t total_max);
// The value of a header line that contains "Content-Length:" (exact case,
// anywhere): the signed decimal after the line's first ":", leading spaces
// skipped. Empty for every other line and for a value without digits.
std::optional<std::int64_t> ParseContentLengthLine(std::string_view line);

// libcurl callbacks (run's thread; `run` is the TDownloaderThread). None lets an
// exception escape into libcurl: one that a step throws is kept in the run, the
// callback returns 0 to abort the transfer, and TDownloaderThread::Perform rethrows
// it once the transfer has returned.
// File list: shows Content-Length on both bars.
std::size_t ListHeaderCallback(char* line, std::size_t size, std::size_t count, void* run);
// File list: appends to listStream and shows size and average speed.
std::size_t ListWriteCallback(char* data, std::size_t size, std::size_t count, void* run);
// Every file download: bzip2 -> MD5 -> file, one stream per entry, in one pass.
// Before the first transfer of a stage the caller sets currentEntry to the first
// entry of a list that ends with the end marker, receivedCount to 0, plannedTotal
// and the speed clock's start.
std::size_t DownloadWriteCallback(char* data, std::size_t size, std::size_t count, void* run);

// Reads files.xml from `list` into `entries` and `launcher_entry`. True when both
// hold the list; false after a box has said why the list was refused. Throws
// platform::Exception for an invalid hash or timestamp. Run's thread.
bool ParseFileList(const std::vector<std::uint8_t>& list, FileSet& entries, File& launcher_entry);

// Moves entries whose listed size exceeds kLargeFileLimit to the front, keeping
// their order; the others are reordered by the swaps and the end marker stays
// last. An empty list is left alone. Run's thread; does not throw.
void OrderLargeFilesFirst(std::vector<File>& list);

// The timestamp of the newest entry of a download list: the first entry, in list
// order, whose timestamp is not less than any other's (the end marker takes part
// with 0). Empty for an empty list. Any thread; does not throw.
std::optional<double> NewestTimestamp(const std::vector<File>& list);

inline constexpr std::uint64_t kLargeFileLimit = 9'437'184;   // 9 MiB: fetched alone above this
inline constexpr std::uint32_t kBatchLimit = 18'874'368;      // 18 MiB: a batch is sent once above this
inline constexpr std::size_t kTransferBufferSize = 65'536;    // decompressed bytes per step
inline constexpr const char* kDownloaderUnit = "Units\\DownloaderThread";

// Releases a libcurl easy handle.
struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyCleanup>;

// What the run does after its steps: the end steps and notification, or nothing
// because a new launcher takes over.
enum class RunEnding { EndSteps, ReplacedBySelfUpdate };

class TDownloaderThread : public platform::TThread {
 public:
  // Creates the run suspended (start it with Start). Shows "Address is not ending
  // with "/"! (Did you use Packsmith?)" (caption "Error") and ends the process
  // (start-up failure) when the server address is empty or lacks its final "/".
  // Asserts that curl_global_init succeeds. Main thread.
  TDownloaderThread(double* storedTime, platform::ITaskbarProgress* const* taskbar,
                    const DownloadSettings& settings);
  // Waits for the thread to end (serving the main-thread queue meanwhile), releases
  // what a run cut short left behind (transfer handle, output file, decompressor)
  // and pairs the constructor's curl_global_init. Main thread.
  ~TDownloaderThread() override;

  // ---- Stages, run's thread. Public so that tests can drive one stage alone. ----

  // Replaces the launcher when `launcher_entry` differs from the running one.
  // 1: script started (Execute returns at once); 0: current; -1: failed and shown.
  // Throws platform::Exception.
  int SelfUpdate(File launcher_entry);
  // Keeps only the entries to fetch (plus an end marker when any remain) and sets
  // the planned total. comparison_mode 0 hashes every existing file, 1 trusts
  // timestamps up to stored_time for non-critical entries.
  void CheckLocalFiles(std::vector<File>& list, int comparison_mode, double stored_time);
  // Fetches every entry of `list` (large ones alone, the rest in batches). True on
  // success; false after the failure has been shown. Throws platform::Exception.
  bool DownloadFiles(std::vector<File>& list);
  // Writes `timestamp` into data.dat beside the game (exactly 8 bytes, little
  // endian) and then into the stored time. Throws platform::Exception naming the
  // file when it cannot be written; the stored time then keeps its value.
  void RecordStoredTime(double timestamp);
  // After a successful download stage: records `newest` when there is one and it is
  // greater than the stored time; an equal or smaller value writes nothing.
  void RecordIfNewer(std::optional<double> newest);

  // Performs a transfer on `handle` and returns its result; an exception that a
  // callback kept is rethrown here. Run's thread.
  CURLcode Perform(CURL* handle);

  // Progress steps of the streaming transfer (called by DownloadWriteCallback).
  void ReportFileStart(const File& entry, bool first);
  void ReportChunkProgress(std::int64_t chunk_length, std::uint64_t entry_consumed);

  // Shows the pending control changes and the dirty values of the UI update record
  // and clears their flags. Main thread (the run calls it through Apply).
  void ApplyUiUpdate();
  // Sets StartBtn's and FullCheckBtn's enabled state to the buttons flag. Main thread.
  void ApplyButtons();
  // Run's thread: Synchronize(ApplyUiUpdate) / Synchronize(ApplyButtons).
  void Apply();
  void ApplyButtonsSynchronously();
  // Status changes recorded for the next apply (they take effect before its texts).
  void SetStatusIndex(std::int64_t index);
  void SetTransferLabelsVisible(bool visible);  // sizeLabel and speedLabel
  void SetSpeedLabelVisible(bool visible);
  // Entry `index` of the message table; throws platform::Exception when the table
  // has no such entry. Any thread.
  std::string GetMessageText(std::size_t index) const;
  // Sets the status index to `index` and the status text to message `index`.
  void SetStatusMessage(std::int64_t index);

  // ---- State shared by the stages (run's thread only). ----
  DownloadSettings settings;
  platform::ITaskbarProgress* const* taskbar;  // address of the window's member; *taskbar may be null
  double* storedTime;                          // the launcher configuration's stored time
  std::int64_t sampleStart = 0;
  std::int64_t latestReading = 0;
  std::int64_t counterFrequency = 0;
  bool buttonsEnabled = false;
  File* currentEntry = nullptr;      // entry whose data arrives next, inside the stage's list
  int lastBzResult = 0;              // result of the last BZ2_bzDecompress
  bool digestMismatch = false;       // a completed file's MD5 differed from its hash
  platform::FileHandle outputFile;   // file being written, or invalid
  StreamDecoder decoder;             // decompressor and digest of the file being written
  CurlEasyHandle transferHandle;     // the run's handle: list, self-update and batches
  std::string requestUrl;
  std::vector<std::uint8_t> listStream;  // body of files.xml
  std::int64_t receivedCount = 0;
  std::int64_t plannedTotal = 0;
  std::int64_t receivedAtSampleStart = 0;
  UiUpdate ui;
  // An exception a callback caught, rethrown by Perform.
  std::exception_ptr callbackException;

  // Pending control changes that are not in the record (status index, visibility),
  // applied before the record's values.
  struct PendingControlChanges {
    bool statusIndexDirty = false;
    std::int64_t statusIndex = 0;
    bool sizeLabelVisibilityDirty = false;
    bool sizeLabelVisible = false;
    bool speedLabelVisibilityDirty = false;
    bool speedLabelVisible = false;
  } pendingControls;

 protected:
  void Execute() override;

 private:
  // Steps 1 to 21 of a run; throws what a stage throws.
  RunEnding RunSteps();
  // Shows the "Unable to download..." box, status message 3, and applies.
  void ReportTransferFailure();
  void EndSteps();
};

// The last reply that was not bzip2 data, as text; empty until there was one. Lives
// as long as the process; only the working run uses it.
std::string& LastServerText();

// A received chunk as text for a box or the last server text: bytes that are not
// UTF-8 become U+FFFD. Any thread.
std::string ChunkAsText(const char* data, std::size_t size);
