#include "Engine/Download/DownloadStream.h"

#include <bzlib.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "Platform/FileReplace.h"
#include "Platform/FileSystem.h"
#include "Framework/Exception.h"
#include "Framework/MessageBox.h"
#include "Platform/Text.h"
#include "Engine/FixedNumbers.h"
#include "Engine/Decode/DecoderThreads.h"
#include "Engine/Decode/ParallelDecoder.h"
#include "Engine/ProgressReporter.h"
#include "Engine/Download/ServerText.h"
#include "Core/RunLog.h"

namespace {

// Where the first file of a stage goes: the running launcher cannot be
// overwritten, so its own file name (as the system compares names) is written
// beside it as ".new".
std::string FirstFileTarget(const File& entry) {
  if (platform::IsExecutableFileName(entry.path)) return entry.path + ".new";
  return entry.path;
}

// Programs the update installs must run after a fresh install: ELF executables and
// scripts.
bool IsProgram(const std::string& content_start) {
  return content_start.starts_with("\x7F" "ELF") || content_start.starts_with("#!");
}

constexpr std::size_t kContentStartLength = 4;

constexpr const char* kUnableToDownload = "Unable to download...";

// The system's reason for a failed call on `path`, as a line of its own.
std::string CauseLine(const std::string& path, const platform::SystemError& error) {
  return "\n" + path + ": " + error.text;
}

// The folder part of a native path ("." for a bare name), for asking about space.
std::string FolderOf(const std::string& native_path) {
  const std::size_t slash = native_path.rfind('/');
  return slash == std::string::npos ? std::string(".") : native_path.substr(0, slash + 1);
}

// How many bzip2 streams the data holds from `entry` on: the entry a stage starts
// with (or that is requested again) has its file open whatever its listed size (a
// launcher entry may list 0 or no number); a later entry of size 0 with a path has
// no stream; the end marker (size 0, no path) ends the list.
std::size_t StreamsFrom(const File* entry) {
  const auto is_end = [](const File* e) { return e->size == 0 && e->path.empty(); };
  if (entry == nullptr || is_end(entry)) return 0;
  std::size_t streams = 1;
  for (const File* e = entry + 1; !is_end(e); ++e)
    if (e->size != 0) ++streams;
  return streams;
}

}  // namespace

DownloadStream::DownloadStream(ProgressReporter& progress, unsigned decoder_threads, std::uint64_t disk_space_reserve)
    : progress_(progress), diskSpaceReserve_(disk_space_reserve) {
  ENGINE_ASSERT(md5_.Valid(), engine_assert::Site::DigestContext);
  const unsigned jobs = ResolveDecoderThreads(decoder_threads);
  decoder_ = std::make_unique<ParallelDecoder>(progress_, static_cast<DecodeSink&>(*this), jobs);
  if (jobs <= 1) return;  // everything on the feeding thread
  writer_ = std::make_unique<WriterThread>(
      [this](const ReceivedChunk& chunk) { return ConsumeChunk(chunk) == chunk->size(); }, kReceivedBytesQueued);
}

DownloadStream::~DownloadStream() {
  writer_.reset();
  CloseFile();
}

void DownloadStream::StopWriting() {
  if (writer_) writer_->Drop();
}

void DownloadStream::Begin(File* first) {
  StopWriting();
  localFileFailed_ = false;
  current_ = first;
  stageFirst_ = first;
  reopen_ = false;
  written_.clear();
  decoder_->Restart(StreamsFrom(first));
}

std::uint64_t DownloadStream::PeakDecodedHeld() const { return decoder_->PeakDecodedHeld(); }

int DownloadStream::LastBzResult() const { return decoder_->LastBzResult(); }

CURLcode DownloadStream::Perform(CURL* handle) {
  localFileFailed_ = false;
  CURLcode result = CURLE_OK;
  try {
    result = TransferTarget::Perform(handle);
  } catch (...) {
    // What a callback threw (the player closing the window, say) ends the
    // transfer unsettled: the writer thread stops before the stream is left to
    // the code that handles it.
    StopWriting();
    throw;
  }
  if (!TransferEnded() && result == CURLE_OK) result = CURLE_WRITE_ERROR;
  return result;
}

