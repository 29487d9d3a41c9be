#include "Tools/publish/ContentObjects.h"

#include <iostream>
#include <system_error>

#include "Tools/publish/PublishError.h"

namespace publish {

namespace fs = std::filesystem;

namespace {

// A hard link to `from` at `to`, else a copy; nothing is left at `to` on failure.
void LinkOrCopy(const fs::path& from, const fs::path& to, const std::string& address) {
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  if (error) throw PublishError("cannot create the folder of \"" + address + "\" (" + error.message() + ")");
  fs::create_hard_link(from, to, error);
  if (!error) return;
  error.clear();
  if (fs::copy_file(from, to, error) && !error) return;
  std::error_code ignored;  // the message below names the failure that matters
  fs::remove(to, ignored);
  throw PublishError("cannot write \"" + address + "\" (" + error.message() + ")");
}

}  // namespace

void PlaceObject(const fs::path& staging, const fs::path& copy, const std::string& address) {
  const fs::path object = staging / address;
  std::error_code error;
  if (fs::exists(fs::symlink_status(object, error))) return;
  LinkOrCopy(copy, object, address);
}

void CarryEarlierObjects(const fs::path& output, const fs::path& staging, const std::set<std::string>& addresses) {
  for (const std::string& address : addresses) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(staging / address, error))) continue;
    const fs::path earlier = output / address;
    // Only a regular file of the earlier output: a link there is not ours to follow.
    if (!fs::is_regular_file(fs::symlink_status(earlier, error))) {
      std::cerr << "publish: warning: \"" << address << "\", named by the earlier list, is gone from \""
                << output.string() << "\": players who still hold that list cannot fetch it\n";
      continue;
    }
    LinkOrCopy(earlier, staging / address, address);
  }
}

}  // namespace publish
