// The download stage: folders, single large files, batches, and its reports.
#include "Engine/Download/DownloadStage.h"

#include <bzlib.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

#include "Platform/FileReplace.h"
#include "Platform/FileSystem.h"
#include "Platform/Files.h"
#include "Framework/MessageBox.h"
#include "Framework/RunLog.h"
#include "Platform/Taskbar.h"
#include "Platform/Text.h"
#include "Engine/Download/DownloadOrder.h"
#include "Engine/Download/DownloadStream.h"
#include "Engine/FixedNumbers.h"
#include "Engine/ProgressReporter.h"
#include "Engine/Download/ResumeFile.h"

namespace {

constexpr const char* kUnableToDownload = "Unable to download...";

// The folders a list needs, each prefix of a path's folder part that ends before a
// "\" or a "/" (a list may mix them; both separate folders on either system),
// written with "\" only, parents before their folders (a prefix sorts before its
// extensions in the order of UTF-16 code units).
std::set<std::u16string> FoldersNeeded(const std::vector<File>& list) {
  std::set<std::u16string> folders;
  for (const File& entry : list) {
    std::u16string path = platform::Utf8ToUtf16(entry.path);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    for (std::size_t at = path.find(u'\\'); at != std::u16string::npos; at = path.find(u'\\', at + 1))
      folders.insert(path.substr(0, at));
  }
  return folders;
}

// The name by which a batch asks for an entry: its UTF-8 path, backslashes kept,
// and ".bz2".
std::string BatchName(const File& entry) { return ToUtf8(entry.path) + ".bz2"; }

// The batch failure's text: a "Missing <name>.bz2" notice names the file without
// ".bz2"; any other text is shown whole.
std::string BatchFailureText(const std::string& server_text) {
  const std::u16string text = platform::Utf8ToUtf16(server_text);
  if (text.substr(0, 7) != u"Missing") return server_text;
  if (text.size() <= 12) return {};
  return platform::Utf16ToUtf8(text.substr(8, text.size() - 12));
}

}  // namespace

StageResult CreateFolders(const std::vector<File>& list) {
  for (const std::u16string& folder : FoldersNeeded(list)) {
    const std::string path = platform::Utf16ToUtf8(folder);
    // A folder reached through a symbolic link could be anywhere: nothing is made
    // or written there, and the link is left as it is.
    if (const auto link = platform::FindSymbolicLink(platform::NativePath(path)).link) {
      FailureCause cause{.text = path + "\n\"" + *link + "\" is a symbolic link: the launcher does not write through it.",
                         .caption = kUnableToDownload,
                         .path = path};
      platform::ShowMessageBox(cause.text, cause.caption, platform::MessageIcon::Error);
      cause.shown = Shown::Yes;
      return cause;
    }
    const platform::Status made = platform::CreateFolder(platform::NativePath(path));
    if (made) continue;
    FailureCause cause{.text = path, .caption = made.Error().CodeText(), .path = path, .system = made.Error()};
    platform::ShowMessageBox(cause.text, cause.caption, platform::MessageIcon::None);
    cause.shown = Shown::Yes;
    return cause;
  }
  return {};
}

StageResult DownloadStage::Run(std::vector<File>& list, std::int64_t planned_total) {
  // A folder that cannot be created fails the stage at once: nothing inside it
  // could be written.
  if (!CreateFolders(list)) return Fail("");
  if (list.empty()) return Succeed(message::kUpToDate);
  CreateGameFolder();
  progress_.SetTaskbarState(platform::TaskbarProgressState::Normal);

  stream_.Begin(list.data());
  progress_.ResetReceivedCount();
  progress_.SetPlannedTotal(planned_total);
  progress_.Record().SetTotalPosition(0).SetTotalMax(planned_total);
  progress_.Apply();
  progress_.StartSpeedClock();

  while (stream_.CurrentEntry()->size > kLargeFileLimit) {
    if (StageResult fetched = FetchSingle(); !fetched) return fetched;
  }
  if (StageResult fetched = RunBatches(list); !fetched) return fetched;

  // Every file has arrived; one that did not match its digest is not vouched for.
  // Each has had its "Hashes mismatch!" box already.
  if (stream_.DigestMismatch()) return Fail(std::nullopt);
  if (const platform::Status flushed = stream_.MakeWrittenFilesDurable(); !flushed) {
    platform::ShowMessageBox("The downloaded files could not be flushed to disk.", flushed.Error().CodeText(),
                             platform::MessageIcon::Error);
    return Fail(std::nullopt);
  }
  return Succeed(message::kDownloaded);
}