bool DownloadStream::TransferEnded() {
  if (!writer_) return decoder_->FinishTransfer();
  // Also after a refused chunk, as when it had ended the transfer at once: what
  // arrived whole before it is written, on the writer thread.
  return writer_->Settle([this] { return decoder_->FinishTransfer(); });
}

void DownloadStream::Digest(const char* data, std::size_t size, engine_assert::Site site) {
  ENGINE_ASSERT(md5_.Update(data, size), site);
}

std::array<std::uint8_t, 16> DownloadStream::FinishDigest() {
  std::array<std::uint8_t, 16> result{};
  ENGINE_ASSERT(md5_.Finish(result), engine_assert::Site::DigestFinish);
  return result;
}

bool DownloadStream::Decoded(const char* data, std::size_t size) {
  // In steps of 64 KiB, so that the bounds are checked every step of a large block.
  for (std::size_t at = 0; at < size; at += kTransferBufferSize) {
    const auto step = static_cast<unsigned>(std::min(kTransferBufferSize, size - at));
    Digest(data + at, step, engine_assert::Site::DigestAfterData);
    if (!WriteDecompressed(data + at, step)) return false;
  }
  return true;
}

bool DownloadStream::StreamEnded() {
  // Every byte of the stream was handed to Decoded already.
  static const char kNothing[1] = {};
  return FinishEntry(kNothing, 0);
}

void DownloadStream::DecodeFailed(int bz_result, std::string_view chunk) {
  CloseFile();
  if (decodeFailures_ == DecodeFailures::Held) {
    decodeFailureHeld_ = true;
    return;
  }
  platform::ShowMessageBox(ChunkAsText(chunk.data(), chunk.size()), "BZ_Error: " + std::to_string(bz_result),
                           platform::MessageIcon::None);
}

void DownloadStream::NotBzip2(std::string_view chunk) {
  // Kept bytes being replayed are not a reply: the server's last text stays.
  if (decodeFailures_ == DecodeFailures::Held) return;
  serverText_ = ChunkAsText(chunk.data(), chunk.size());
}

void DownloadStream::CloseOutput() {
  StopWriting();
  CloseFile();
}

void DownloadStream::CloseFile() {
  output_.Close();  // an abandoned file: a close error adds nothing
  // The half-written file never reaches its name; the old file stays as it was.
  if (!temporaryPath_.empty()) (void)platform::RemoveFileIfPresent(std::exchange(temporaryPath_, {}));
}

platform::Status DownloadStream::MakeWrittenFilesDurable() const { return platform::SyncFileSystemsOf(written_); }

void DownloadStream::StartEntry(const std::string& target, engine_assert::Site digest_start) {
  outputPath_ = target;
  contentStart_.clear();
  decodedLength_ = 0;
  nextSpaceCheck_ = kDiskSpaceCheckStep;
  sha256Failed_ = !sha256_.Restart();
  ENGINE_ASSERT(md5_.Restart(), digest_start);
}

StageResult DownloadStream::CreateTemporary(const File& entry, const std::string& target) {
  const std::string native = platform::NativePath(target);
  // Never through a symbolic link: a link inside the installation could lead the
  // file (or the folder it is in) anywhere. The link is left as it is.
  const platform::LinkSearch links = platform::FindSymbolicLink(native);
  if (links.link) {
    ::FailureCause cause{.text = entry.path + "\n\"" + *links.link +
                                 "\" is a symbolic link: the launcher does not write through it.",
                         .caption = kUnableToDownload,
                         .path = native};
    platform::ShowMessageBox(cause.text, cause.caption, platform::MessageIcon::Error);
    cause.shown = Shown::Yes;
    return cause;
  }
  // A folder where the file belongs refuses it now, as opening it would have.
  if (platform::DirectoryExists(native)) return StageResult::SystemFailure(platform::SystemErrorFromCode(EISDIR), native);
  const std::string temporary = TemporaryPathFor(native);
  // What a killed run left under this name is of no use: the stream is decoded
  // anew. Removing it removes a planted link itself, never what it points to.
  (void)platform::RemoveFileIfPresent(temporary);
  output_ = platform::FileHandle::CreateNew(temporary);
  if (!output_.Valid()) return StageResult::SystemFailure(output_.Error(), temporary);
  temporaryPath_ = temporary;
  return {};
}

