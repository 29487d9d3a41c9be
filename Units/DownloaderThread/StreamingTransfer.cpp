// The write callback of every file download: each entry arrives as one bzip2
// stream, back to back in list order, possibly over several chunks and transfers.
// Each chunk is decompressed in 64 KiB steps, digested and written in one pass;
// when an entry's stream ends its file is closed, its MD5 compared with the list,
// and the next entry's file opened. Nothing compressed touches the disk and no
// file is read back.
#include <bzlib.h>

#include "Platform/Exception.h"
#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Text.h"
#include "Units/DownloaderThread.h"
#include "Units/DownloaderThread/CallbackGuard.h"

namespace {

// Where the first file of a stage goes: the running launcher cannot be
// overwritten, so its own file name (exact case) is written beside it as ".new".
std::string FirstFileTarget(const File& entry) {
  if (entry.path == platform::ExecutableFileName()) return entry.path + ".new";
  return entry.path;
}

// Writes k decompressed bytes to the output file; shows the write failure box
// (written and expected counts, the error code as caption) when it falls short.
bool WriteDecompressed(TDownloaderThread& run, const char* buffer, unsigned k) {
  const std::size_t written = run.outputFile.Write(buffer, k);
  if (written == k) return true;
  const int error = run.outputFile.Error();
  platform::ShowMessageBox(
      "n = " + std::to_string(written) + ", sizeof(buffer) - strm.avail_out = " + std::to_string(k),
      std::to_string(error), platform::MessageIcon::Error);
  return false;
}

// The current entry's stream has ended: move to the next entry with data and open
// its file. False after a box when that file cannot be created.
bool OpenNextEntry(TDownloaderThread& run) {
  ++run.currentEntry;
  // An entry of size 0 with a path has no stream in the data.
  while (run.currentEntry->size == 0 && !run.currentEntry->path.empty()) ++run.currentEntry;
  if (run.currentEntry->size == 0) return true;  // the end marker: nothing to open
  const File& entry = *run.currentEntry;
  run.outputFile = platform::FileHandle::CreateForWrite(platform::NativePath(entry.path));
  if (!run.outputFile.Valid()) {
    platform::ShowMessageBox(entry.path, std::to_string(run.outputFile.Error()), platform::MessageIcon::None);
    return false;
  }
  run.decoder.Start(299, 300);
  run.ReportFileStart(entry, false);
  return true;
}

// The stream of the current entry is complete in `buffer` (its last k bytes).
bool FinishEntry(TDownloaderThread& run, const char* buffer, unsigned k) {
  run.decoder.Digest(buffer, k, 274);
  const auto digest = run.decoder.FinishDigest(275);
  if (!WriteDecompressed(run, buffer, k)) return false;
  // The bytes are written; an error that only closing reports is not detectable
  // on every system and is ignored on purpose, like the platform's own close.
  run.outputFile.Close();
  run.decoder.EndDecompressor();
  const File& finished = *run.currentEntry;
  if (digest != finished.hash) {
    // The file stays as written and the transfer goes on; the flag lets the
    // self-update refuse such a launcher.
    platform::ShowMessageBox("Hashes mismatch!", finished.path, platform::MessageIcon::Error);
    run.digestMismatch = true;
  }
  return OpenNextEntry(run);
}

std::size_t ConsumeChunk(TDownloaderThread& run, char* data, std::size_t n) {
  if (run.receivedCount == 0) {
    // The first bytes of the stage: open the first entry's file.
    const File& entry = *run.currentEntry;
    run.outputFile = platform::FileHandle::CreateForWrite(platform::NativePath(FirstFileTarget(entry)));
    if (!run.outputFile.Valid()) {
      platform::ShowMessageBox(run.GetMessageText(13), std::to_string(run.outputFile.Error()),
                               platform::MessageIcon::Error);
      return 0;
    }
    run.decoder.Start(246, 247);
    run.ReportFileStart(entry, true);
  }

  run.decoder.SetInput(data, static_cast<unsigned>(n));
  char buffer[kTransferBufferSize];
  while (run.decoder.InputLeft() > 0) {
    const unsigned input_left = run.decoder.InputLeft();
    unsigned k = 0;
    const int result = run.decoder.Decompress(buffer, sizeof buffer, k);
    run.lastBzResult = result;
    if (result == BZ_OK) {
      run.decoder.Digest(buffer, k, 269);
      if (!WriteDecompressed(run, buffer, k)) return 0;
    } else if (result == BZ_STREAM_END) {
      if (!FinishEntry(run, buffer, k)) return 0;
    } else if (result == BZ_DATA_ERROR_MAGIC) {
      // Not bzip2 where a stream should begin (an error page, a "Missing" notice):
      // keep the text for the caller's report and make the decompressor ready for
      // a repeated request. The file stays open, nothing written since its stream
      // began.
      run.decoder.EndDecompressor();
      LastServerText() = ChunkAsText(data, n);
      if (!run.decoder.RestartDecompressor()) throw platform::Exception("311");
      run.receivedCount += static_cast<std::int64_t>(n - input_left);
      return 0;
    } else {
      // Corrupt data, or data after the last expected stream (BZ_PARAM_ERROR: no
      // stream is active then).
      run.outputFile.Close();  // the transfer is abandoned; a close error adds nothing
      run.decoder.EndDecompressor();
      platform::ShowMessageBox(ChunkAsText(data, n), "BZ_Error: " + std::to_string(result),
                               platform::MessageIcon::None);
      return 0;
    }
  }
  run.ReportChunkProgress(static_cast<std::int64_t>(n), run.decoder.ConsumedInStream());
  return n;
}

}  // namespace

std::size_t DownloadWriteCallback(char* data, std::size_t size, std::size_t count, void* run_pointer) {
  auto& run = *static_cast<TDownloaderThread*>(run_pointer);
  const std::size_t n = size * count;
  return GuardCallback(run, [&] { return ConsumeChunk(run, data, n); });
}

std::string& LastServerText() {
  static std::string text;
  return text;
}

std::string ChunkAsText(const char* data, std::size_t size) {
  return platform::Utf16ToUtf8(platform::Utf8ToUtf16(std::string_view(data, size)));
}