void DownloadStage::CreateGameFolder() {
  const std::string game = platform::ExecutableFolder() + platform::NativePath(settings_.gameExe);
  const std::string folder = platform::ParentFolder(game);
  if (!platform::CreateFolderTree(folder))
    platform::ShowMessageBox("Nie utworzono dla run_custom", "", platform::MessageIcon::Error);
}

StageResult DownloadStage::FetchSingle() {
  const File* requested = stream_.CurrentEntry();
  // What earlier attempts received is kept beside the file: each attempt replays
  // it and asks only for the rest.
  ResumeFile kept(*requested);
  for (;;) {
    switch (kept.ReplayInto(stream_)) {
      case ResumeFile::Replay::Refused:
        kept.Remove();
        return Fail(requested->path);
      case ResumeFile::Replay::Undecodable:
        // Damaged kept bytes: dropped, and the whole file asked for in this run.
        platform::LogLine("the kept bytes of " + requested->path + " do not decode: the file is fetched whole");
        kept.Remove();
        stream_.RestartEntry();
        continue;
      case ResumeFile::Replay::Replayed: break;
    }
    if (stream_.CurrentEntry() != requested) {
      // The kept bytes held the whole file.
      kept.Remove();
      return {};
    }
    CurlEasyHandle handle(curl_easy_init());
    if (!handle) return Fail(requested->path);
    const std::string url = EntryUrl(settings_.serverAddress, *requested);
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    SetTransferDefaults(handle.get(), settings_);
    const std::uint64_t asked_from = kept.KeptBytes();
    const CURLcode result = kept.Fetch(handle.get(), stream_);
    handle.reset();
    if (result == CURLE_OK && stream_.CurrentEntry() != requested) {
      kept.Remove();
      retries_.Succeeded();
      return {};
    }
    // The server sent another part of the file than the one asked for, or has
    // less of it than was kept: the file is asked for again from its start.
    if (kept.StartOverAsked() || (asked_from > 0 && stream_.HttpStatus() == 416)) {
      kept.Remove();
      stream_.RestartEntry();
      continue;
    }
    // A reply that ends before the file's stream did is a failed transfer too.
    const std::string cause = !kept.Refusal().empty() ? kept.Refusal()
                              : result == CURLE_OK    ? "The reply ended before the file did (" + url + ")"
                                                      : SingleTransferCause(stream_, *requested, url);
    const CURLcode failure = result == CURLE_OK ? CURLE_PARTIAL_FILE : result;
    if (!retries_.WaitBeforeRetry(failure, stream_.HttpStatus(), cause, progress_)) {
      // Bytes cut short are kept for the next run; after any other failure
      // (corrupt data, an error status) they are of no use.
      if (!IsTransientFailure(failure, stream_.HttpStatus())) kept.Remove();
      // The file requested is the one named, even when the stream had moved past it.
      return Fail(WithCause(requested->path, cause));
    }
    stream_.RestartEntry();
  }
}

