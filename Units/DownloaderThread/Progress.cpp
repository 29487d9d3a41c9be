// The UI update record, its synchronous apply on the main thread, and the
// progress steps of the streaming transfer.
#include "Platform/Clock.h"
#include "Units/DownloaderThread.h"

// Collects window changes in a record and carries them to the controls in one step. The setters
// store a value and raise its dirty flag, so a later value for the same control replaces an
// earlier one that was not yet applied. Apply then runs ApplyUiUpdate through Synchronize, which
// writes the flagged values to the controls and lowers their flags. The streaming transfer uses
// this path through ReportFileStart and ReportChunkProgress, which share the byte counters behind
// the bars, the percentage and the speed.
UiUpdate& UiUpdate::SetFilePosition(std::int64_t value) {
  filePosition = value;
  filePositionDirty = true;
  return *this;
}

UiUpdate& UiUpdate::SetFileMax(std::int64_t value) {
  fileMax = value;
  fileMaxDirty = true;
  return *this;
}

UiUpdate& UiUpdate::SetTotalPosition(std::int64_t value) {
  totalPosition = value;
  totalPositionDirty = true;
  return *this;
}

UiUpdate& UiUpdate::SetTotalMax(std::int64_t value) {
  totalMax = value;
  totalMaxDirty = true;
  return *this;
}

UiUpdate& UiUpdate::SetStatusText(std::string text) {
  statusText = std::move(text);
  statusTextDirty = true;
  return *this;
}

UiUpdate& UiUpdate::SetSizeText(std::string text) {
  sizeText = std::move(text);
  sizeTextDirty = true;
  return *this;
}

UiUpdate& UiUpdate::SetPercentText(std::string text) {
  percentText = std::move(text);
  percentTextDirty = true;
  return *this;
}

UiUpdate& UiUpdate::SetSpeedText(std::string text) {
  speedText = std::move(text);
  speedTextDirty = true;
  return *this;
}

void TDownloaderThread::SetStatusIndex(std::int64_t index) {
  pendingControls.statusIndex = index;
  pendingControls.statusIndexDirty = true;
}

// Covers the size and speed labels together; SetSpeedLabelVisible alone leaves the size label's
// pending state untouched.
void TDownloaderThread::SetTransferLabelsVisible(bool visible) {
  pendingControls.sizeLabelVisible = visible;
  pendingControls.sizeLabelVisibilityDirty = true;
  SetSpeedLabelVisible(visible);
}

void TDownloaderThread::SetSpeedLabelVisible(bool visible) {
  pendingControls.speedLabelVisible = visible;
  pendingControls.speedLabelVisibilityDirty = true;
}

std::string TDownloaderThread::GetMessageText(std::size_t index) const { return settings.messages->Get(index); }

void TDownloaderThread::SetStatusMessage(std::int64_t index) {
  // Read the text first: an index the table lacks throws before anything changes.
  std::string text = GetMessageText(static_cast<std::size_t>(index));
  SetStatusIndex(index);
  ui.SetStatusText(std::move(text));
}

// Touches the controls directly, so it has to run through Synchronize. Each flag is lowered only
// after its control was set, and a second call with nothing newly recorded changes no control.
void TDownloaderThread::ApplyUiUpdate() {
  // Control changes first, so that a status text arrives with its index.
  if (pendingControls.statusIndexDirty) {
    settings.statusLabel->SetTag(pendingControls.statusIndex);
    pendingControls.statusIndexDirty = false;
  }
  if (pendingControls.sizeLabelVisibilityDirty) {
    settings.sizeLabel->SetVisible(pendingControls.sizeLabelVisible);
    pendingControls.sizeLabelVisibilityDirty = false;
  }
  if (pendingControls.speedLabelVisibilityDirty) {
    settings.speedLabel->SetVisible(pendingControls.speedLabelVisible);
    pendingControls.speedLabelVisibilityDirty = false;
  }
  if (ui.filePositionDirty) {
    settings.fileBar->SetPosition(ui.filePosition);
    ui.filePositionDirty = false;
  }
  if (ui.fileMaxDirty) {
    settings.fileBar->SetMax(ui.fileMax);
    ui.fileMaxDirty = false;
  }
  if (ui.totalPositionDirty) {
    settings.totalBar->SetPosition(ui.totalPosition);
    ui.totalPositionDirty = false;
    // The taskbar follows the bar as it is now; a maximum pending in this same
    // apply is not in effect yet.
    if (taskbar != nullptr && *taskbar != nullptr)
      (*taskbar)->SetProgressValue(static_cast<std::uint64_t>(settings.totalBar->Position()),
                                   static_cast<std::uint64_t>(settings.totalBar->Max()));
  }
  if (ui.totalMaxDirty) {
    settings.totalBar->SetMax(ui.totalMax);
    ui.totalMaxDirty = false;
  }
  if (ui.statusTextDirty) {
    settings.statusLabel->SetCaption(ui.statusText);
    ui.statusTextDirty = false;
  }
  if (ui.sizeTextDirty) {
    settings.sizeLabel->SetCaption(ui.sizeText);
    ui.sizeTextDirty = false;
  }
  if (ui.percentTextDirty) {
    settings.percentLabel->SetCaption(ui.percentText);
    ui.percentTextDirty = false;
  }
  if (ui.speedTextDirty) {
    settings.speedLabel->SetCaption(ui.speedText);
    ui.speedTextDirty = false;
  }
}