void DownloadStream::ShowFileFailure(const std::string& listed, const std::string& path,
                                     const platform::SystemError& error, platform::MessageIcon icon) {
  localFileFailed_ = true;
  // "File in use" only when another program holds the file: a read-only file, a
  // name too long or a full disk is said as such, under the file's name.
  if (platform::IsFileInUse(error)) {
    platform::ShowMessageBox(progress_.Message(message::kFileInUse) + CauseLine(path, error), error.CodeText(),
                             platform::MessageIcon::Error);
  } else {
    platform::ShowMessageBox(listed + CauseLine(path, error), error.CodeText(), icon);
  }
}

bool DownloadStream::OpenFirstEntry() {
  const std::string target = FirstFileTarget(*current_);
  if (const StageResult created = CreateTemporary(*current_, target); !created) {
    localFileFailed_ = true;
    if (!created.WasShown())
      ShowFileFailure(current_->path, created.Cause().path, created.Cause().system, platform::MessageIcon::Error);
    return false;
  }
  StartEntry(target, engine_assert::Site::FirstDigestStart);
  progress_.FileStarted(*current_, true);
  return true;
}

void DownloadStream::RestartEntry() {
  StopWriting();
  localFileFailed_ = false;
  CloseFile();
  reopen_ = current_ != nullptr && current_->size != 0;
}

bool DownloadStream::OpenNextEntry() {
  ++current_;
  // An entry of size 0 with a path has no stream in the data.
  while (current_->size == 0 && !current_->path.empty()) ++current_;
  if (current_->size == 0) return true;  // the end marker: nothing to open
  return OpenCurrentEntry();
}

bool DownloadStream::OpenCurrentEntry() {
  const File& entry = *current_;
  if (const StageResult created = CreateTemporary(entry, entry.path); !created) {
    localFileFailed_ = true;
    if (!created.WasShown())
      ShowFileFailure(entry.path, created.Cause().path, created.Cause().system, platform::MessageIcon::None);
    return false;
  }
  StartEntry(entry.path, engine_assert::Site::NextDigestStart);
  progress_.FileStarted(entry, false);
  return true;
}

bool DownloadStream::WithinBounds(unsigned produced) {
  decodedLength_ += produced;
  const File& entry = *current_;
  if (entry.length) {
    if (decodedLength_ <= *entry.length) return true;
    platform::ShowMessageBox(entry.path + "\nThe file is longer than its listed length of " +
                                 std::to_string(*entry.length) + " bytes.",
                             kUnableToDownload, platform::MessageIcon::Error);
    return false;
  }
  // Without a listed length, a stream may decode to anything: it must not fill the
  // disk. Asked every few megabytes, so small files never ask.
  if (decodedLength_ < nextSpaceCheck_) return true;
  nextSpaceCheck_ = decodedLength_ + kDiskSpaceCheckStep;
  const std::optional<std::uint64_t> available = platform::AvailableDiskSpace(FolderOf(temporaryPath_));
  if (!available || *available >= diskSpaceReserve_ + kDiskSpaceCheckStep) return true;
  platform::ShowMessageBox(entry.path + "\nStopped before the free disk space fell under " +
                               std::to_string(diskSpaceReserve_ / 1'000'000) + " MB.",
                           kUnableToDownload, platform::MessageIcon::Error);
  return false;
}

bool DownloadStream::WriteDecompressed(const char* buffer, unsigned produced) {
  if (!WithinBounds(produced)) return false;
  if (contentStart_.size() < kContentStartLength)
    contentStart_.append(buffer, std::min<std::size_t>(produced, kContentStartLength - contentStart_.size()));
  // Only entries that list a SHA-256 (those of signed lists) pay for it.
  if (current_->sha256 && !sha256Failed_ && !sha256_.Update(buffer, produced)) sha256Failed_ = true;
  const std::size_t written = output_.Write(buffer, produced);
  if (written == produced) return true;
  const platform::SystemError error = output_.Error();
  localFileFailed_ = true;
  platform::ShowMessageBox("n = " + std::to_string(written) +
                               ", sizeof(buffer) - strm.avail_out = " + std::to_string(produced) +
                               CauseLine(temporaryPath_, error),
                           error.CodeText(), platform::MessageIcon::Error);
  return false;
}

