#pragma once
// Resuming a large file: the compressed bytes received for it are kept in a side
// file beside its target (ResumePathFor), so that a transfer cut short goes on
// where it stopped, on the next attempt of the same run or after a restart. The
// kept bytes are replayed into the download stream (the decoder and the digest see
// the whole stream, as if it had arrived in one piece), then only the rest is asked
// for with "Range: bytes=N-". The whole file's digest is verified as always.
//
// The side file begins with one line naming the entry's listed MD5 and size, so
// that bytes of an earlier version of the file are never taken for the listed one:
// such a side file is removed and the file fetched from its start.
//
// The side file competes with the file for the disk: when the free space would
// not hold what is still to come of both (asked when a transfer starts and after
// every kResumeSpaceCheckStep bytes kept), the side file is dropped and the
// download goes on without it. Resuming is a convenience; the file comes first.
//
// One ResumeFile per single-file fetch; run's thread only (libcurl calls the
// transfer's callbacks there).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Files.h"
#include "Engine/Download/CurlHandle.h"
#include "Core/FileUtils.h"

class DownloadStream;

inline constexpr std::uint64_t kResumeSpaceCheckStep = 4ull << 20;

// The first byte of a 206 reply's Content-Range value ("bytes 100-199/200" gives
// 100); nothing when the value is not a byte range. Pure; any thread.
std::optional<std::uint64_t> ContentRangeStart(std::string_view value);

class ResumeFile {
 public:
  // For `entry`, whose file the download stream is about to receive.
  explicit ResumeFile(const File& entry);
  ~ResumeFile();
  ResumeFile(const ResumeFile&) = delete;
  ResumeFile& operator=(const ResumeFile&) = delete;

  // What a replay of the kept bytes came to.
  enum class Replay {
    Replayed,     // the kept bytes (perhaps none) went into the stream; ask for the rest
    Undecodable,  // they are not the start of the file's bzip2 stream: no box was shown
    Refused,      // the stream refused them for another reason (a file that cannot be written): the box was shown
  };
  // Feeds the kept bytes into `stream` as received bytes and ends that "transfer",
  // so that every complete block is written. A side file that does not belong to
  // the entry, or cannot be read, is removed first and nothing is replayed. After
  // Undecodable the caller removes the side file and fetches the file whole.
  Replay ReplayInto(DownloadStream& stream);
  // The compressed bytes kept (after ReplayInto: those replayed).
  std::uint64_t KeptBytes() const { return kept_; }

  // Performs the GET of the rest of the file on `handle` (its URL and options set)
  // into `stream`, keeping every byte received, up to the entry's listed size: a
  // reply that goes past it is abandoned (Refusal). With bytes kept, asks for the rest
  // only: a 200 reply (a server that ignores ranges) starts the file over from this
  // reply; a 206 reply that does not start where asked is abandoned
  // (StartOverAsked) after the kept bytes were dropped. Returns libcurl's result.
  CURLcode Fetch(CURL* handle, DownloadStream& stream);
  // Whether the last Fetch was abandoned because the server's range did not start
  // where it was asked to: the file is to be asked for again from its start.
  bool StartOverAsked() const { return startOverAsked_; }
  // Why the last Fetch was abandoned when the reply, with the bytes kept before
  // it, passed the entry's listed size (the compressed file is never longer): a
  // line for the failure box. Empty otherwise.
  const std::string& Refusal() const { return refusal_; }

  // Removes the side file: the file is in place, or its bytes are of no use.
  void Remove();

 private:
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t HeaderCallback(char* line, std::size_t size, std::size_t count, void* self);
  std::size_t Write(const char* data, std::size_t size);
  // The first bytes of a reply: whether the reply goes on from the kept bytes.
  bool AcceptReply();
  // Empties the side file (only its line stays) and restarts the entry's stream.
  void StartOver();
  // Appends received bytes; a side file that cannot be written is given up (the
  // transfer goes on without it).
  void Keep(const char* data, std::size_t size);
  bool OpenForKeeping();
  // Whether the disk holds the rest of the side file and of the file itself
  // (true when the free space cannot be asked or the sizes are not known).
  bool RoomToKeep() const;
  // Drops the side file for want of space (logged); the transfer goes on.
  void StopKeepingForSpace();

  std::string path_;    // the side file
  std::string header_;  // its first line
  std::uint64_t listedSize_;
  std::uint64_t fileBytes_;  // decoded bytes the file takes: its listed length, else its listed size
  std::string listedPath_;
  std::uint64_t kept_ = 0;
  std::uint64_t nextSpaceCheck_ = 0;
  platform::FileHandle output_;
  bool keeping_ = true;  // false once the side file could not be written
  // The reply being received.
  DownloadStream* stream_ = nullptr;
  CURL* handle_ = nullptr;
  bool replyChecked_ = false;
  bool startOverAsked_ = false;
  std::uint64_t asked_ = 0;     // the first byte the request asked for
  std::uint64_t received_ = 0;  // bytes of the entry's stream fed so far: kept and received
  std::string refusal_;
  std::string contentRange_;
};
