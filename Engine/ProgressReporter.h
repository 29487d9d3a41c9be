#pragma once
// The run's one way to the window: the UI update record, its synchronous apply on
// the main thread, the buttons, the taskbar, the byte counters of a transfer stage
// and the speed clock.
//
// One owner, the update run. The recording calls run on the run's thread (the
// libcurl callbacks included); ApplyUiUpdate and ApplyButtons run on the main
// thread, reached through Apply and SetButtonsEnabled, which wait until the window
// shows the values. The main thread must keep serving its queue meanwhile.

#include <cstdint>
#include <string>

#include "Engine/Download/DownloadSettings.h"
#include "Engine/UiUpdate.h"

namespace platform {
class ITaskbarProgress;
enum class TaskbarProgressState;
}  // namespace platform
struct File;

class ProgressReporter {
 public:
  // `taskbar` is the address of the window's taskbar member (it may hold null).
  ProgressReporter(const DownloadSettings& settings, platform::ITaskbarProgress* const* taskbar);
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  // ---- Run's thread: recording and applying. ----

  // The pending values; shown by the next Apply.
  UiUpdate& Record() { return record_; }
  // Entry `index` of the message table. Throws platform::Exception when the table
  // has no such entry. Any thread.
  std::string Message(std::int64_t index) const;
  // Status index `index` and message `index` as the status text (recorded).
  void SetStatusMessage(std::int64_t index);
  // sizeLabel and speedLabel together (recorded).
  void SetTransferLabelsVisible(bool visible);
  // Shows the record on the main thread and waits.
  void Apply();
  // Enables or disables StartBtn and FullCheckBtn on the main thread and waits.
  void SetButtonsEnabled(bool enabled);
  // Sets the taskbar progress state when the window has a taskbar interface.
  void SetTaskbarState(platform::TaskbarProgressState state);

  // ---- Run's thread: byte counters and the speed clock of a transfer stage. ----

  std::int64_t ReceivedCount() const { return receivedCount_; }
  std::int64_t PlannedTotal() const { return plannedTotal_; }
  // The sum of the listed sizes of what a stage fetches.
  void SetPlannedTotal(std::int64_t total) { plannedTotal_ = total; }
  // The next bytes are the first of a stage: received count 0.
  void ResetReceivedCount() { receivedCount_ = 0; }
  // Bytes a transfer consumed without reporting them (a reply that turned out not
  // to be bzip2 data part way through a chunk).
  void AddReceived(std::int64_t bytes) { receivedCount_ += bytes; }
  // Starts a speed sample now.
  void StartSpeedClock();

  // An entry's file has been opened. The first file of a stage shows its values at
  // once; a later one with the next chunk's progress.
  void FileStarted(const File& entry, bool first_of_stage);
  // A chunk of `chunk_length` compressed bytes has been consumed; the current
  // entry's stream has consumed `entry_consumed` bytes so far. Applies.
  void ChunkReceived(std::int64_t chunk_length, std::uint64_t entry_consumed);
  // The list transfer's Content-Length: both bars' maxima (applies).
  void ListLengthKnown(std::int64_t length);
  // The list transfer has received `received` bytes in all (applies).
  void ListReceived(std::int64_t received);

  // ---- Main thread. ----

  // Shows the dirty values and control changes, and clears their marks.
  void ApplyUiUpdate();
  // Sets both buttons' enabled state to the buttons flag.
  void ApplyButtons();

 private:
  const DownloadSettings& settings_;
  platform::ITaskbarProgress* const* taskbar_;
  UiUpdate record_;
  bool buttonsEnabled_ = false;
  std::int64_t counterFrequency_;
  std::int64_t sampleStart_ = 0;
  std::int64_t receivedAtSampleStart_ = 0;
  std::int64_t receivedCount_ = 0;
  std::int64_t plannedTotal_ = 0;
};
