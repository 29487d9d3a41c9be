/*
 * Creates, lists, syncs and enters folders through POSIX calls and hands errors back as a Status
 * or ErrorOr. A later call may overwrite errno, so functions that still have to check or close
 * something save it first. CreateFolderTree builds on CreateFolder, and AddRunBits on
 * CurrentUmask.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "Platform/FileSystem.h"

namespace platform {
namespace {

// The process's umask, read without changing it (umask(2) can only set it, which
// would race with other threads creating files).
mode_t CurrentUmask() {
  // The usual mask stands in when /proc cannot be read or has no Umask line.
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return mask;
}

}  // namespace

Status CreateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return Status::Success();
  const int error = errno;
  struct stat info {};
  // An existing folder counts as success, also when another process made it just before. stat
  // follows links, so a link to a folder passes, while a plain file keeps the EEXIST error.
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Status::Success();
  return SystemErrorFromCode(error);
}

// For "/a/b/c" this creates "/a", "/a/b" and finally "/a/b/c". The search starts at 1 to skip the
// root's slash. Folders made before a failure stay.
Status CreateFolderTree(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (Status made = CreateFolder(path.substr(0, slash)); !made) return made;
  }
  if (path.empty() || path.back() == '/') return Status::Success();
  return CreateFolder(path);
}

Status RemoveEmptyFolder(const std::string& path) {
  // rmdir removes only an empty folder; a symbolic link to one fails with ENOTDIR.
  if (::rmdir(path.c_str()) == 0) return Status::Success();
  return SystemErrorFromCode(errno);
}

Status AddRunBits(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return LastSystemError();
  // Execute for whoever may read it: r-- becomes r-x.
  const mode_t readers = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  // Each read bit lies two places above its execute bit: mode 0644 gives 0444, shifted 0111. Umask
  // 022 leaves that whole, for 0755; umask 077 leaves 0100, for 0744.
  const mode_t run_bits = (readers >> 2) & ~CurrentUmask();
  if ((info.st_mode & run_bits) == run_bits) return Status::Success();
  if (::chmod(path.c_str(), (info.st_mode & 07777) | run_bits) != 0) return LastSystemError();
  return Status::Success();
}

Status SyncFileSystemsOf(const std::vector<std::string>& paths) {
  std::set<dev_t> synced;
  for (const std::string& path : paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return LastSystemError();
    // syncfs flushes a whole file system, so a second path on the same device needs no further
    // call.
    if (!synced.insert(info.st_dev).second) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastSystemError();
    const bool ok = ::syncfs(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) return SystemErrorFromCode(error);
  }
  return Status::Success();
}

ErrorOr<std::vector<std::string>> FolderEntryNames(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return LastSystemError();
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(folder);
  if (error != 0) return SystemErrorFromCode(error);
  return names;
}

Status ChangeWorkingFolder(const std::string& path) {
  if (::chdir(path.c_str()) != 0) return LastSystemError();
  return Status::Success();
}

}  // namespace platform
