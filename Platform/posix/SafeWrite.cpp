// SafeFileWriter on POSIX: mkostemp in the target's folder, fchown/fchmod, fsync,
// rename; and the table of temporary files that SIGINT and SIGTERM remove.

#include "Platform/SafeWrite.h"
#include "Platform/SystemParts.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// ---- temporary files removed on a signal ----
//
// The handler may only use async-signal-safe calls, so the live temporary paths sit
// in fixed slots: a slot is claimed, its path copied, and only then marked live.

constexpr int kSlots = 32;

struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> live{false};
  char path[PATH_MAX] = {};
};

std::array<Slot, kSlots> g_slots;
constexpr int kSignals[] = {SIGINT, SIGTERM};
struct sigaction g_previous[2];

int SignalIndex(int signal_number) { return signal_number == SIGINT ? 0 : 1; }

void RemoveTemporariesOnSignal(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  for (Slot& slot : g_slots) {
    if (slot.live.load(std::memory_order_acquire)) ::unlink(slot.path);
  }
  errno = saved_errno;
  // Then whatever the process did with this signal before.
  const struct sigaction& previous = g_previous[SignalIndex(signal_number)];
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(signal_number, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler == SIG_DFL) {
    // The signal is blocked while this handler runs; it ends the process as soon
    // as the handler returns.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  previous.sa_handler(signal_number);
}

void InstallSignalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal_number : kSignals) {
      struct sigaction action{};
      action.sa_sigaction = RemoveTemporariesOnSignal;
      action.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&action.sa_mask);
      ::sigaction(signal_number, &action, &g_previous[SignalIndex(signal_number)]);
    }
  });
}