bool DownloadStream::Sha256Matches(const File& entry) {
  if (!entry.sha256) return true;
  std::array<std::uint8_t, 32> digest{};
  // A digest the system's library could not compute counts as a mismatch: the
  // file is not known to be the listed one.
  if (sha256Failed_ || !sha256_.Finish(digest)) return false;
  return digest == *entry.sha256;
}

bool DownloadStream::FinishEntry(const char* buffer, unsigned produced) {
  Digest(buffer, produced, engine_assert::Site::DigestAtStreamEnd);
  const auto digest = FinishDigest();
  if (!WriteDecompressed(buffer, produced)) return false;
  // A close that fails (a network file system reporting a lost write, a full disk
  // on delayed allocation) means the file is not what was digested.
  if (const platform::Status closed = output_.Close(); !closed) {
    localFileFailed_ = true;
    platform::ShowMessageBox(outputPath_ + CauseLine(temporaryPath_, closed.Error()), closed.Error().CodeText(),
                             platform::MessageIcon::Error);
    CloseFile();
    return false;
  }
  const File& finished = *current_;
  const std::string target = platform::NativePath(outputPath_);
  if (digest != finished.hash || !Sha256Matches(finished)) {
    // The new file is dropped and the old one stays; the transfer goes on. The flag
    // makes the stage fail once it has run, and lets the self-update refuse such a
    // launcher.
    CloseFile();
    platform::ShowMessageBox("Hashes mismatch!", finished.path, platform::MessageIcon::Error);
    digestMismatch_ = true;
    return OpenNextEntry();
  }
  if (const auto failure = platform::ReplaceFile(temporaryPath_, target)) {
    // The game running from this file is the usual cause on Windows.
    ShowFileFailure(outputPath_, target, *failure, platform::MessageIcon::Error);
    CloseFile();
    return false;
  }
  temporaryPath_.clear();
  // Run bits for programs; a file that keeps its mode cannot fail here, and one
  // that refuses the change still holds the right bytes, so the result is ignored.
  if (IsProgram(contentStart_)) platform::AddRunBits(target);
  written_.push_back(target);
  run_log::FileFetched(finished);
  return OpenNextEntry();
}

std::size_t DownloadStream::Consume(const char* data, std::size_t size) {
  if (!writer_) return ConsumeChunk(CopyReceivedChunk(data, size));
  // A chunk the writer thread refused ends the transfer here (the reason was
  // shown or recorded there); what it threw comes out of TransferEnded.
  if (writer_->Refused()) return 0;
  writer_->Post(data, size);
  return size;
}

std::size_t DownloadStream::ConsumeChunk(const ReceivedChunk& chunk) {
  if (progress_.ReceivedCount() == 0 || reopen_) {
    // The first bytes of the stage, or of an entry requested again from its start.
    const bool first = progress_.ReceivedCount() == 0 || current_ == stageFirst_;
    reopen_ = false;
    if (!(first ? OpenFirstEntry() : OpenCurrentEntry())) return 0;
    decoder_->Restart(StreamsFrom(current_));
  }
  return decoder_->Consume(chunk);
}

std::size_t DownloadWriteCallback(char* data, std::size_t size, std::size_t count, void* stream_pointer) {
  auto& stream = *static_cast<DownloadStream*>(stream_pointer);
  const std::size_t n = size * count;
  return stream.Guard([&] { return stream.Consume(data, n); });
}

std::string ResumePathFor(const std::string& target) {
  // A file name holds at most 255 bytes on Linux and 255 UTF-16 units on Windows
  // (never more units than UTF-8 bytes). A longer one is named by a digest of the
  // target's name instead: the same in every run, so the kept bytes are found
  // after a restart; their first line still names the entry they belong to.
  constexpr std::size_t kLongestName = 255;
  const std::string folder = platform::ParentFolder(target);
  const std::string name = target.substr(folder.size());
  const std::string_view suffix = kResumeSuffix;
  if (name.size() + suffix.size() <= kLongestName) return target + kResumeSuffix;
  return folder + "." + NameDigestText(name) + kResumeSuffix;
}

std::string ChunkAsText(const char* data, std::size_t size) { return PrintableText(std::string_view(data, size)); }
