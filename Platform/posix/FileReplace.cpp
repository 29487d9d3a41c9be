/*
 * Puts a finished temporary file in place of an old one, removes files, and looks up sizes, free
 * space and symbolic links on a path.
 */
#include "Platform/FileReplace.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {


std::optional<FileFailure> ReplaceFile(const std::string& temporary, const std::string& target) {
  struct stat old_file{};
  if (::lstat(target.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    // A replaced file keeps its mode; one that refuses the change still gets the
    // right bytes, so a failure here is ignored on purpose.
    (void)::chmod(temporary.c_str(), old_file.st_mode & 07777);
  }
  // Within one file system, rename swaps the name in one step, so whoever opens target finds the
  // old file or the new one, never a gap. Across file systems it fails with EXDEV.
  if (::rename(temporary.c_str(), target.c_str()) != 0) return SystemErrorFromCode(errno);
  return std::nullopt;
}

std::optional<FileFailure> RemoveFileIfPresent(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return SystemErrorFromCode(errno);
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

// Tests "/a/b" as "/a", then "/a/b", and reports the first link. lstat follows links in all but
// the last component, so the prefixes must be tested from the front.
LinkSearch FindSymbolicLink(const std::string& path) {
  LinkSearch search;
  std::size_t end = 0;
  while (end != std::string::npos) {
    end = path.find('/', end + 1);
    const std::string prefix = path.substr(0, end);
    if (prefix.empty() || prefix == "." || prefix.ends_with("/")) continue;
    struct stat info{};
    if (::lstat(prefix.c_str(), &info) != 0) {
      // A missing component ends the search without a failure, as nothing can exist below it.
      if (errno != ENOENT) search.failure = SystemErrorFromCode(errno);
      return search;
    }
    if (S_ISLNK(info.st_mode)) {
      search.link = prefix;
      return search;
    }
  }
  return search;
}

std::optional<std::uint64_t> AvailableDiskSpace(const std::string& path) {
  struct statvfs info{};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace platform
