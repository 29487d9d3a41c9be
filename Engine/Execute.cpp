// One update run from the list request to the end notification.
#include "Framework/MainForm.h"
#include "Framework/MessageBox.h"
#include "Framework/ProcessExit.h"
#include "Platform/Taskbar.h"
#include "Engine/Download/DownloadOrder.h"
#include "Engine/Download/DownloadStage.h"
#include "Engine/Removal/DroppedFiles.h"
#include "Engine/List/FileListReader.h"
#include "Engine/FixedNumbers.h"
#include "Engine/Check/LocalFileCheck.h"
#include "Engine/Download/RetrySchedule.h"
#include "Engine/RunStages.h"
#include "Engine/SelfUpdate.h"
#include "Engine/Download/TemporaryFiles.h"
#include "Core/RunLog.h"

void TDownloaderThread::Execute() {
  run_log::RunStarted(settings_);
  try {
    switch (UpdateInstallation()) {
      case Ending::ReplacedBySelfUpdate: return;  // the new launcher takes over
      case Ending::DownloadStageFailed:
        // Its boxes were shown; the process ends from the main thread, which owns
        // it, once this thread has unwound what the run holds.
        platform::RequestProcessEnd(platform::ExitReason::DownloadStageFailed);
        return;
      case Ending::RestoreWindow: RestoreWindow(); break;
    }
  } catch (const std::exception& error) {
    // platform::Exception and the standard library's exceptions alike: the player
    // sees the message, the remaining steps are skipped, and the window still
    // learns that the run is over. Process-exit interception is not a
    // std::exception and passes.
    platform::ShowExceptionBox(error.what());
  }
  run_log::RunEnded(settings_);
  platform::SendMessageToMainForm(platform::kUpdateRunEndedMessage);
}

void TDownloaderThread::ReportTransferFailure(const std::string& cause) {
  ProgressReporter& progress = stages_->progress;
  progress.Record().SetStatusIndex(message::kCouldNotUpdate);
  // No entry is current before the download stages: the box's text is empty.
  platform::ShowMessageBox(WithCause("", cause), "Unable to download...", platform::MessageIcon::Error);
  progress.Record().SetStatusText(progress.Message(message::kCouldNotUpdate));
  progress.Apply();
}

TDownloaderThread::Ending TDownloaderThread::UpdateInstallation() {
  Stages& stages = *stages_;
  ProgressReporter& progress = stages.progress;

  // The run's transfer handle.
  stages.handle.reset(curl_easy_init());
  if (!stages.handle) {
    ReportTransferFailure("");
    return Ending::RestoreWindow;
  }
  CURL* handle = stages.handle.get();

  // Announce the list's download: transfer labels on, buttons off, "Downloading updates list".
  progress.SetTransferLabelsVisible(true);
  progress.SetButtonsEnabled(false);
  progress.SetStatusMessage(message::kDownloadingList);
  progress.Apply();

  // Fetch the list into memory, retrying as the retry schedule allows.
  progress.Record().SetSpeedLabelVisible(true).SetSpeedText("");
  progress.Apply();
  RetrySchedule retries(settings_.limits);
  for (;;) {
    const CURLcode fetched = stages.list.Fetch(handle, settings_.serverAddress + "files.xml", settings_);
    if (fetched == CURLE_OK) break;
    if (!retries.WaitBeforeRetry(fetched, stages.list.HttpStatus(), stages.list.FailureText(), progress)) {
      run_log::ListFetched(fetched, stages.list.Bytes().size());
      ReportTransferFailure(stages.list.FailureText());
      return Ending::RestoreWindow;
    }
  }
  run_log::ListFetched(CURLE_OK, stages.list.Bytes().size());

  // Read the list; the status stays "Downloading updates list".
  progress.Record().SetStatusText("").SetSpeedText("");
  progress.SetTransferLabelsVisible(false);
  progress.Apply();
  // A signed release: the list is read only once its signature is accepted.
  if (stages.signature.Check(handle, stages.list.Bytes()) == ListSignature::Outcome::Refused) return Ending::RestoreWindow;
  // The accepted list's bytes outlive its reading: a successful run keeps them.
  StagedList accepted_list(settings_, stages.list.Bytes());
  // The entries, in path order, with room for the check's end marker.
  std::vector<File> work_list;
  File launcher_entry;
  if (!ReadFileList(stages.list.TakeBytes(), work_list, launcher_entry, ListReader::ScanWhenPlain,
                    LauncherFiles(settings_.gameExe)))
    return Ending::RestoreWindow;
  // What killed runs were writing is of no use now that this one holds the lock.
  RemoveTemporaryLeftovers(work_list, settings_.gameExe);
  // A signed list names the SHA-256 of everything it installs.
  if (stages.signature.RequireSha256(work_list, launcher_entry) == ListSignature::Outcome::Refused)
    return Ending::RestoreWindow;
  // The whole list is accepted: its release is recorded.
  stages.signature.RecordRelease();

  // Replace the launcher first.
  if (!launcher_entry.path.empty()) {
    switch (SelfUpdate(settings_, progress, stages.stream, handle).Run(launcher_entry)) {
      case SelfUpdateResult::Replaced: return Ending::ReplacedBySelfUpdate;
      case SelfUpdateResult::Failed: return Ending::RestoreWindow;
      case SelfUpdateResult::Current: break;
    }
  }

  // Check the installed files: what to fetch.
  if (Terminated()) return Ending::RestoreWindow;
  const ComparisonMode mode =
      settings_.fullCheck || *storedTime_ == 0.0 ? ComparisonMode::Hash : ComparisonMode::Timestamp;
  const std::int64_t planned_total = LocalFileCheck(progress, settings_.totalBar).Run(work_list, mode, *storedTime_);
  run_log::FilesChecked(work_list, planned_total);

  // Download, large entries first; then remember how far the installation is
  // known to be current.
  OrderLargeFilesFirst(work_list);
  const std::optional<double> newest = NewestTimestamp(work_list);
  const StageResult downloaded = DownloadStage(settings_, progress, stages.stream, handle).Run(work_list, planned_total);
  run_log::DownloadStageEnded(downloaded.Done(), progress.ReceivedCount());
  if (!downloaded) return Ending::DownloadStageFailed;  // the staged list goes with its owner
  RecordIfNewer(newest);
  // The entries are done with: their memory is free before the kept list is read.
  std::vector<File>().swap(work_list);
  // Up to date: what the release no longer lists goes, and its list is kept.
  accepted_list.Follow();
  return Ending::RestoreWindow;
}

void TDownloaderThread::RestoreWindow() {
  ProgressReporter& progress = stages_->progress;
  stages_->handle.reset();
  progress.SetTransferLabelsVisible(false);
  progress.Record().SetFileMax(1).SetFilePosition(1).SetTotalMax(1).SetTotalPosition(1).SetSizeText("").SetSpeedText(
      "");
  progress.Apply();
  progress.SetTaskbarState(platform::TaskbarProgressState::NoProgress);
  progress.SetButtonsEnabled(true);
}
