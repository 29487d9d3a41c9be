#include "Tools/publish/StagingFolder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/publish/PublishError.h"

namespace publish {

namespace fs = std::filesystem;

namespace {

// Whether `name` is one of the names a staging folder for `output_name` gets:
// ".<output>.publish-XXXXXX" (mkdtemp's six characters), or the same with
// ".earlier" (an earlier output moved aside while swapping).
bool IsStagingName(const std::string& name, const std::string& output_name) {
  const std::string prefix = "." + output_name + ".publish-";
  if (name.size() < prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size() + 6);
  return rest.empty() || rest == ".earlier";
}

}  // namespace

void RemoveLeftStagingFolders(const fs::path& output) {
  const fs::path parent = fs::absolute(output).parent_path();
  const std::string output_name = output.filename().string();
  std::error_code error;
  std::vector<fs::path> left;
  for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    // A symbolic link with such a name is not ours: only real folders are removed.
    if (IsStagingName(it->path().filename().string(), output_name) && it->is_directory(error) && !it->is_symlink(error)) {
      left.push_back(it->path());
    }
  }
  for (const fs::path& folder : left) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

StagingFolder::StagingFolder(const fs::path& output) : output_(output) {
  const fs::path parent = fs::absolute(output).parent_path();
  std::error_code error;
  fs::create_directories(parent, error);
  RemoveLeftStagingFolders(output);
  std::string pattern = (parent / ("." + output.filename().string() + ".publish-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw PublishError("cannot create a folder beside \"" + output.string() + "\" (" + std::strerror(errno) + ")");
  }
  staging_ = buffer.data();
}

StagingFolder::~StagingFolder() {
  std::error_code ignored;  // a folder that cannot be removed is left behind; nothing else depends on it
  fs::remove_all(staging_, ignored);
}

void StagingFolder::SwapIn() {
  // mkdtemp makes the folder private; the files in it follow the umask.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(staging_)) {
    if (entry.is_directory()) ::chmod(entry.path().c_str(), 0755);
  }
  ::chmod(staging_.c_str(), 0755);

  const auto fail = [&] {
    throw PublishError("cannot move the new output to \"" + output_.string() + "\" (" + std::strerror(errno) + ")");
  };
  if (!fs::exists(fs::symlink_status(output_))) {
    if (::rename(staging_.c_str(), output_.c_str()) != 0) fail();
    staging_ = fs::path();  // nothing left to remove
    return;
  }
  if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, output_.c_str(), RENAME_EXCHANGE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) fail();
  // A file system without the exchange: two renames, with a moment without output.
  const fs::path earlier = staging_.string() + ".earlier";
  if (::rename(output_.c_str(), earlier.c_str()) != 0) fail();
  if (::rename(staging_.c_str(), output_.c_str()) != 0) {
    const int saved = errno;
    ::rename(earlier.c_str(), output_.c_str());
    errno = saved;
    fail();
  }
  staging_ = earlier;
}

}  // namespace publish
