#include "Engine/Download/ResumeFile.h"

#include <bzlib.h>

#include <cctype>
#include <charconv>
#include <limits>
#include <vector>

#include "Platform/FileReplace.h"
#include "Framework/RunLog.h"
#include "Engine/Download/DownloadStream.h"

namespace {

// The side file's first line: what the kept bytes are the start of.
std::string HeaderFor(const File& entry) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string header = "tarnholt-resume ";
  for (const std::uint8_t byte : entry.hash) {
    header += kDigits[byte >> 4];
    header += kDigits[byte & 15];
  }
  return header + " " + std::to_string(entry.size) + "\n";
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != start[i]) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::uint64_t> ContentRangeStart(std::string_view value) {
  value = Trimmed(value);
  if (!StartsWithIgnoringCase(value, "bytes ")) return std::nullopt;
  value = Trimmed(value.substr(6));
  std::uint64_t first = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), first);
  if (error != std::errc() || end == value.data() || end == value.data() + value.size() || *end != '-')
    return std::nullopt;
  return first;
}

ResumeFile::ResumeFile(const File& entry)
    : path_(ResumePathFor(platform::NativePath(entry.path))),
      header_(HeaderFor(entry)),
      listedSize_(entry.size),
      fileBytes_(entry.length.value_or(entry.size)),
      listedPath_(entry.path) {}

bool ResumeFile::RoomToKeep() const {
  constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();
  if (listedSize_ == 0 || listedSize_ == kUnknown || fileBytes_ == kUnknown) return true;
  const std::size_t slash = path_.rfind('/');
  const std::optional<std::uint64_t> available =
      platform::AvailableDiskSpace(slash == std::string::npos ? std::string(".") : path_.substr(0, slash + 1));
  if (!available) return true;
  // What is still to come: the rest of the compressed bytes into the side file,
  // and the file's share of bytes for them.
  const std::uint64_t coming = received_ < listedSize_ ? listedSize_ - received_ : 0;
  const long double file_share = static_cast<long double>(fileBytes_) * coming / listedSize_;
  return static_cast<long double>(*available) >= static_cast<long double>(coming) + file_share;
}

void ResumeFile::StopKeepingForSpace() {
  platform::LogLine("the disk is short of space: the received bytes of " + listedPath_ +
                    " are not kept for resuming, so that the file itself fits");
  keeping_ = false;
  Remove();
}

ResumeFile::~ResumeFile() = default;

ResumeFile::Replay ResumeFile::ReplayInto(DownloadStream& stream) {
  kept_ = 0;
  const std::optional<std::uint64_t> size = platform::RegularFileSize(path_);
  if (!size) {
    Remove();  // nothing kept, or something that is no side file (a link is removed itself)
    return Replay::Replayed;
  }
  platform::FileHandle input = platform::FileHandle::OpenForRead(path_);
  std::string header(header_.size(), '\0');
  const platform::ErrorOr<std::size_t> header_read = input.Valid() ? input.Read(header.data(), header.size())
                                                                    : platform::ErrorOr<std::size_t>(std::size_t{0});
  // Bytes of another version of the file, or more than the whole file: of no use.
  if (!header_read || *header_read != header.size() || header != header_ || *size - header.size() > listedSize_) {
    input.Close();
    Remove();
    return Replay::Replayed;
  }
  // Bytes that do not decode are the side file's fault, not the server's: no box,
  // and the stream's server text stays that of the last reply (held failures).
  stream.SetDecodeFailures(DownloadStream::DecodeFailures::Held);
  const auto refused = [&] {
    const bool undecodable = stream.DecodeFailureHeld() || stream.LastBzResult() == BZ_DATA_ERROR_MAGIC;
    stream.SetDecodeFailures(DownloadStream::DecodeFailures::Shown);
    kept_ = 0;
    return undecodable ? Replay::Undecodable : Replay::Refused;
  };
  std::vector<char> buffer(kTransferBufferSize);
  for (;;) {
    const platform::ErrorOr<std::size_t> read = input.Read(buffer.data(), buffer.size());
    // A side file that cannot be read to its end: what was replayed stays valid,
    // and the rest is asked for from there.
    if (!read || *read == 0) break;
    if (stream.Consume(buffer.data(), *read) != *read) return refused();
    kept_ += *read;
  }
  input.Close();
  if (!stream.TransferEnded()) return refused();
  stream.SetDecodeFailures(DownloadStream::DecodeFailures::Shown);
  return Replay::Replayed;
}

