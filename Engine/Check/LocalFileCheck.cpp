// The check stage and its workers.
#include "Engine/Check/LocalFileCheck.h"

#include <limits>
#include <memory>
#include <thread>

#include "Platform/FileReplace.h"
#include "Platform/Files.h"
#include "Skin/ALProgressBar.h"
#include "Engine/Download/DownloadStream.h"
#include "Engine/Check/FileHashLanes.h"
#include "Engine/FixedNumbers.h"
#include "Engine/ProgressReporter.h"

namespace {

// Read once at start-up, as the system reports it then.
const unsigned g_logical_processors = std::max(1u, std::thread::hardware_concurrency());

}  // namespace

unsigned LogicalProcessorCount() { return g_logical_processors; }

void ShowCheckProgress(TALProgressBar* total_bar, std::int64_t index) { total_bar->SetPosition(index); }

TCheckerThread::TCheckerThread(TALProgressBar* total_bar, std::mutex& mutex, std::int32_t& next_index,
                               std::vector<File>& list, ComparisonMode mode, double stored_time)
    : mode_(mode), storedTime_(stored_time), list_(list), nextIndex_(next_index), mutex_(mutex), totalBar_(total_bar) {
  Start();
}

TCheckerThread::~TCheckerThread() { WaitForEnd(); }

void TCheckerThread::Execute() {
  // Files to hash wait in the lanes while the worker takes further entries; the
  // lanes are digested together once they are full or the list has no more.
  FileHashLanes lanes;
  bool list_ended = false;
  for (;;) {
    while (!list_ended && lanes.HasFreeLane()) {
      const std::optional<std::int64_t> index = TakeEntry();
      if (!index) {
        list_ended = true;
        break;
      }
      if (const std::optional<bool> current = Judge(*index, lanes)) Settle(*index, *current);
    }
    if (lanes.Empty()) {
      if (list_ended) return;
      continue;
    }
    for (const FileHashLanes::Result& result : lanes.Step()) Settle(static_cast<std::int64_t>(result.tag), result.matches);
  }
}

std::optional<std::int64_t> TCheckerThread::TakeEntry() {
  std::int64_t index = 0;
  {
    std::lock_guard lock(mutex_);
    index = nextIndex_;
    progressPosition_ = index;
    // The counter never moves past the end marker, so every worker reaches it.
    if (list_[static_cast<std::size_t>(index)].size != 0) nextIndex_ = static_cast<std::int32_t>(index + 1);
    Queue([bar = totalBar_, index] { ShowCheckProgress(bar, index); });
  }
  if (list_[static_cast<std::size_t>(index)].size == 0) return std::nullopt;
  return index;
}

std::optional<bool> TCheckerThread::Judge(std::int64_t index, FileHashLanes& lanes) {
  const File& entry = list_[static_cast<std::size_t>(index)];
  const std::string path = platform::NativePath(entry.path);
  if (!platform::FileExists(path)) return false;
  // A `once` file is never replaced while it exists.
  if (entry.once) return true;
  if (entry.critical || mode_ == ComparisonMode::Hash) {
    Synchronize([bar = totalBar_, index] { ShowCheckProgress(bar, index); });
    // An entry with a SHA-256 is read once for both digests, on its own.
    if (entry.sha256) return FileMatchesEntry(path, entry);
    if (const auto opened = lanes.Add(path, entry.hash, static_cast<std::size_t>(index))) return opened->matches;
    return std::nullopt;
  }
  if (mode_ == ComparisonMode::Timestamp) return entry.TimestampValue() <= storedTime_;
  return false;
}

void TCheckerThread::Settle(std::int64_t index, bool current) {
  // Only this worker took the entry, so its size needs no lock.
  File& entry = list_[static_cast<std::size_t>(index)];
  if (!current) return;
  entry.size = 0;
  RemoveLeftovers(entry);
}

void TCheckerThread::RemoveLeftovers(const File& entry) {
  // What a killed run was writing for a file that is current now is of no use.
  // Entries still to fetch keep theirs: the download stage reuses or replaces them.
  (void)platform::RemoveFileIfPresent(ResumePathFor(platform::NativePath(entry.path)));
}

void MoveCriticalFirst(std::vector<File>& list) {
  std::size_t k = 0;
  while (k < list.size() && list[k].critical) ++k;
  for (std::size_t j = k + 1; j < list.size(); ++j) {
    if (list[j].critical) std::swap(list[k++], list[j]);
  }
}

std::int64_t KeepEntriesToFetch(std::vector<File>& list) {
  std::erase_if(list, [](const File& entry) { return entry.size == 0; });
  std::uint64_t total = 0;
  constexpr auto kMaximum = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (const File& entry : list) total = entry.size > kMaximum - total ? kMaximum : total + entry.size;
  if (!list.empty()) list.emplace_back();
  return static_cast<std::int64_t>(total);
}

std::int64_t LocalFileCheck::Run(std::vector<File>& list, ComparisonMode mode, double stored_time) {
  MoveCriticalFirst(list);
  const auto count = static_cast<std::int64_t>(list.size());
  progress_.SetStatusMessage(message::kChecking);
  progress_.Record().SetTotalMax(count).SetTotalPosition(0);
  progress_.Apply();

  std::mutex mutex;
  std::int32_t next_index = 0;
  // Appended before the first worker starts: the list never changes size while
  // they run.
  list.emplace_back();
  {
    std::vector<std::unique_ptr<TCheckerThread>> pool;
    for (unsigned i = 0; i < LogicalProcessorCount(); ++i)
      pool.push_back(std::make_unique<TCheckerThread>(totalBar_, mutex, next_index, list, mode, stored_time));
    // Last created first; each destructor waits for its worker.
    while (!pool.empty()) pool.pop_back();
  }

  const std::int64_t planned = KeepEntriesToFetch(list);
  progress_.Record().SetStatusText("");
  progress_.Apply();
  return planned;
}