// Works outside the dirty flags: each call writes the current buttonsEnabled to both buttons.
void TDownloaderThread::ApplyButtons() {
  settings.startButton->SetEnabled(buttonsEnabled);
  settings.fullCheckButton->SetEnabled(buttonsEnabled);
}

void TDownloaderThread::Apply() { Synchronize([this] { ApplyUiUpdate(); }); }

// Leaves recorded label and bar changes pending; those wait for the next Apply.
void TDownloaderThread::ApplyButtonsSynchronously() { Synchronize([this] { ApplyButtons(); }); }

// The first entry is shown at once, while a later one is only recorded. When one chunk finishes
// several small entries, just the last one's name reaches the window.
void TDownloaderThread::ReportFileStart(const File& entry, bool first) {
  std::string status = GetMessageText(4) + entry.path;
  if (first) {
    // The tag is the negated number of message 4, whose text is shown here with the entry's path
    // appended.
    SetStatusIndex(-4);
    SetTransferLabelsVisible(true);
    ui.SetStatusText(std::move(status))
        .SetFilePosition(0)
        .SetFileMax(static_cast<std::int64_t>(entry.size))
        .SetSpeedText("");
    Apply();
    // ConsumeChunk passes first only while receivedCount is 0, so the speed sample has to start
    // from 0 bytes as well.
    receivedAtSampleStart = 0;
    return;
  }
  // Shown with the chunk's ReportChunkProgress.
  ui.SetStatusText(std::move(status)).SetFilePosition(0).SetFileMax(static_cast<std::int64_t>(entry.size));
}

// Called once a whole chunk has been consumed. chunk_length advances the stage's total, whereas
// entry_consumed is already a running count within the current stream and is shown as it is.
void TDownloaderThread::ReportChunkProgress(std::int64_t chunk_length, std::uint64_t entry_consumed) {
  receivedCount += chunk_length;
  ui.SetTotalPosition(receivedCount)
      .SetFilePosition(static_cast<std::int64_t>(entry_consumed))
      .SetSizeText(FormatSizeText(receivedCount, plannedTotal));
  // A stage without a plan has no share to show; dividing by it would fault.
  if (plannedTotal > 0) ui.SetPercentText(FormatPercentText(receivedCount, plannedTotal));
  latestReading = platform::ReadPerformanceCounter();
  const std::int64_t elapsed = latestReading - sampleStart;
  // The speed is renewed only after more than one second of counter ticks; until then the previous
  // text stays. With a frequency of 10,000,000, an elapsed 12,500,000 gives 1.25 seconds, and
  // 500,000 bytes received in that time give 400,000 per second.
  if (elapsed > counterFrequency) {
    const double seconds = static_cast<double>(elapsed) / static_cast<double>(counterFrequency);
    ui.SetSpeedText(FormatSpeedText(static_cast<double>(receivedCount - receivedAtSampleStart) / seconds));
    // Both sample values move together, so the next speed covers only the bytes and time after
    // this point.
    sampleStart = latestReading;
    receivedAtSampleStart = receivedCount;
  }
  Apply();
}