bool ResumeFile::OpenForKeeping() {
  output_.Close();
  if (kept_ > 0) {
    output_ = platform::FileHandle::OpenForAppend(path_);
    return output_.Valid();
  }
  (void)platform::RemoveFileIfPresent(path_);
  output_ = platform::FileHandle::CreateNew(path_);
  if (output_.Valid() && output_.Write(header_.data(), header_.size()) == header_.size()) return true;
  Remove();
  return false;
}

CURLcode ResumeFile::Fetch(CURL* handle, DownloadStream& stream) {
  stream_ = &stream;
  handle_ = handle;
  replyChecked_ = false;
  startOverAsked_ = false;
  refusal_.clear();
  // The stream holds the kept bytes: the rest is asked for even when the side
  // file is dropped below.
  asked_ = kept_;
  received_ = kept_;
  contentRange_.clear();
  keeping_ = OpenForKeeping();
  nextSpaceCheck_ = received_ + kResumeSpaceCheckStep;
  if (keeping_ && !RoomToKeep()) StopKeepingForSpace();
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ResumeFile::WriteCallback);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ResumeFile::HeaderCallback);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
  const std::string range = std::to_string(asked_) + "-";
  curl_easy_setopt(handle, CURLOPT_RANGE, asked_ > 0 ? range.c_str() : nullptr);
  const CURLcode result = stream.Perform(handle);
  // The kept bytes need not be durable: a side file cut short by a crash is a
  // shorter prefix, and damaged bytes fail the digest.
  (void)output_.Close();
  return result;
}

std::size_t ResumeFile::WriteCallback(char* data, std::size_t size, std::size_t count, void* self) {
  auto& file = *static_cast<ResumeFile*>(self);
  return file.stream_->Guard([&] { return file.Write(data, size * count); });
}

std::size_t ResumeFile::HeaderCallback(char* line, std::size_t size, std::size_t count, void* self) {
  auto& file = *static_cast<ResumeFile*>(self);
  const std::size_t length = size * count;
  return file.stream_->Guard([&] {
    const std::string_view text(line, length);
    // Each reply of a redirect chain begins with its status line.
    if (text.starts_with("HTTP/")) file.contentRange_.clear();
    if (StartsWithIgnoringCase(text, "content-range:")) file.contentRange_ = Trimmed(text.substr(14));
    return length;
  });
}

std::size_t ResumeFile::Write(const char* data, std::size_t size) {
  if (!replyChecked_) {
    replyChecked_ = true;
    if (!AcceptReply()) return 0;
  }
  // A server that sends more than the listed compressed size sends no such file:
  // neither the memory nor the side file nor the disk takes more of it.
  if (received_ > listedSize_ || size > listedSize_ - received_) {
    refusal_ = "The reply is longer than the file's listed size of " + std::to_string(listedSize_) + " bytes.";
    return 0;
  }
  received_ += size;
  if (keeping_ && received_ >= nextSpaceCheck_) {
    nextSpaceCheck_ = received_ + kResumeSpaceCheckStep;
    if (!RoomToKeep()) StopKeepingForSpace();
  }
  Keep(data, size);
  return stream_->Consume(data, size);
}

bool ResumeFile::AcceptReply() {
  if (asked_ == 0) return true;
  long status = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  if (status == 206 && ContentRangeStart(contentRange_) == asked_) return true;
  StartOver();
  if (status == 206) {
    // Some other part of the file: of no use. Asked for again from its start.
    startOverAsked_ = true;
    return false;
  }
  // The whole file (a server that ignores ranges): taken from this reply.
  return true;
}

void ResumeFile::StartOver() {
  kept_ = 0;
  asked_ = 0;
  received_ = 0;
  keeping_ = OpenForKeeping();
  stream_->RestartEntry();
}

void ResumeFile::Keep(const char* data, std::size_t size) {
  if (!keeping_) return;
  if (output_.Write(data, size) == size) {
    kept_ += size;
    return;
  }
  // A full disk, for example: the transfer goes on, only resuming is lost.
  keeping_ = false;
  Remove();
}

void ResumeFile::Remove() {
  (void)output_.Close();  // a side file being dropped: a close error changes nothing
  (void)platform::RemoveFileIfPresent(path_);
  kept_ = 0;
}
