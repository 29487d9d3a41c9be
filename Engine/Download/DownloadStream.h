#pragma once
// The streaming transfer of every file download: each entry of a download list
// arrives as one bzip2 stream, back to back in list order, over as many chunks and
// transfers as it takes. Each chunk is decompressed in 64 KiB steps, digested and
// written in one pass; when an entry's stream ends its file is closed, its MD5
// compared with the list, and the next entry's file opened. Nothing compressed
// touches the disk and no file is read back.
//
// One owner, the update run; fed on the run's thread (libcurl calls the write
// callback there). Whatever a transfer cut short leaves behind (an open file, an
// unfinished stream) is released with the owner or by the next Begin.
//
// The bytes go through one pipeline whatever the job count: the block splitter
// and the block decoder (ParallelDecoder), written here in order. With one job it
// all runs on the run's thread, inside Consume, and no thread is started. With
// more, the run's thread only receives: each chunk goes to a writer thread
// (WriterThread), which splits, hands the blocks to the decoder threads, digests
// and writes; a chunk it refuses ends the transfer at the next chunk or when the
// transfer ends (TransferEnded), and the state below is read once it has ended.
// A chunk is copied once on arrival and owned from then on (ReceivedChunk).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Digest.h"
#include "Platform/Files.h"
#include "Framework/MessageBox.h"
#include "Engine/AssertionSites.h"
#include "Engine/Download/CurlHandle.h"
#include "Engine/Decode/DecodeSink.h"
#include "Engine/Download/ReceivedChunk.h"
#include "Engine/Download/TemporaryFiles.h"
#include "Engine/Download/WriterThread.h"
#include "Engine/StageResult.h"
#include "Core/FileUtils.h"

class ProgressReporter;
class ParallelDecoder;

inline constexpr std::size_t kTransferBufferSize = 65'536;  // decoded bytes digested and written per step
// Received bytes waiting for the writer thread (more than one job) at most.
inline constexpr std::size_t kReceivedBytesQueued = 4u << 20;

// Each file is written under a temporary name in the same folder (TemporaryFiles.h)
// and renamed over its name only once its stream ended and its digest matched.
// A stream without a listed length stops before the disk's free space falls under
// this reserve; the space is asked again after every step of decoded bytes.
inline constexpr std::uint64_t kDiskSpaceReserve = TransferLimits{}.diskSpaceReserve;
inline constexpr std::uint64_t kDiskSpaceCheckStep = 16ull << 20;

// Where the compressed bytes of a large file received so far are kept, so that a
// cut transfer resumes instead of starting over: "<name>.tarnholt-bz2" beside the
// target, or "." + a digest of the name + ".tarnholt-bz2" where that would pass the
// 255-character limit of a file name. Pure; any thread.
inline constexpr const char* kResumeSuffix = ".tarnholt-bz2";
std::string ResumePathFor(const std::string& target);

class DownloadStream : public TransferTarget, private DecodeSink {
 public:
  // `decoder_threads`: the blocks decoded at once; 1 decodes on the feeding
  // thread and starts no thread, 0 means one decoder thread per logical
  // processor, more that many (ResolveDecoderThreads). Throws std::system_error
  // when a thread cannot be started. `disk_space_reserve`:
  // the free space a stream without a listed length leaves on the disk.
  explicit DownloadStream(ProgressReporter& progress, unsigned decoder_threads = 1,
                          std::uint64_t disk_space_reserve = kDiskSpaceReserve);
  ~DownloadStream();
  DownloadStream(const DownloadStream&) = delete;
  DownloadStream& operator=(const DownloadStream&) = delete;

  // Makes `first` the current entry: an entry of a list that ends with the end
  // marker and that keeps its size while the stream uses it. The first bytes of a
  // stage are recognised by the reporter's received count being 0, which the
  // caller sets together with the planned total. Forgets the files of an earlier
  // stage.
  void Begin(File* first);

  // Consumes one chunk of the reply (copied: the bytes need not outlive the
  // call). Returns `size` when it was consumed whole (with more than one job:
  // handed to the writer thread), 0 to abort the transfer, always after the
  // reason was shown or recorded (see LastBzResult). Rethrows what the writer
  // thread threw (here or in TransferEnded).
  std::size_t Consume(const char* data, std::size_t size);

  // Performs a transfer into this stream (TransferTarget::Perform), then ends it
  // (TransferEnded); a failure found then makes the result CURLE_WRITE_ERROR.
  // Rethrows what a callback threw, after the writer thread has stopped: the
  // chunks it had not yet taken are dropped.
  CURLcode Perform(CURL* handle);
  // The transfer that fed Consume has ended: the writer thread takes every chunk
  // received and every complete block in flight is written, so the caller sees
  // the state the whole reply leaves. False after a failure found then,
  // or a chunk the writer thread refused. Perform calls it; a caller that feeds
  // Consume itself calls it at the end of each transfer. Rethrows what the writer
  // thread threw.
  bool TransferEnded();

  // The entry whose stream comes next, or the end marker.
  File* CurrentEntry() const { return current_; }
  // The last result in libbz2's terms: BZ_DATA_ERROR_MAGIC (-5) after a reply that
  // is not bzip2 data where a stream should begin; ServerText then holds that
  // chunk, the decoder is ready for a new stream and the current
  // entry's file stays open with nothing written since its stream began.
  int LastBzResult() const;
  // The last reply of this stream's transfers that was not bzip2 data, as text
  // (ChunkAsText); empty until there was one. Bytes replayed while decoding
  // failures are held never replace it. Read it once the transfer has ended.
  const std::string& ServerText() const { return serverText_; }
  // Whether a completed file's digest differed from its listed one since the flag
  // was last cleared.
  bool DigestMismatch() const { return digestMismatch_; }
  void ClearDigestMismatch() { digestMismatch_ = false; }
  // The most decoded bytes held unwritten at once (the decoder's bound on
  // memory).
  std::uint64_t PeakDecodedHeld() const;
  // Whether the last transfer ended because a file on this computer could not be
  // created, written, closed or put in its place; its box said which and why.
  bool LocalFileFailed() const { return localFileFailed_; }
  // Whether a file is open for the current entry.
  bool OutputOpen() const { return output_.Valid(); }

