// The files' shared half: the handle's ownership, whole-file reads and the tests'
// executable path in front of the system's.
#include "Platform/Files.h"
#include "Platform/SafeWrite.h"
#include "Platform/SystemParts.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

namespace platform {
namespace {

// An empty string means no override is set. The function-local static is built on first use, so it
// does not depend on the order in which other globals are built.
std::string& ExecutablePathOverride() {
  static std::string path;
  return path;
}

}  // namespace

// A close failure is dropped here, so a writer that must know of it calls Close itself first.
FileHandle::~FileHandle() { (void)Close(); }

// The source is left at kClosed, so only one of the two objects ever closes the native handle.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : native_(std::exchange(other.native_, kClosed)), error_(other.error_) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this check, a self-move would close the very file it is meant to keep.
  if (this != &other) {
    (void)Close();
    native_ = std::exchange(other.native_, kClosed);
    error_ = other.error_;
  }
  return *this;
}

ErrorOr<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::size_t max_bytes) {
  FileHandle file = FileHandle::OpenForRead(path);
  if (!file.Valid()) return file.Error();
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> block(65536);
  while (bytes.size() < max_bytes) {
    // The cap keeps the result within max_bytes: with 70000, the first read asks for 65536 bytes
    // and, if that block comes back full, the next for 4464. A longer file is cut there without an
    // error.
    const auto n = file.Read(block.data(), std::min<std::size_t>(block.size(), max_bytes - bytes.size()));
    if (!n) return n.Error();
    if (*n == 0) break;
    bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  return bytes;
}

std::string ExecutablePath() {
  if (!ExecutablePathOverride().empty()) return ExecutablePathOverride();
  return SystemExecutablePath();
}

// Keeping the earlier value lets scopes nest, as long as they end in reverse order.
ScopedExecutablePath::ScopedExecutablePath(std::string path)
    : previous_(std::exchange(ExecutablePathOverride(), std::move(path))) {}

ScopedExecutablePath::~ScopedExecutablePath() { ExecutablePathOverride() = std::move(previous_); }

Status WriteFileAtomically(const std::string& path, const void* data, std::size_t size, FileAccess access,
                           LinkAtPath link) {
  SafeWriteOptions options;
  options.readOnly = ReadOnlyTarget::Replace;
  options.forcedAccess = access;
  options.link = link;
  try {
    SafeWriteFile(path, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size), options);
    return Status::Success();
  } catch (const SafeWriteError& error) {
    // The system's text for a link would say nothing of where it stands.
    if (error.Failure() == SafeWriteFailure::LinkRefused) return SystemError{error.Error().code, error.what()};
    // An error that carries no system code is given WriteFaultCode instead of being passed on with
    // code 0.
    return error.Error().code != 0 ? error.Error() : SystemErrorFromCode(WriteFaultCode());
  }
}

}  // namespace platform
