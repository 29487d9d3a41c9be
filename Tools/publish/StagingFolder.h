#pragma once
// The new output, written into a fresh private folder beside the output folder
// (mkdtemp) and swapped in with one rename when complete, so that a failed publish
// leaves the earlier output as it was and web servers never serve half a publish.
// Nothing else writes into the staging folder, so files in it need no temporary
// names of their own.

#include <filesystem>

namespace publish {

// Removes the staging folders that a publish into `output` killed before it could
// clean up left beside `output`. Two publishes into the same output at the same
// time are not supported (the later swap would win anyway). Errors are ignored.
// Main thread.
void RemoveLeftStagingFolders(const std::filesystem::path& output);

class StagingFolder {
 public:
  // Removes staging folders left by killed publishes, then creates
  // ".<name>.publish-XXXXXX" beside `output` (creating `output`'s parent
  // folders). Throws PublishError when it cannot.
  explicit StagingFolder(const std::filesystem::path& output);
  // Removes the staging folder (and, after SwapIn, the earlier output it holds).
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::filesystem::path& Path() const { return staging_; }

  // Makes the staged files readable by a web server running as another user and
  // puts them in the output's place: an atomic exchange with an existing output
  // folder (rename with RENAME_EXCHANGE), else a plain rename. Throws PublishError
  // when the rename fails; the earlier output then stays.
  void SwapIn();

 private:
  std::filesystem::path output_;
  std::filesystem::path staging_;
};

}  // namespace publish
