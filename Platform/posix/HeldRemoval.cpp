// Removal through held descriptors (Platform/HeldRemoval.h): openat with
// O_NOFOLLOW from the current folder down, unlinkat in the held folder.
#include "Platform/HeldRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {
namespace {

// One open descriptor, closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::vector<std::string> Names(std::string_view relative_path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = relative_path.find('\\', start);
    names.emplace_back(relative_path.substr(start, end - start));
    if (end == std::string_view::npos) return names;
    start = end + 1;
  }
}

bool IsLinkIn(int folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// The path's first `count` names joined with "\", for messages.
std::string Prefix(const std::vector<std::string>& names, std::size_t count) {
  std::string prefix;
  for (std::size_t i = 0; i < count; ++i) prefix += (i ? "\\" : "") + names[i];
  return prefix;
}

HeldRemoval Result(HeldRemovalOutcome outcome, std::string detail = {}) {
  HeldRemoval result;
  result.outcome = outcome;
  result.detail = std::move(detail);
  return result;
}

// The outcome of an openat of `name` in `folder` that failed with `error`.
HeldRemoval OpenFailure(int error, int folder, const std::vector<std::string>& names, std::size_t index) {
  const std::string shown = "\"" + Prefix(names, index + 1) + "\"";
  if (error == ENOENT || (error == ENOTDIR && !IsLinkIn(folder, names[index]) && index + 1 < names.size()))
    return Result(HeldRemovalOutcome::Missing);
  if (error == ELOOP || IsLinkIn(folder, names[index]))
    return Result(HeldRemovalOutcome::ThroughLink, shown + " is a symbolic link");
  return Result(HeldRemovalOutcome::Unreadable, shown + ": " + SystemErrorFromCode(error).text);
}

}  // namespace

HeldRemoval RemoveFileThroughHandles(std::string_view relative_path, const RemovalCondition& condition) {
  const std::vector<std::string> names = Names(relative_path);
  for (const std::string& name : names) {
    if (name.empty() || name == "." || name == "..")
      return Result(HeldRemovalOutcome::Unreadable, "\"" + std::string(relative_path) + "\" is not a plain relative path");
  }
  // The folders from the current one down to the file's own, each held open.
  std::vector<Descriptor> folders;
  folders.emplace_back(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folders.back().Valid()) return Result(HeldRemovalOutcome::Unreadable, "\".\": " + LastSystemError().text);
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    const int parent = folders.back().Get();
    Descriptor folder(::openat(parent, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid()) return OpenFailure(errno, parent, names, i);
    folders.push_back(std::move(folder));
  }
  const int parent = folders.back().Get();
  const std::string& name = names.back();
  // Non-blocking, so that a FIFO planted there does not wait for a writer.
  const Descriptor file(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.Valid()) return OpenFailure(errno, parent, names, names.size() - 1);
  struct stat opened {};
  if (::fstat(file.Get(), &opened) != 0)
    return Result(HeldRemovalOutcome::Unreadable, "\"" + std::string(relative_path) + "\": " + LastSystemError().text);
  if (!S_ISREG(opened.st_mode)) return Result(HeldRemovalOutcome::NotRegularFile);

  const HeldFileRead read = [&file](void* data, std::size_t size) -> ErrorOr<std::size_t> {
    for (;;) {
      const ssize_t count = ::read(file.Get(), data, size);
      if (count >= 0) return static_cast<std::size_t>(count);
      if (errno != EINTR) return LastSystemError();
    }
  };
  std::string why;
  const std::optional<bool> allowed = condition(read, &why);
  if (!allowed) return Result(HeldRemovalOutcome::Unreadable, why);
  if (!*allowed) return Result(HeldRemovalOutcome::Declined);

  // The name must still be the file that was read: another file renamed over it
  // meanwhile is not what the condition judged.
  struct stat named {};
  if (::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino)
    return Result(HeldRemovalOutcome::Changed, "\"" + std::string(relative_path) + "\" was replaced while it was read");
  if (::unlinkat(parent, name.c_str(), 0) != 0)
    return Result(HeldRemovalOutcome::Failed, LastSystemError().text);

  HeldRemoval result;
  // The folders it leaves empty, each removed from the held folder above it; one
  // that still holds something ends the climb (its parents do too).
  for (std::size_t i = folders.size() - 1; i > 0; --i) {
    struct stat held {};
    struct stat there {};
    if (::fstat(folders[i].Get(), &held) != 0 ||
        ::fstatat(folders[i - 1].Get(), names[i - 1].c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        held.st_dev != there.st_dev || held.st_ino != there.st_ino)
      break;
    if (::unlinkat(folders[i - 1].Get(), names[i - 1].c_str(), AT_REMOVEDIR) != 0) break;
    ++result.removedFolders;
  }
  return result;
}

}  // namespace platform
