// SafeFileWriter on Windows: a temporary file created with CREATE_NEW under an
// unpredictable name in the target's folder, FlushFileBuffers, then
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) over the target.
//
// Windows files carry no mode bits: a new file takes its folder's permissions, and
// the read-only attribute stands for a read-only file. A replaced read-only file
// (ReadOnlyTarget::Replace) keeps the attribute unless an access is forced.

#include <windows.h>

#include <random>

#include "Platform/SafeWrite.h"
#include "Platform/SystemParts.h"
#include "Platform/windows/Wide.h"

namespace platform {
namespace {

std::string Text(int error) { return SystemErrorFromCode(error).text; }

// A separator that is the root stays in the result, since C: alone would mean that drive's current
// folder: C:\a.txt gives C:\, \a.txt gives \, C:\x\a.txt gives C:\x and a.txt gives a dot.
std::string FolderOf(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return ".";
  return path.substr(0, separator == 0 || (separator == 2 && path[1] == ':') ? separator + 1 : separator);
}

std::string NameOf(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Six letters or digits from the system's random source (rand_s under mingw).
std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device source;
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += kLetters[source() % (sizeof kLetters - 1)];
  return suffix;
}

// The file a link or junction points to, in plain form; empty with the error set
// when it cannot be opened.
std::wstring FinalPath(const std::wstring& path, DWORD& error) {
  // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so the system follows the link. Access 0 is
  // enough to ask for the name, and backup semantics let a folder open too, which the constructor
  // then refuses as no regular file.
  const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return {};
  }
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()), 0);
  // When the buffer is too small the call returns the size it needs, including the null; on
  // success, the length without it.
  if (length >= final_path.size()) {
    final_path.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()), 0);
  }
  error = length == 0 ? GetLastError() : 0;
  CloseHandle(file);
  final_path.resize(length);
  // The UNC form must be tested first, because the shorter prefix matches it as well:
  // \\?\UNC\server\share\f becomes \\server\share\f, and \\?\C:\f becomes C:\f.
  if (final_path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + final_path.substr(8);
  if (final_path.starts_with(L"\\\\?\\")) return final_path.substr(4);
  return final_path;
}

}  // namespace

struct SafeFileWriter::Native {
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD targetAttributes = INVALID_FILE_ATTRIBUTES;  // of the replaced file; none for a new one
  bool keepReadOnly = false;
};

// Settles which file is to be replaced, checks it and opens the temporary file beside it; the
// target's contents stay as they are until Commit. Each SafeWriteError here is thrown while no
// temporary file exists, which matters because the destructor does not run when a constructor
// throws.
SafeFileWriter::SafeFileWriter(const std::string& path, SafeWriteOptions options)
    : native_(std::make_unique<Native>()) {
  target_ = path;
  const std::wstring wide = win::FilePath(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      throw SafeWriteError(SafeWriteFailure::Io, static_cast<int>(error),
                           "Cannot examine " + path + ": " + Text(static_cast<int>(error)));
    }
  } else {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      was_link_ = true;
      if (options.link == LinkAtPath::Refuse) {
        throw SafeWriteError(SafeWriteFailure::LinkRefused, ERROR_CANT_ACCESS_FILE,
                             "\"" + path + "\" is a symbolic link: the launcher does not write through it");
      }
      DWORD error = 0;
      const std::wstring final_path = FinalPath(wide, error);
      if (final_path.empty()) {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
          throw SafeWriteError(SafeWriteFailure::BrokenLink, static_cast<int>(error),
                               path + " is a link to a file that does not exist");
        }
        throw SafeWriteError(SafeWriteFailure::Io, static_cast<int>(error),
                             "Cannot resolve " + path + ": " + Text(static_cast<int>(error)));
      }
      target_ = win::Narrow(final_path);
      // Read again, since the first value described the link. If this fails,
      // INVALID_FILE_ATTRIBUTES has all bits set, so the directory test below rejects the target.
      attributes = GetFileAttributesW(win::FilePath(target_).c_str());
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      throw SafeWriteError(SafeWriteFailure::NotARegularFile, 0, target_ + " is not a regular file");
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && options.readOnly == ReadOnlyTarget::Refuse) {
      throw SafeWriteError(SafeWriteFailure::ReadOnlyTarget, ERROR_ACCESS_DENIED,
                           target_ + " is read-only (the read-only attribute is set); it was left unchanged");
    }
    native_->targetAttributes = attributes;
    native_->keepReadOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0 && !options.forcedAccess;
  }

  const std::string folder = FolderOf(target_);
  for (int attempt = 0;; ++attempt) {
    // Using the target's own folder lets the final move be a rename; MoveFileExW without
    // MOVEFILE_COPY_ALLOWED does not cross volumes.
    const std::string candidate = JoinPath(folder, std::string(".").append(TemporaryStem(NameOf(target_))) + "." + RandomSuffix());
    // CREATE_NEW fails if the name is taken, so an existing file is not opened, and share mode 0
    // keeps others from opening this one while it is written.
    native_->file = CreateFileW(win::FilePath(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (native_->file != INVALID_HANDLE_VALUE) {
      temporary_ = candidate;
      break;
    }
    const DWORD error = GetLastError();
    // A taken name is tried again with a new suffix; attempts count from 0, so the 101st collision
    // is reported as an Io failure.
    if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
      throw SafeWriteError(SafeWriteFailure::FolderNotWritable, static_cast<int>(error),
                           "Cannot write " + target_ + ": the folder " + folder + " does not allow creating files (" +
                               Text(static_cast<int>(error)) + ")");
    }
    throw SafeWriteError(SafeWriteFailure::Io, static_cast<int>(error),
                         "Cannot create a temporary file in " + folder + ": " + Text(static_cast<int>(error)));
  }
}

