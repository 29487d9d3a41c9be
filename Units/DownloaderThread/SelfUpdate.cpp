#include "Units/DownloaderThread/SelfUpdate.h"

#include <cerrno>
#include <cstring>

#include "Platform/Application.h"
#include "Platform/Exception.h"
#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Units/DownloaderThread/DownloadStream.h"
#include "Units/DownloaderThread/FixedNumbers.h"
#include "Units/DownloaderThread/LocalFileCheck.h"
#include "Units/DownloaderThread/ProgressReporter.h"

namespace {

constexpr const char* kScriptName = "update.sh";

// 'text' for the shell: inside single quotes nothing is special but the quote,
// which is closed, escaped and reopened.
std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A listed path as the shell runs it from the launcher's folder.
std::string RunnablePath(std::string_view listed_path) { return "./" + platform::NativePath(listed_path); }

}  // namespace

std::string UpdateScriptText(const UpdateScriptPlan& plan) {
  const std::string pid = std::to_string(plan.launcherProcessId);
  const std::string entry = platform::NativePath(plan.entryPath);
  std::string script =
      "#!/bin/sh\n"
      "# Written by the launcher to replace itself; deletes itself when done.\n"
      "pid=" + pid + "\n"
      "# Give the launcher time to end by itself, then ask it to (never by force).\n"
      "tries=0\n"
      "while kill -0 \"$pid\" 2>/dev/null && [ \"$tries\" -lt 20 ]; do sleep 0.1; tries=$((tries + 1)); done\n"
      "kill -TERM \"$pid\" 2>/dev/null\n"
      "while kill -0 \"$pid\" 2>/dev/null; do sleep 0.1; done\n";
  if (plan.replaceRunningFile) {
    script += "mv -f -- " + ShellQuote(entry + ".new") + " " + ShellQuote(entry) + "\n";
  } else {
    // Published under a new name: the old launcher goes.
    script += "rm -f -- " + ShellQuote(plan.runningFileName) + "\n";
  }
  script += "chmod +x -- " + ShellQuote(entry) + "\n";
  script.append("rm -f -- ").append(kScriptName).append("\n");
  script.append("exec ").append(ShellQuote(RunnablePath(plan.entryPath)));
  for (const std::string& argument : plan.arguments) script.append(" ").append(ShellQuote(argument));
  script.append("\n");
  return script;
}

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
  std::array<std::uint8_t, 16> own_digest{};
  if (FileMd5(platform::ExecutablePath(), own_digest) && own_digest == launcher_entry.hash)
    return SelfUpdateResult::Current;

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
    return Fail(WithCause(stream_.CurrentEntry()->path, stream_.FailureCause()));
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
  UpdateScriptPlan plan;
  plan.launcherProcessId = platform::CurrentProcessId();
  plan.runningFileName = platform::ExecutableFileName();
  plan.entryPath = entry.path;
  // Only the launcher's own name goes to ".new"; it exists now after the download.
  plan.replaceRunningFile = entry.path == plan.runningFileName &&
                            platform::FileExists(folder + platform::NativePath(entry.path) + ".new");
  plan.arguments = platform::ProgramArguments();
  const std::string text = UpdateScriptText(plan);
  const std::string script_path = folder + kScriptName;
  if (!platform::WriteFileAtomically(script_path, text.data(), text.size(), 0700)) {
    const int error = errno;
    throw platform::Exception("Cannot create file \"" + script_path + "\". " + std::strerror(error));
  }
  if (platform::StartProcess(script_path, {}, platform::ProcessSession::Detached) < 0) {
    const int error = errno;
    throw platform::Exception("Cannot start \"" + script_path + "\". " + std::strerror(error));
  }
}
