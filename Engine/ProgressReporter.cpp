// The UI update record's apply on the main thread, and the progress steps of the
// list and file transfers.
#include "Engine/ProgressReporter.h"

#include "Platform/Clock.h"
#include "Framework/Controls/Label.h"
#include "Framework/MainThread.h"
#include "Platform/Taskbar.h"
#include "Framework/Thread.h"
#include "Skin/ALProgressBar.h"
#include "Engine/FixedNumbers.h"
#include "Engine/ProgressTexts.h"
#include "Skin/ImgBtn.h"
#include "Core/MessageTable.h"
#include "Core/FileUtils.h"

namespace {

// Shows a dirty value through `show` and clears its mark.
template <typename T, typename Show>
void ShowIfDirty(std::optional<T>& slot, Show&& show) {
  if (!slot) return;
  show(*slot);
  slot.reset();
}

}  // namespace

ProgressReporter::ProgressReporter(const DownloadSettings& settings, platform::ITaskbarProgress* const* taskbar)
    : settings_(settings), taskbar_(taskbar), counterFrequency_(platform::PerformanceFrequency()) {}

std::string ProgressReporter::Message(std::int64_t index) const {
  return settings_.messages->Get(static_cast<std::size_t>(index));
}

void ProgressReporter::SetStatusMessage(std::int64_t index) {
  // Read the text first: an index the table lacks throws before anything changes.
  std::string text = Message(index);
  record_.SetStatusIndex(index).SetStatusText(std::move(text));
}

void ProgressReporter::SetTransferLabelsVisible(bool visible) {
  record_.SetSizeLabelVisible(visible).SetSpeedLabelVisible(visible);
}

void ProgressReporter::Apply() {
  platform::TThread::Synchronize([this] { ApplyUiUpdate(); });
}

void ProgressReporter::SetButtonsEnabled(bool enabled) {
  buttonsEnabled_ = enabled;
  platform::TThread::Synchronize([this] { ApplyButtons(); });
}

void ProgressReporter::SetTaskbarState(platform::TaskbarProgressState state) {
  if (taskbar_ == nullptr || *taskbar_ == nullptr) return;
  platform::ITaskbarProgress* progress = *taskbar_;
  platform::TThread::Synchronize([progress, state] { progress->SetProgressState(state); });
}

void ProgressReporter::StartSpeedClock() {
  sampleStart_ = platform::ReadPerformanceCounter();
  receivedAtSampleStart_ = receivedCount_;
}

void ProgressReporter::FileStarted(const File& entry, bool first_of_stage) {
  std::string status = Message(message::kDownloading) + entry.path;
  record_.SetStatusText(std::move(status)).SetFilePosition(0).SetFileMax(static_cast<std::int64_t>(entry.size));
  if (!first_of_stage) return;  // shown with the chunk's progress
  record_.SetStatusIndex(-message::kDownloading).SetSpeedText("");
  SetTransferLabelsVisible(true);
  Apply();
  receivedAtSampleStart_ = 0;
}

void ProgressReporter::ChunkReceived(std::int64_t chunk_length, std::uint64_t entry_consumed) {
  receivedCount_ += chunk_length;
  record_.SetTotalPosition(receivedCount_)
      .SetFilePosition(static_cast<std::int64_t>(entry_consumed))
      .SetSizeText(FormatSizeText(receivedCount_, plannedTotal_));
  // A stage without a plan has no share to show; dividing by it would fault.
  if (plannedTotal_ > 0) record_.SetPercentText(FormatPercentText(receivedCount_, plannedTotal_));
  const std::int64_t now = platform::ReadPerformanceCounter();
  const std::int64_t elapsed = now - sampleStart_;
  if (elapsed > counterFrequency_) {
    const double seconds = static_cast<double>(elapsed) / static_cast<double>(counterFrequency_);
    record_.SetSpeedText(FormatSpeedText(static_cast<double>(receivedCount_ - receivedAtSampleStart_) / seconds));
    sampleStart_ = now;
    receivedAtSampleStart_ = receivedCount_;
  }
  Apply();
}

void ProgressReporter::ListLengthKnown(std::int64_t length) {
  record_.SetFilePosition(0).SetFileMax(length).SetTotalPosition(0).SetTotalMax(length);
  Apply();
}

void ProgressReporter::ListReceived(std::int64_t received) {
  record_.SetFilePosition(received).SetTotalPosition(received).SetListReceived(received);
  const std::int64_t elapsed = platform::ReadPerformanceCounter() - sampleStart_;
  // No time measured yet: a speed would be infinite, so the text waits for the
  // next chunk. The list's speed is its average since the request.
  if (elapsed > 0) {
    const double seconds = static_cast<double>(elapsed) / static_cast<double>(counterFrequency_);
    record_.SetSpeedText(FormatSpeedText(static_cast<double>(received) / seconds));
  }
  Apply();
}

void ProgressReporter::ApplyUiUpdate() {
  platform::CheckMainThread("ProgressReporter::ApplyUiUpdate");
  const DownloadSettings& s = settings_;
  UiUpdate& r = record_;
  ShowIfDirty(r.statusIndex_, [&](std::int64_t index) { s.statusLabel->SetTag(index); });
  ShowIfDirty(r.sizeLabelVisible_, [&](bool visible) { s.sizeLabel->SetVisible(visible); });
  ShowIfDirty(r.speedLabelVisible_, [&](bool visible) { s.speedLabel->SetVisible(visible); });
  ShowIfDirty(r.filePosition_, [&](std::int64_t value) { s.fileBar->SetPosition(value); });
  ShowIfDirty(r.fileMax_, [&](std::int64_t value) { s.fileBar->SetMax(value); });
  ShowIfDirty(r.totalPosition_, [&](std::int64_t value) {
    s.totalBar->SetPosition(value);
    // The taskbar follows the bar as it is now; a maximum pending in this same
    // apply is not in effect yet.
    if (taskbar_ != nullptr && *taskbar_ != nullptr)
      (*taskbar_)->SetProgressValue(static_cast<std::uint64_t>(s.totalBar->Position()),
                                    static_cast<std::uint64_t>(s.totalBar->Max()));
  });
  ShowIfDirty(r.totalMax_, [&](std::int64_t value) { s.totalBar->SetMax(value); });
  ShowIfDirty(r.statusText_, [&](const std::string& text) { s.statusLabel->SetCaption(text); });
  // The list's size text is measured against the total bar's maximum as shown now.
  ShowIfDirty(r.listReceived_,
              [&](std::int64_t received) { r.SetSizeText(FormatListSizeText(received, s.totalBar->Max())); });
  ShowIfDirty(r.sizeText_, [&](const std::string& text) { s.sizeLabel->SetCaption(text); });
  ShowIfDirty(r.percentText_, [&](const std::string& text) { s.percentLabel->SetCaption(text); });
  ShowIfDirty(r.speedText_, [&](const std::string& text) { s.speedLabel->SetCaption(text); });
}

void ProgressReporter::ApplyButtons() {
  platform::CheckMainThread("ProgressReporter::ApplyButtons");
  settings_.startButton->SetEnabled(buttonsEnabled_);
  settings_.fullCheckButton->SetEnabled(buttonsEnabled_);
}
