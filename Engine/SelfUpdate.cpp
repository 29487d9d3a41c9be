#include "Engine/SelfUpdate.h"

#include "Framework/Application.h"
#include "Framework/Exception.h"
#include "Platform/FileReplace.h"
#include "Platform/Files.h"
#include "Framework/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/Text.h"
#include "Platform/UpdateScript.h"
#include "Engine/Download/DownloadStage.h"
#include "Engine/Download/DownloadStream.h"
#include "Engine/FixedNumbers.h"
#include "Engine/Trust/LauncherTrust.h"
#include "Engine/Check/LocalFileCheck.h"
#include "Engine/ProgressReporter.h"
#include "Core/LauncherLock.h"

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

std::string LauncherEntryUrl(std::string_view server_address, const File& launcher_entry) {
  if (!launcher_entry.object.empty()) return std::string(server_address) + launcher_entry.object;
  return LauncherUrl(server_address, launcher_entry.path);
}

SelfUpdateResult SelfUpdate::Run(const File& launcher_entry) {
  const std::string note_path = platform::JoinPath(platform::ExecutableFolder(), platform::kUpdateFailedName);
  // A launcher that cannot read itself cannot show that it is current: it is
  // treated as outdated, and the listed one is fetched.
  if (FileMatchesEntry(platform::ExecutablePath(), launcher_entry)) {
    platform::RemoveFileIfPresent(note_path);  // an old note says nothing now
    return SelfUpdateResult::Current;
  }

  // Names with a double quote or a percent sign are refused before anything is
  // requested, as they always have been: servers may rely on it. So is a name in a
  // folder: the new launcher works in its own folder, and would install the game
  // there.
  if (launcher_entry.path.find_first_of("\"%\\/") != std::string::npos) return Fail(launcher_entry.path);

  // Where the new launcher lands: beside the running one as ".new" when it takes
  // the running file's name, else under its own name.
  const bool replaces_running = platform::IsExecutableFileName(launcher_entry.path);
  const std::string downloaded =
      platform::JoinPath(platform::ExecutableFolder(), launcher_entry.path) + (replaces_running ? ".new" : "");
  const bool already_there = platform::FileExists(downloaded) && FileMatchesEntry(downloaded, launcher_entry);
  // The last script could not put this very launcher in place: the player is told
  // once, and this launcher brings the game up to date; the next start tries again.
  if (std::optional<std::string> note = TakeFailureNote(note_path); note && already_there) {
    platform::ShowMessageBox("\"" + launcher_entry.path + ".new\" could not take the place of \"" +
                                 platform::ExecutableFileName() + "\": " + *note,
                             "Unable to update the launcher", platform::MessageIcon::Error);
    return SelfUpdateResult::Current;
  }

  // Fetched before and verified: not again.
  if (!already_there && !Download(launcher_entry)) return SelfUpdateResult::Failed;
  // Under a signed list the new launcher must keep trusting one of our keys,
  // whether it was fetched now or on an earlier start.
  if (RefuseLauncherThatLowersTrust(settings_, progress_, launcher_entry)) return SelfUpdateResult::Failed;
  StartScript(launcher_entry);
  platform::RequestTermination();
  return SelfUpdateResult::Replaced;
}

bool SelfUpdate::Download(const File& launcher_entry) {
  progress_.Record().SetStatusIndex(-message::kDownloading);
  progress_.Record().SetStatusText(progress_.Message(message::kDownloading) + launcher_entry.path);
  progress_.Apply();

  std::vector<File> list{launcher_entry, File()};
  stream_.Begin(list.data());
  progress_.ResetReceivedCount();
  progress_.SetPlannedTotal(static_cast<std::int64_t>(launcher_entry.size));
  const std::string url = LauncherEntryUrl(settings_.serverAddress, launcher_entry);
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
    Fail(WithCause(launcher_entry.path, SingleTransferCause(stream_, list.front(), url)));
    return false;
  }
  // The player has seen "Hashes mismatch!": such a launcher is never started.
  if (stream_.DigestMismatch()) {
    Fail(launcher_entry.path);
    return false;
  }
  return true;
}

std::optional<std::string> SelfUpdate::TakeFailureNote(const std::string& note_path) {
  if (!platform::FileExists(note_path)) return std::nullopt;
  const auto bytes = platform::ReadFileBytes(note_path, 4096);
  platform::RemoveFileIfPresent(note_path);
  // What cmd said, as one line of text: broken UTF-8 becomes U+FFFD, and control
  // characters (the line ends among them) become spaces.
  std::string said = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  said = platform::Utf16ToUtf8(platform::Utf8ToUtf16(said));
  std::string line;
  for (const char c : said) {
    const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (!control) line += c;
    else if (!line.empty() && line.back() != ' ') line += ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line.empty() ? std::string("the update script could not move it") : line;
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
  plan.replaceRunningFile = platform::IsExecutableFileName(entry.path) &&
                            platform::FileExists(platform::JoinPath(folder, platform::NativePath(entry.path)) + ".new");
  plan.arguments = platform::ProgramArguments();
  plan.lockFileName = kLauncherLockName;
  platform::StartUpdateScript(folder, plan);
}
