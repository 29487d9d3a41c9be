// One update run from the list request to the end notification.
#include <utility>

#include "Platform/Clock.h"
#include "Platform/MainForm.h"
#include "Platform/MessageBox.h"
#include "Platform/ProcessExit.h"
#include "Units/DownloaderThread.h"

void TDownloaderThread::Execute() {
  try {
    if (RunSteps() == RunEnding::ReplacedBySelfUpdate) return;  // the new launcher takes over
    EndSteps();
  } catch (const std::exception& error) {
    // platform::Exception and the standard library's exceptions alike: the player
    // sees the message, the remaining steps are skipped, and the window still
    // learns that the run is over. Process-exit interception is not a
    // std::exception and passes.
    platform::ShowExceptionBox(error.what());
  }
  platform::SendMessageToMainForm(platform::kUpdateRunEndedMessage);
}

CURLcode TDownloaderThread::Perform(CURL* handle) {
  callbackException = nullptr;
  const CURLcode result = curl_easy_perform(handle);
  if (callbackException) std::rethrow_exception(std::exchange(callbackException, nullptr));
  return result;
}

void TDownloaderThread::ReportTransferFailure() {
  SetStatusIndex(3);
  platform::ShowMessageBox(currentEntry != nullptr ? currentEntry->path : std::string(), "Unable to download...",
                           platform::MessageIcon::Error);
  ui.SetStatusText(GetMessageText(3));
  Apply();
}

RunEnding TDownloaderThread::RunSteps() {
  // 1. The run's transfer handle.
  transferHandle.reset(curl_easy_init());
  if (!transferHandle) {
    ReportTransferFailure();
    return RunEnding::EndSteps;
  }
  CURL* handle = transferHandle.get();

  // 2-3. Transfer labels on, buttons off, "Downloading updates list".
  SetTransferLabelsVisible(true);
  buttonsEnabled = false;
  ApplyButtonsSynchronously();
  SetStatusMessage(8);
  Apply();

  // 4-6. The list request; nothing but the URL, the callbacks and the TLS flags.
  requestUrl = settings.serverAddress + "files.xml";
  listStream = {};
  curl_easy_setopt(handle, CURLOPT_URL, requestUrl.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ListWriteCallback);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ListHeaderCallback);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
  if (settings.skipPeerVerify) curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
  if (settings.skipHostVerify) curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);

  // 7-9. Fetch the list into memory. An HTTP error status is no failure here: its
  // body is read as the list.
  SetSpeedLabelVisible(true);
  ui.SetSpeedText("");
  Apply();
  sampleStart = platform::ReadPerformanceCounter();
  const CURLcode result = Perform(handle);
  curl_easy_reset(handle);

  // 10. No list.
  if (result != CURLE_OK) {
    ReportTransferFailure();
    return RunEnding::EndSteps;
  }

  // 11-13. Read the list; the status index stays 8.
  ui.SetStatusText("").SetSpeedText("");
  SetTransferLabelsVisible(false);
  Apply();
  FileSet entries;
  File launcher_entry;
  if (!ParseFileList(listStream, entries, launcher_entry)) return RunEnding::EndSteps;

  // 14. The launcher first.
  if (!launcher_entry.path.empty()) {
    const int self_update = SelfUpdate(launcher_entry);
    if (self_update == 1) return RunEnding::ReplacedBySelfUpdate;
    if (self_update == -1) return RunEnding::EndSteps;
  }

  // 15-18. What to fetch, large entries first.
  std::vector<File> work_list(entries.begin(), entries.end());
  entries.clear();
  const int comparison_mode = settings.fullCheck || *storedTime == 0.0 ? 0 : 1;
  CheckLocalFiles(work_list, comparison_mode, *storedTime);
  OrderLargeFilesFirst(work_list);

  // 19-20. Fetch, then remember how far the installation is known to be current.
  const std::optional<double> newest = NewestTimestamp(work_list);
  if (!DownloadFiles(work_list)) platform::EndProcess(platform::ExitReason::DownloadStageFailed);
  RecordIfNewer(newest);
  return RunEnding::EndSteps;
}

void TDownloaderThread::EndSteps() {
  transferHandle.reset();
  SetTransferLabelsVisible(false);
  ui.SetFileMax(1).SetFilePosition(1).SetTotalMax(1).SetTotalPosition(1).SetSizeText("").SetSpeedText("");
  Apply();
  if (taskbar != nullptr && *taskbar != nullptr) {
    platform::ITaskbarProgress* progress = *taskbar;
    Synchronize([progress] { progress->SetProgressState(platform::TaskbarProgressState::NoProgress); });
  }
  buttonsEnabled = true;
  ApplyButtonsSynchronously();
}