// Claims a slot for `path`; -1 when all are taken (the file is then still removed
// on failure and destruction, only not on a signal).
int RegisterTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (g_slots[i].claimed.compare_exchange_strong(expected, true)) {
      std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
      g_slots[i].live.store(true, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void UnregisterTemporary(int slot) {
  if (slot < 0) return;
  g_slots[slot].live.store(false, std::memory_order_release);
  g_slots[slot].claimed.store(false, std::memory_order_release);
}

// Blocks SIGINT and SIGTERM for its lifetime, so that a temporary file is never
// created without being registered for removal.
class BlockTerminationSignals {
 public:
  BlockTerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : kSignals) sigaddset(&set, signal_number);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~BlockTerminationSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  BlockTerminationSignals(const BlockTerminationSignals&) = delete;
  BlockTerminationSignals& operator=(const BlockTerminationSignals&) = delete;

 private:
  sigset_t previous_;
};

// ---- the target ----

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ModeText(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

// True when the user may not write to the file by its permissions. Root may write
// anything, so for root only a file without any write bit (mode 0444) counts.
bool IsReadOnly(const std::string& path, const struct stat& info) {
  if (::geteuid() == 0) return (info.st_mode & 0222) == 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

unsigned ModeOf(FileAccess access) {
  switch (access) {
    case FileAccess::Everyone: return 0644;
    case FileAccess::OwnerOnly: return 0600;
    case FileAccess::ProgramForEveryone: return 0755;
    case FileAccess::ProgramForOwner: return 0700;
  }
  return 0644;
}

}  // namespace

struct SafeFileWriter::Native {
  int descriptor = -1;
  int slot = -1;  // registration for removal on a signal
  unsigned mode = 0644;
  std::optional<std::pair<unsigned, unsigned>> owner;  // uid, gid of the replaced file
};

SafeFileWriter::SafeFileWriter(const std::string& path, SafeWriteOptions options)
    : native_(std::make_unique<Native>()) {
  target_ = path;
  struct stat link_info{};
  if (::lstat(path.c_str(), &link_info) == 0) {
    was_link_ = S_ISLNK(link_info.st_mode);
    if (was_link_ && options.link == LinkAtPath::Refuse) {
      throw SafeWriteError(SafeWriteFailure::LinkRefused, ELOOP,
                           "\"" + path + "\" is a symbolic link: the launcher does not write through it");
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
      const int error = errno;
      if (was_link_ && error == ENOENT) {
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
        const std::string points_to = n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string("?");
        throw SafeWriteError(SafeWriteFailure::BrokenLink, error,
                             path + " is a symbolic link to " + points_to + ", which does not exist");
      }
      throw SafeWriteError(SafeWriteFailure::Io, error, "Cannot resolve " + path + ": " + std::strerror(error));
    }
    target_ = resolved;
    struct stat info{};
    if (::stat(target_.c_str(), &info) != 0) {
      const int error = errno;
      throw SafeWriteError(SafeWriteFailure::Io, error, "Cannot examine " + target_ + ": " + std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
      throw SafeWriteError(SafeWriteFailure::NotARegularFile, 0, target_ + " is not a regular file");
    }
    if (IsReadOnly(target_, info) && options.readOnly == ReadOnlyTarget::Refuse) {
      throw SafeWriteError(SafeWriteFailure::ReadOnlyTarget, EACCES,
                           target_ + " is read-only (mode " + ModeText(info.st_mode) + "); it was left unchanged");
    }
    native_->mode = info.st_mode & 07777;
    native_->owner = std::make_pair(static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_gid));
  } else if (errno == ENOENT) {
    native_->mode = ModeOf(options.newFileAccess);
  } else {
    const int error = errno;
    throw SafeWriteError(SafeWriteFailure::Io, error, "Cannot examine " + path + ": " + std::strerror(error));
  }
  if (options.forcedAccess) native_->mode = ModeOf(*options.forcedAccess);

  InstallSignalHandlers();
  const std::string folder = FolderOf(target_);
  std::string pattern = folder + "/." + TemporaryStem(NameOf(target_)) + ".XXXXXX";
  BlockTerminationSignals blocked;
  native_->descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (native_->descriptor < 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM || error == EROFS) {
      throw SafeWriteError(SafeWriteFailure::FolderNotWritable, error,
                           "Cannot write " + target_ + ": the folder " + folder + " does not allow creating files (" +
                               std::strerror(error) + ")");
    }
    throw SafeWriteError(SafeWriteFailure::Io, error,
                         "Cannot create a temporary file in " + folder + ": " + std::strerror(error));
  }
  temporary_ = pattern;
  native_->slot = RegisterTemporary(temporary_);
}

SafeFileWriter::~SafeFileWriter() { Discard(); }

void SafeFileWriter::Discard() {
  if (native_->descriptor >= 0) ::close(native_->descriptor);
  native_->descriptor = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  UnregisterTemporary(native_->slot);
  native_->slot = -1;
  temporary_.clear();
}

void SafeFileWriter::Fail(const std::string& what, int error) {
  Discard();
  throw SafeWriteError(SafeWriteFailure::Io, error,
                       "Cannot write " + target_ + ": " + what + ": " + std::strerror(error));
}

void SafeFileWriter::Write(std::span<const std::uint8_t> bytes) {
  if (native_->descriptor < 0) throw SafeWriteError(SafeWriteFailure::Io, EBADF, "Cannot write " + target_ + ": not open");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(native_->descriptor, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("writing", errno);
    if (n == 0) Fail("writing", ENOSPC);
    written += static_cast<std::size_t>(n);
  }
}

const std::string& SafeFileWriter::Commit() {
  if (native_->descriptor < 0) throw SafeWriteError(SafeWriteFailure::Io, EBADF, "Cannot write " + target_ + ": not open");
  if (native_->owner && (native_->owner->first != ::geteuid() || native_->owner->second != ::getegid())) {
    // Only root (or a member of the group, for the group) may give a file away;
    // when that is not allowed the new file belongs to the user who wrote it. The
    // failure is ignored on purpose: the contents matter more than the owner.
    if (::fchown(native_->descriptor, native_->owner->first, native_->owner->second) != 0) {
      (void)::fchown(native_->descriptor, static_cast<uid_t>(-1), native_->owner->second);
    }
  }
  // After fchown, which may clear set-user-ID bits.
  if (::fchmod(native_->descriptor, native_->mode) != 0) Fail("setting mode " + ModeText(native_->mode), errno);
  if (::fsync(native_->descriptor) != 0) Fail("flushing", errno);
  const int descriptor = native_->descriptor;
  native_->descriptor = -1;
  if (::close(descriptor) != 0) Fail("closing", errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail("renaming the new file into place", errno);
  UnregisterTemporary(native_->slot);
  native_->slot = -1;
  temporary_.clear();
  // Make the rename itself durable. A folder that cannot be flushed leaves the
  // file written all the same; the failure is ignored on purpose.
  const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return target_;
}

}  // namespace platform
