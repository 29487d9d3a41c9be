#pragma once
// The check stage: which listed entries must be fetched. A pool of TCheckerThread
// workers, one per logical processor, takes entries from one shared list under a
// mutex; an entry found current gets size 0 and is dropped afterwards. What remains,
// critical entries first, followed by an end marker, is the download list. A worker
// hashes up to eight of the files it took at once (FileHashLanes).

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Framework/Thread.h"
#include "Core/FileUtils.h"

class TALProgressBar;
class ProgressReporter;
class FileHashLanes;

// How existing files are judged.
enum class ComparisonMode : std::int32_t {
  Hash = 0,       // every existing entry that is not `once` is hashed
  Timestamp = 1,  // only critical entries are hashed; the others are current up to the stored time
};

// Writes the MD5 of the content of the file at `path` (a native path), read in
// 64 KiB blocks, into `digest` and returns true; false when the file cannot be opened (after a box with the path
// and the error code as caption) or the digest cannot be computed. A read error
// part way ends the digest there. Any thread.
bool FileMd5(const std::string& path, std::array<std::uint8_t, 16>& digest);

// Whether the content of the file at `path` (a native path) matches `entry`'s MD5
// and, when the entry lists one, its SHA-256, both digested in one reading pass
// (a signed list's entries list one: their check reads once but digests twice).
// False when the file cannot be opened (after FileMd5's box) or a digest cannot be
// computed. Any thread.
bool FileMatchesEntry(const std::string& path, const File& entry);

// Main thread: the total bar shows the index a worker took.
void ShowCheckProgress(TALProgressBar* total_bar, std::int64_t index);

// Logical processors as the system reported them when the program started (at
// least one).
unsigned LogicalProcessorCount();

// One worker of the check stage. Starts at once; the stage frees it after it has
// ended.
class TCheckerThread final : public platform::TThread {
 public:
  TCheckerThread(TALProgressBar* total_bar, std::mutex& mutex, std::int32_t& next_index, std::vector<File>& list,
                 ComparisonMode mode, double stored_time);
  ~TCheckerThread() override;

 protected:
  void Execute() override;

 private:
  // Takes the next entry under the mutex and queues its progress; nothing once
  // the end marker is reached.
  std::optional<std::int64_t> TakeEntry();
  // Whether entry `index` is current on disk, or nothing when its file went into
  // one of `lanes` to be hashed.
  std::optional<bool> Judge(std::int64_t index, FileHashLanes& lanes);
  // Marks entry `index` current (it is then dropped) when `current`.
  void Settle(std::int64_t index, bool current);
  // Removes the resume file a killed run left for a current entry (its temporary
  // files went with RemoveTemporaryLeftovers before the check).
  static void RemoveLeftovers(const File& entry);

  ComparisonMode mode_;
  double storedTime_;
  std::vector<File>& list_;
  std::int32_t& nextIndex_;
  std::mutex& mutex_;
  TALProgressBar* totalBar_;
  std::int64_t progressPosition_ = 0;
};

class LocalFileCheck {
 public:
  // `total_bar` is the run's total bar (shown through queued calls).
  LocalFileCheck(ProgressReporter& progress, TALProgressBar* total_bar) : progress_(progress), totalBar_(total_bar) {}

  // Keeps only the entries of `list` to fetch, critical ones first, followed by one
  // end marker when any remain, and returns the sum of their listed sizes (at most
  // INT64_MAX). Run's thread; the main thread must serve its queue meanwhile.
  // Throws platform::Exception when the message table lacks a text.
  std::int64_t Run(std::vector<File>& list, ComparisonMode mode, double stored_time);

 private:
  ProgressReporter& progress_;
  TALProgressBar* totalBar_;
};

// Moves the critical entries to the front, keeping their order (the others are
// reordered by the swaps). Any thread.
void MoveCriticalFirst(std::vector<File>& list);

// Drops the entries of size 0 (found current, or end markers), keeping the order,
// appends one end marker when any remain, and returns the sum of the remaining
// sizes, saturated at INT64_MAX: sizes come from the server. Any thread.
std::int64_t KeepEntriesToFetch(std::vector<File>& list);
