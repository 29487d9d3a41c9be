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
#include <memory>
#include <string>
#include <vector>

#include "Platform/Controls/Label.h"
#include "Platform/Files.h"
#include "Platform/Taskbar.h"
#include "Platform/Thread.h"
#include "Units/ALProgressBar.h"
#include "Units/ImgBtn.h"
#include "Units/MessageTable.h"
#include "Units/file_utils.h"

// What the window hands to a run. The controls and the message table belong to the
// window and outlive the run.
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

// Texts of the progress display. Pure functions; any thread.
std::string FormatSpeedText(double bytes_per_second);  // "%.0f B/s", "%.0f KB/s", "%.1f MB/s"
std::string FormatSizeText(std::int64_t received, std::int64_t planned);  // "1 MB / 3.0 GB"
std::string FormatPercentText(std::int64_t received, std::int64_t planned);  // "%u%%"
std::string FormatListSizeText(std::int64_t received, std::int64_t total_max);  // "%.1lf MB / %.1f MB"

// libcurl callbacks (run's thread; `run` is the TDownloaderThread).
std::size_t ListHeaderCallback(char* line, std::size_t size, std::size_t count, void* run);
std::size_t ListWriteCallback(char* data, std::size_t size, std::size_t count, void* run);
std::size_t DownloadWriteCallback(char* data, std::size_t size, std::size_t count, void* run);

// Reads files.xml from `list` into `entries` and `launcher_entry`. True when both
// hold the list; false after a box has said why the list was refused. Throws
// platform::Exception for an invalid hash or timestamp. Run's thread.
bool ParseFileList(const std::vector<std::uint8_t>& list, FileSet& entries, File& launcher_entry);

// Moves entries whose listed size exceeds kLargeFileLimit to the front, keeping
// their order; the end marker stays last. Run's thread.
void OrderLargeFilesFirst(std::vector<File>& list);

inline constexpr std::uint64_t kLargeFileLimit = 9'437'184;   // 9 MiB: fetched alone above this
inline constexpr std::uint32_t kBatchLimit = 18'874'368;      // 18 MiB: a batch is sent once above this

class TDownloaderThread : public platform::TThread {
 public:
  // Creates the run suspended (start it with Start). Shows "Address is not ending
  // with "/"! ..." and ends the process (start-up failure) when the server address
  // is empty or lacks its final "/". Main thread.
  TDownloaderThread(double* storedTime, platform::ITaskbarProgress* const* taskbar,
                    const DownloadSettings& settings);
  // Waits for the thread to end (serving the main-thread queue meanwhile). Main thread.
  ~TDownloaderThread() override;

  // ---- Stages, run's thread. Public so that tests can drive one stage alone. ----

  // Replaces the launcher when `launcher_entry` differs from the running one.
  // 1: script started (Execute returns at once); 0: current; -1: failed and shown.
  int SelfUpdate(File launcher_entry);
  // Keeps only the entries to fetch (plus an end marker when any remain) and sets
  // the planned total. comparison_mode 0 hashes every existing file, 1 trusts
  // timestamps up to stored_time for non-critical entries.
  void CheckLocalFiles(std::vector<File>& list, int comparison_mode, double stored_time);
  // Fetches every entry of `list` (large ones alone, the rest in batches). True on
  // success; false after the failure has been shown.
  bool DownloadFiles(std::vector<File>& list);
  // Writes `timestamp` into data.dat beside the game and into the stored time.
  // Throws platform::Exception when the file cannot be created.
  void RecordStoredTime(double timestamp);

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
  std::string GetMessageText(std::size_t index) const;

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
  std::string requestUrl;
  std::vector<std::uint8_t> listStream;  // body of files.xml
  std::int64_t receivedCount = 0;
  std::int64_t plannedTotal = 0;
  std::int64_t receivedAtSampleStart = 0;
  UiUpdate ui;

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
  void RunSteps();
  void EndSteps();
};

// Process-wide transfer state (decompressor, digest context, last server text,
// transfer handle): one run at a time uses it.
// The last reply that was not bzip2 data, as text; empty until there was one.
std::string& LastServerText();
// The transfer handle of the current run (null outside a run).
CURL*& ProcessTransferHandle();
