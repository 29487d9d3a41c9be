#pragma once
// A private folder in the system's temporary folder for the files packsmith hands
// to other programs (osslsigncode, makensis), removed with the object. Main thread.

#include <filesystem>
#include <string>

#include "Platform/Process.h"

namespace packsmith {

class ScratchFolder {
 public:
  // Makes "<temporary folder>/packsmith-<purpose>-<process id>", empty. Throws
  // std::filesystem::filesystem_error when it cannot be made.
  explicit ScratchFolder(const std::string& purpose)
      : path_(std::filesystem::temp_directory_path() /
              ("packsmith-" + purpose + "-" + std::to_string(platform::CurrentProcessId()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace packsmith
