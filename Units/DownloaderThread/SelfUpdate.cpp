#include "Units/DownloaderThread/SelfUpdate.h"

#include "Platform/Application.h"
#include "Platform/Exception.h"
#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/UpdateScript.h"
#include "Units/DownloaderThread/DownloadStage.h"
#include "Units/DownloaderThread/DownloadStream.h"
#include "Units/DownloaderThread/FixedNumbers.h"
#include "Units/DownloaderThread/LocalFileCheck.h"
#include "Units/DownloaderThread/ProgressReporter.h"
#include "Units/LauncherLock.h"

std::string LauncherUrl(std::string_view server_address, std::string_view listed_path) {
  std::string path(listed_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  path += ".bz2";
  std::string encoded;
  if (char* escaped = curl_escape(path.c_str(), static_cast<int>(path.size()))) {
    encoded = escaped;
    curl_free(escaped);
  }
  return std::string(server_address) + encoded;
}

SelfUpdateResult SelfUpdate::Run(const File& launcher_entry) {
  // A launcher that cannot read itself cannot show that it is current: it is
  // treated as outdated, and the listed one is fetched.
  if (FileMatchesEntry(platform::ExecutablePath(), launcher_entry)) return SelfUpdateResult::Current;

  // Names with a double quote or a percent sign are refused before anything is
  // requested, as they always have been: servers may rely on it. So is a name in a
  // folder: the new launcher works in its own folder, and would install the game
  // there.
  if (launcher_entry.path.find_first_of("\"%\\/") != std::string::npos) return Fail(launcher_entry.path);

  progress_.Record().SetStatusIndex(-message::kDownloading);
  progress_.Record().SetStatusText(progress_.Message(message::kDownloading) + launcher_entry.path);
  progress_.Apply();

  std::vector<File> list{launcher_entry, File()};
  stream_.Begin(list.data());
  progress_.ResetReceivedCount();
  progress_.SetPlannedTotal(static_cast<std::int64_t>(launcher_entry.size));
  const std::string url = LauncherUrl(settings_.serverAddress, launcher_entry.path);
  curl_easy_setopt(runHandle_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(runHandle_, CURLOPT_WRITEDATA, &stream_);
  curl_easy_setopt(runHandle_, CURLOPT_WRITEFUNCTION, &DownloadWriteCallback);
  SetTransferDefaults(runHandle_, settings_);
  stream_.ClearDigestMismatch();
  progress_.StartSpeedClock();
  const CURLcode result = stream_.Perform(runHandle_);
  curl_easy_reset(runHandle_);

  // A reply that ends before the launcher's stream did is a failed transfer too.
  const bool arrived = result == CURLE_OK && stream_.CurrentEntry() != list.data();
  if (!arrived) {
    stream_.CloseOutput();
    return Fail(WithCause(launcher_entry.path, SingleTransferCause(stream_, list.front(), url)));
  }
  // The player has seen "Hashes mismatch!": such a launcher is never started.
  if (stream_.DigestMismatch()) return Fail(launcher_entry.path);

  StartScript(launcher_entry);
  platform::RequestTermination();
  return SelfUpdateResult::Replaced;
}

SelfUpdateResult SelfUpdate::Fail(const std::string& box_text) {
  progress_.Record().SetStatusIndex(message::kCouldNotUpdate);
  platform::ShowMessageBox(box_text, "Unable to download...", platform::MessageIcon::Error);
  progress_.Record().SetStatusText(progress_.Message(message::kCouldNotUpdate));
  progress_.Apply();
  return SelfUpdateResult::Failed;
}

void SelfUpdate::StartScript(const File& entry) {
  const std::string folder = platform::ExecutableFolder();
  platform::UpdateScriptPlan plan;
  plan.launcherProcessId = platform::CurrentProcessId();
  plan.runningFileName = platform::ExecutableFileName();
  plan.entryPath = entry.path;
  // Only the launcher's own name goes to ".new"; it exists now after the download.
  plan.replaceRunningFile = entry.path == plan.runningFileName &&
                            platform::FileExists(platform::JoinPath(folder, platform::NativePath(entry.path)) + ".new");
  plan.arguments = platform::ProgramArguments();
  plan.lockFileName = kLauncherLockName;
  platform::StartUpdateScript(folder, plan);
}