  // While held, a decoding failure (corrupt data) shows no box: it is only
  // recorded, for DecodeFailureHeld. For replaying kept bytes, whose failure the
  // caller answers by fetching the file anew. Run's thread, between transfers.
  enum class DecodeFailures { Shown, Held };
  void SetDecodeFailures(DecodeFailures mode) {
    decodeFailures_ = mode;
    decodeFailureHeld_ = false;
  }
  // Whether a decoding failure was held since SetDecodeFailures.
  bool DecodeFailureHeld() const { return decodeFailureHeld_; }

  // The current entry's stream is requested again from its beginning after a
  // failed transfer: its file is dropped, and the next bytes open it anew.
  void RestartEntry();

  // Closes the file of an abandoned transfer (a close error changes nothing then)
  // and removes it: the entry's old file stays as it was. Chunks the writer thread
  // has not taken yet are dropped.
  void CloseOutput();
  // Puts every file completed since Begin durably on disk; the system's error when
  // that fails.
  platform::Status MakeWrittenFilesDurable() const;

 private:
  // Consume's work on the chunk: on the run's thread with one job, on the writer
  // thread with more.
  std::size_t ConsumeChunk(const ReceivedChunk& chunk);
  // Drops what the writer thread holds (a transfer abandoned by an exception
  // leaves chunks there); nothing without one.
  void StopWriting();
  // CloseOutput without touching the writer thread (called from it).
  void CloseFile();
  bool OpenFirstEntry();
  bool OpenNextEntry();
  bool OpenCurrentEntry();
  bool FinishEntry(const char* buffer, unsigned produced);
  bool WriteDecompressed(const char* buffer, unsigned produced);
  // Whether the bytes written for `entry` match its listed SHA-256 (true when it
  // lists none). Finishes the running digest.
  bool Sha256Matches(const File& entry);
  // `digest_start` names the assertion site of the digest's restart.
  void StartEntry(const std::string& target, engine_assert::Site digest_start);
  // The MD5 of the entry's bytes; a failure of the system's library is the
  // assertion of `site` (FinishDigest: its own site).
  void Digest(const char* data, std::size_t size, engine_assert::Site site);
  std::array<std::uint8_t, 16> FinishDigest();
  // The box for a file that cannot be created or put in place: message 13 when
  // another program holds it, otherwise the listed path with the system's reason
  // for `path`, under the error code, with `icon`.
  void ShowFileFailure(const std::string& listed, const std::string& path, const platform::SystemError& error,
                       platform::MessageIcon icon);
  // Opens the temporary file for `target` (the listed path, or the launcher's
  // ".new"). A failure is shown already (a symbolic link on the way) or carries
  // the system's error and the path it concerns, for the caller's box.
  StageResult CreateTemporary(const File& entry, const std::string& target);
  // Counts `produced` decoded bytes of the current entry; false after a box when
  // they pass its listed length or the disk's reserve.
  bool WithinBounds(unsigned produced);
  // The decoders' way to the files (DecodeSink).
  bool Decoded(const char* data, std::size_t size) override;
  bool StreamEnded() override;
  void DecodeFailed(int bz_result, std::string_view chunk) override;
  void NotBzip2(std::string_view chunk) override;

  ProgressReporter& progress_;
  const std::uint64_t diskSpaceReserve_;
  platform::Digest md5_{platform::DigestAlgorithm::Md5};
  platform::FileHandle output_;
  std::string outputPath_;          // the file being written, as listed
  std::string temporaryPath_;       // where it is written until it is complete
  std::uint64_t decodedLength_ = 0;   // bytes of the current entry decoded so far
  std::uint64_t nextSpaceCheck_ = 0;  // when to ask for the free disk space again
  std::string contentStart_;        // its first bytes, to recognise programs
  // SHA-256 of the bytes written for the current entry, beside the MD5;
  // compared when the entry lists one.
  platform::Digest sha256_{platform::DigestAlgorithm::Sha256};
  bool sha256Failed_ = false;       // the system's library failed on this entry
  File* current_ = nullptr;
  File* stageFirst_ = nullptr;      // the stage's first entry (the launcher's ".new" rule)
  bool reopen_ = false;             // the current entry's file opens with the next bytes
  bool digestMismatch_ = false;
  DecodeFailures decodeFailures_ = DecodeFailures::Shown;
  bool decodeFailureHeld_ = false;  // written by the writer thread, read after TransferEnded
  std::string serverText_;          // likewise
  bool localFileFailed_ = false;  // see LocalFileFailed
  std::vector<std::string> written_;  // files completed since Begin
  std::unique_ptr<ParallelDecoder> decoder_;  // the block pipeline
  // With more than one job; last, so that it stops before anything it uses goes.
  std::unique_ptr<WriterThread> writer_;
};

// libcurl write callback of every file download; `stream` is the DownloadStream.
std::size_t DownloadWriteCallback(char* data, std::size_t size, std::size_t count, void* stream);

// A received chunk as text for a box or the server text: printable text kept,
// other bytes escaped, cut when long (PrintableText). Any thread.
std::string ChunkAsText(const char* data, std::size_t size);
