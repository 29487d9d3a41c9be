#pragma once
// Replacing a file safely: the one way every tool (packsmith, rescomp, the skin
// painter, publish) and the launcher write a file that others read.
//
// The new contents go to a temporary file in the target's own folder, created
// exclusively (O_CREAT | O_EXCL / CREATE_NEW, under an unpredictable name, so
// nothing planted under a guessable name is ever opened) and renamed over the
// target only when complete and flushed. Readers therefore see the old file or the
// new one, never a half-written one. The temporary file is removed when anything
// fails, when the writer is destroyed without Commit, and on Linux when the process
// gets SIGINT or SIGTERM (the signal's previous handling then goes on as before).
//
// The target:
// - a symbolic link is refused when LinkAtPath::Refuse is given (the link stays as
//   it is); otherwise it is resolved first: the file it points to is replaced and
//   the link stays a link (TargetPath() names the file written);
// - an existing file keeps its access and, on Linux where the user may set it, its
//   owner and group;
// - a read-only file (no write permission for the user; for root: no write bit at
//   all, like mode 0444; the read-only attribute on Windows) is refused unless
//   ReadOnlyTarget::Replace is given;
// - a folder without write permission is named as the cause of the failure.
//
// Any thread; one writer object belongs to one thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Platform/SystemError.h"

namespace platform {

// Whether a read-only target may be replaced (a tool's --force).
enum class ReadOnlyTarget { Refuse, Replace };

struct SafeWriteOptions {
  ReadOnlyTarget readOnly = ReadOnlyTarget::Refuse;
  // Access of a target that does not exist yet. An existing target keeps its own.
  FileAccess newFileAccess = FileAccess::Everyone;
  // When set, the written file gets exactly this access, existing or not.
  std::optional<FileAccess> forcedAccess;
  // A symbolic link at the path: followed (the tools' way) or refused.
  LinkAtPath link = LinkAtPath::Follow;
};

// Why a safe write failed; the message says it in full, naming the path.
enum class SafeWriteFailure {
  ReadOnlyTarget,     // the target is read-only and ReadOnlyTarget::Refuse was given
  FolderNotWritable,  // the target's folder does not allow creating files
  NotARegularFile,    // the target (or what its link points to) is a folder, device, ...
  BrokenLink,         // the target is a symbolic link to nothing
  LinkRefused,        // the target is a symbolic link and LinkAtPath::Refuse was given
  Io,                 // any other system call failure (the system's error in Error())
};

class SafeWriteError : public Exception {
 public:
  // `system_error`: errno / GetLastError(), 0 when no system call failed.
  SafeWriteError(SafeWriteFailure failure, int system_error, const std::string& message)
      : Exception(message), failure_(failure), system_error_(system_error) {}
  SafeWriteFailure Failure() const { return failure_; }
  SystemError Error() const { return SystemErrorFromCode(system_error_); }

 private:
  SafeWriteFailure failure_;
  int system_error_;
};

class SafeFileWriter {
 public:
  // Resolves `path`, checks that it may be replaced and creates the temporary file
  // beside the resolved target. Throws SafeWriteError.
  explicit SafeFileWriter(const std::string& path, SafeWriteOptions options = {});
  // Removes the temporary file unless Commit succeeded.
  ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // Appends bytes to the temporary file. Throws SafeWriteError (the temporary file
  // is removed then, and the writer can only be destroyed).
  void Write(std::span<const std::uint8_t> bytes);
  // Gives the new file its mode and owner, flushes it to disk and renames it over
  // the target. Returns the path of the file written. Throws SafeWriteError (the
  // target is then unchanged and the temporary file removed).
  const std::string& Commit();

  // The file that Commit replaces: `path` with every symbolic link resolved.
  const std::string& TargetPath() const { return target_; }
  // True when `path` was a symbolic link (TargetPath() is then where it points).
  bool TargetWasLink() const { return was_link_; }
  // The temporary file's path while it exists; empty after Commit or a failure.
  const std::string& TemporaryPath() const { return temporary_; }

 private:
  void Discard();
  [[noreturn]] void Fail(const std::string& what, int error);

  std::string target_;
  bool was_link_ = false;
  std::string temporary_;
  struct Native;  // the system's open temporary file and what the target keeps
  std::unique_ptr<Native> native_;
};

// Writes `bytes` to `path` through a SafeFileWriter. Returns the path of the file
// written (the target of a symbolic link). Throws SafeWriteError.
std::string SafeWriteFile(const std::string& path, std::span<const std::uint8_t> bytes, SafeWriteOptions options = {});

}  // namespace platform
