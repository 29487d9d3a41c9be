#pragma once
// The download stage: every entry the check left is fetched, large ones alone with
// a GET of their compressed form, all others in POST batches to download.php whose
// replies carry many compressed files back to back. The streaming transfer
// decompresses, verifies and writes them as they arrive.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Download/CurlHandle.h"
#include "Engine/Download/RetrySchedule.h"
#include "Engine/StageResult.h"
#include "Core/FileUtils.h"

class DownloadStream;
class ProgressReporter;

// bzip2 of `bytes` in one call (block size 9, work factor 0). Asserts that it
// succeeds, which it always does with its output size. Any thread.
std::string Bz2Compress(std::string_view bytes);

// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two upper-case
// hexadecimal digits. Any thread.
std::string PercentEncode(std::string_view bytes);

// The URL of a single large file: the server address, the entry's UTF-8 path with
// "/" separators, percent-encoded but for the "/", and ".bz2". Any thread.
std::string SingleFileUrl(std::string_view server_address, std::string_view listed_path);

// The URL a single file is fetched from: the server address and the entry's
// object address when the list gives one (an address that changes with the
// content, so no cache can hand out an older file for it), else SingleFileUrl.
// Any thread.
std::string EntryUrl(std::string_view server_address, const File& entry);

// The form body of a batch: "files=" and the percent-encoded bzip2 of the names
// joined by "*" (each the entry's UTF-8 path, backslashes kept, and ".bz2").
// Any thread.
std::string BatchRequestBody(const std::vector<std::string>& names);

// Creates every folder the listed paths need, parents first. A folder that cannot
// be created is shown (its path, the error code as caption) and is the result's
// cause. Run's thread.
StageResult CreateFolders(const std::vector<File>& list);

// Why the failed transfer of the one file `requested` from `url` into `stream`
// failed, for the line under its path: the reply not bzip2 data (with its text),
// more than the file's stream, or libcurl's reason; empty when a box of the stream
// said it. Run's thread.
std::string SingleTransferCause(const DownloadStream& stream, const File& requested, const std::string& url);

class DownloadStage {
 public:
  // `run_handle` is the run's transfer handle, which carries every batch.
  DownloadStage(const DownloadSettings& settings, ProgressReporter& progress, DownloadStream& stream,
                CURL* run_handle)
      : settings_(settings), progress_(progress), stream_(stream), runHandle_(run_handle), retries_(settings.limits) {}

  // Fetches every entry of `list` (the check's download list: entries to fetch
  // followed by the end marker, or empty; large entries first) with `planned_total`
  // bytes in all. Done when everything arrived and matched its digest, or nothing
  // was to fetch; otherwise the failure, shown already (status message 3). Throws
  // platform::Exception for what a step throws. Run's thread.
  StageResult Run(std::vector<File>& list, std::int64_t planned_total);

 private:
  StageResult FetchSingle();
  StageResult RunBatches(std::vector<File>& list);
  CURLcode SendBatch(const std::vector<std::string>& names);
  // Ends the stage as failed: status message 3, after the "Unable to download..."
  // box with `box_text` when there is one.
  StageResult Fail(std::optional<std::string> box_text);
  // The batch failure's box, naming the server's text when it sent one.
  StageResult ReportBatchFailure();
  StageResult Succeed(std::int64_t status_message);
  void CreateGameFolder();

  const DownloadSettings& settings_;
  ProgressReporter& progress_;
  DownloadStream& stream_;
  CURL* runHandle_;
  RetrySchedule retries_;
};