SafeFileWriter::~SafeFileWriter() { Discard(); }

// The handle is closed first, because a file opened with share mode 0 cannot be deleted while it
// is open. Both fields are reset, so a second call, such as the destructor's after Fail or Commit,
// does nothing.
void SafeFileWriter::Discard() {
  if (native_->file != INVALID_HANDLE_VALUE) CloseHandle(native_->file);
  native_->file = INVALID_HANDLE_VALUE;
  if (!temporary_.empty()) DeleteFileW(win::FilePath(temporary_).c_str());
  temporary_.clear();
}

// Callers pass the error code in, since the calls in Discard may change the last error. It always
// throws; afterwards Write and Commit report the file as not open.
void SafeFileWriter::Fail(const std::string& what, int error) {
  Discard();
  throw SafeWriteError(SafeWriteFailure::Io, error, "Cannot write " + target_ + ": " + what + ": " + Text(error));
}

void SafeFileWriter::Write(std::span<const std::uint8_t> bytes) {
  if (native_->file == INVALID_HANDLE_VALUE)
    throw SafeWriteError(SafeWriteFailure::Io, ERROR_INVALID_HANDLE, "Cannot write " + target_ + ": not open");
  std::size_t written = 0;
  while (written < bytes.size()) {
    // WriteFile takes a 32-bit count, so a large span goes in pieces of at most 1 GiB: 2.5 GiB
    // takes writes of 1, 1 and 0.5 GiB. A short write just moves the start of the next one.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD done = 0;
    if (!WriteFile(native_->file, bytes.data() + written, chunk, &done, nullptr))
      Fail("writing", static_cast<int>(GetLastError()));
    // Without this, a write that succeeds with no bytes would repeat forever.
    if (done == 0) Fail("writing", ERROR_DISK_FULL);
    written += done;
  }
}

// The order matters: flushing puts the contents on disk before the target's name points to them,
// and the file cannot be moved while the unshared handle is open. The returned path is the
// resolved one when the writer was given a link. After a success, a second call throws.
const std::string& SafeFileWriter::Commit() {
  if (native_->file == INVALID_HANDLE_VALUE)
    throw SafeWriteError(SafeWriteFailure::Io, ERROR_INVALID_HANDLE, "Cannot write " + target_ + ": not open");
  if (!FlushFileBuffers(native_->file)) Fail("flushing", static_cast<int>(GetLastError()));
  const HANDLE file = native_->file;
  // Cleared before the close, so that Discard does not close the handle again if closing fails.
  native_->file = INVALID_HANDLE_VALUE;
  if (!CloseHandle(file)) Fail("closing", static_cast<int>(GetLastError()));
  const std::wstring target = win::FilePath(target_);
  // MoveFileExW does not replace a read-only file; the attribute goes first (the
  // caller allowed it) and comes back on the new file below.
  const bool read_only = native_->targetAttributes != INVALID_FILE_ATTRIBUTES &&
                         (native_->targetAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) SetFileAttributesW(target.c_str(), native_->targetAttributes & ~FILE_ATTRIBUTE_READONLY);
  if (!MoveFileExW(win::FilePath(temporary_).c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const int error = static_cast<int>(GetLastError());
    // The old file is still in place, so it gets its attributes back.
    if (read_only) SetFileAttributesW(target.c_str(), native_->targetAttributes);
    Fail("renaming the new file into place", error);
  }
  temporary_.clear();
  // Failing to set the attribute again leaves a writable file with the right
  // contents; ignored on purpose.
  if (native_->keepReadOnly) (void)SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
  return target_;
}

}  // namespace platform