StageResult DownloadStage::RunBatches(std::vector<File>& list) {
  curl_easy_reset(runHandle_);
  curl_easy_setopt(runHandle_, CURLOPT_WRITEFUNCTION, &DownloadWriteCallback);
  curl_easy_setopt(runHandle_, CURLOPT_WRITEDATA, &stream_);
  SetTransferDefaults(runHandle_, settings_);
  curl_easy_setopt(runHandle_, CURLOPT_POST, 1L);
  const std::string url = settings_.serverAddress + "download.php";
  curl_easy_setopt(runHandle_, CURLOPT_URL, url.c_str());

  std::string retry_mark;
  const std::size_t end_marker = list.size() - 1;
  std::size_t i = static_cast<std::size_t>(stream_.CurrentEntry() - list.data());
  std::uint64_t size_sum = 0;
  std::vector<std::string> names;
  std::size_t names_length = 0;  // of the name list: the names and a "*" between each two
  while (i < end_marker) {
    size_sum += list[i].size;
    names.push_back(BatchName(list[i]));
    names_length += names.back().size() + (names.size() > 1 ? 1 : 0);
    // The batch closes before the next name would take its list past its bound, so
    // that its request stays small whatever the names.
    const bool names_full =
        i + 1 < end_marker && names_length + 1 + BatchName(list[i + 1]).size() > kBatchNamesLimit;
    if (size_sum > kBatchLimit || i == end_marker - 1 || names_full) {
      const CURLcode sent = SendBatch(names);
      size_sum = 0;
      names.clear();
      names_length = 0;
      if (sent != CURLE_OK) {
        const File* current = stream_.CurrentEntry();
        // A file of this computer that could not be written: its box said which
        // and why; the server's text has nothing to add.
        if (stream_.LocalFileFailed()) return Fail(std::nullopt);
        if (stream_.LastBzResult() == BZ_DATA_ERROR_MAGIC && current->path != retry_mark) {
          // Once per entry: the server may have been replacing the file. Its file
          // is opened anew with the repeated reply, never a second time beside
          // the first.
          retry_mark = current->path;
          stream_.RestartEntry();
          i = static_cast<std::size_t>(current - list.data());
          continue;
        }
        // A failure that may pass: the entries from the current one on again.
        if (retries_.WaitBeforeRetry(sent, stream_.HttpStatus(), stream_.FailureCause(), progress_)) {
          stream_.RestartEntry();
          i = static_cast<std::size_t>(current - list.data());
          continue;
        }
        return ReportBatchFailure();
      }
      retries_.Succeeded();
      // A reply that ends before the batch's last stream did is a failed transfer.
      if (stream_.CurrentEntry() <= &list[i]) return Fail(stream_.CurrentEntry()->path);
    }
    ++i;
  }
  return {};
}

CURLcode DownloadStage::SendBatch(const std::vector<std::string>& names) {
  const std::string body = BatchRequestBody(names);
  curl_easy_setopt(runHandle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(runHandle_, CURLOPT_COPYPOSTFIELDS, body.c_str());
  return stream_.Perform(runHandle_);
}

std::string SingleTransferCause(const DownloadStream& stream, const File& requested, const std::string& url) {
  // The file's stream ended and more came (the transfer failed on an entry that
  // was never asked for).
  if (stream.CurrentEntry() != &requested && !stream.LocalFileFailed())
    return "The reply from " + url + " goes on after the file's bzip2 stream.";
  if (stream.LastBzResult() == BZ_DATA_ERROR_MAGIC)
    return "The reply from " + url + " is not bzip2 data:\n" + stream.ServerText();
  return stream.FailureCause();
}

StageResult DownloadStage::Succeed(std::int64_t status_message) {
  progress_.SetStatusMessage(status_message);
  progress_.Apply();
  return {};
}

StageResult DownloadStage::Fail(std::optional<std::string> box_text) {
  stream_.CloseOutput();
  progress_.Record().SetStatusIndex(message::kCouldNotUpdate);
  if (box_text) platform::ShowMessageBox(*box_text, kUnableToDownload, platform::MessageIcon::Error);
  progress_.Record().SetStatusText(progress_.Message(message::kCouldNotUpdate));
  progress_.Apply();
  // Without a text of its own the box that told the player was shown earlier.
  return FailureCause{.text = box_text.value_or(""), .caption = kUnableToDownload, .shown = Shown::Yes};
}

StageResult DownloadStage::ReportBatchFailure() {
  stream_.CloseOutput();
  progress_.Record().SetStatusIndex(message::kCouldNotUpdate);
  // The server's text is this stream's last reply that was not bzip2 data.
  // Filled field by field: GCC 12 takes the skipped members of a designated
  // initializer for uninitialised when a later one can throw.
  FailureCause cause;
  cause.text = WithCause(BatchFailureText(stream_.ServerText()) + "\n" + progress_.Message(message::kCaseSensitive),
                         stream_.FailureCause());
  cause.caption = kUnableToDownload;
  cause.serverText = stream_.ServerText();
  platform::ShowMessageBox(cause.text, cause.caption, platform::MessageIcon::Error);
  cause.shown = Shown::Yes;
  progress_.Record().SetStatusText(progress_.Message(message::kCouldNotUpdate));
  progress_.Apply();
  return cause;
}
