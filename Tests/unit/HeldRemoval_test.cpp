// Removal through held descriptors: what is refused, and what a swap made while
// the file is being read (the moment a check by path and a removal by path would
// part) can and cannot reach.
#include "Platform/HeldRemoval.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::HeldRemovalOutcome;

// Writes `bytes` at `path`, making its folders first.
void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  testing_support::WriteBytes(path, bytes);
}

std::string Read(const std::string& path) {
  const auto bytes = testing_support::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Reads the whole file, then answers `answer`; `during` runs after the reading.
platform::RemovalCondition ReadingThen(std::optional<bool> answer, std::function<void()> during = {},
                                       std::string* content = nullptr) {
  return [=](const platform::HeldFileRead& read, std::string* why) -> std::optional<bool> {
    std::string bytes;
    char block[4];
    for (;;) {
      const auto count = read(block, sizeof block);
      if (!count) return std::nullopt;
      if (*count == 0) break;
      bytes.append(block, *count);
    }
    if (content) *content = bytes;
    if (during) during();
    if (!answer) *why = "not today";
    return answer;
  };
}

TEST(RemoveFileThroughHandles, RemovesOnlyARegularFileReachedWithoutLinks) {
  testing_support::TempFolder outside;
  Write(outside / "data/a.bin", "outside");
  const struct {
    const char* name;
    std::function<void(const fs::path& root)> plant;
    const char* path;
    std::optional<bool> answer;
    HeldRemovalOutcome outcome;
    bool stays;  // the file at the path is still there afterwards
  } cases[] = {
      {"a plain file", nullptr, "game\\data\\a.bin", true, HeldRemovalOutcome::Removed, false},
      {"the condition keeps it", nullptr, "game\\data\\a.bin", false, HeldRemovalOutcome::Declined, true},
      {"the condition cannot judge it", nullptr, "game\\data\\a.bin", std::nullopt, HeldRemovalOutcome::Unreadable,
       true},
      {"nothing there", nullptr, "game\\data\\none.bin", true, HeldRemovalOutcome::Missing, false},
      {"a file where a folder should be", nullptr, "game\\data\\a.bin\\b.bin", true, HeldRemovalOutcome::Missing,
       false},
      {"a folder on the way is a link",
       [&](const fs::path& root) {
         fs::remove_all(root / "game/data");
         fs::create_directory_symlink(outside.Path() / "data", root / "game/data");
       },
       "game\\data\\a.bin", true, HeldRemovalOutcome::ThroughLink, true},
      {"the file is a link",
       [&](const fs::path& root) {
         fs::remove(root / "game/data/a.bin");
         fs::create_symlink(outside.Path() / "data/a.bin", root / "game/data/a.bin");
       },
       "game\\data\\a.bin", true, HeldRemovalOutcome::ThroughLink, true},
      {"a folder", [](const fs::path& root) { fs::create_directories(root / "game/data/dir.bin"); },
       "game\\data\\dir.bin", true, HeldRemovalOutcome::NotRegularFile, true},
      {"a FIFO (opened without waiting for a writer)",
       [](const fs::path& root) { ASSERT_EQ(::mkfifo((root / "game/data/pipe").c_str(), 0600), 0); },
       "game\\data\\pipe", true, HeldRemovalOutcome::NotRegularFile, true},
      {"a path with an empty name", nullptr, "game\\\\data\\a.bin", true, HeldRemovalOutcome::Unreadable, true},
      {"a path with ..", nullptr, "game\\..\\game\\data\\a.bin", true, HeldRemovalOutcome::Unreadable, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder root;
    testing_support::ScopedCurrentFolder current(root.Path());
    Write(root / "game/data/a.bin", "inside");
    Write(root / "game/keep.bin", "keep");
    if (c.plant) c.plant(root.Path());
    const platform::HeldRemoval removal = platform::RemoveFileThroughHandles(c.path, ReadingThen(c.answer));
    EXPECT_EQ(removal.outcome, c.outcome) << removal.detail;
    std::string native = c.path;
    for (char& ch : native) ch = ch == '\\' ? '/' : ch;
    EXPECT_EQ(fs::exists(fs::symlink_status(root.Path() / native)), c.stays);
    EXPECT_EQ(Read(outside / "data/a.bin"), "outside");
    EXPECT_TRUE(fs::exists(root / "game/keep.bin"));
  }
}

TEST(RemoveFileThroughHandles, RemovesTheFoldersItEmptiesButNotTheStartingFolder) {
  testing_support::TempFolder root;
  testing_support::ScopedCurrentFolder current(root.Path());
  Write(root / "a/b/c/file", "x");
  Write(root / "a/other", "y");
  const platform::HeldRemoval removal = platform::RemoveFileThroughHandles("a\\b\\c\\file", ReadingThen(true));
  EXPECT_EQ(removal.outcome, HeldRemovalOutcome::Removed);
  EXPECT_EQ(removal.removedFolders, 2u);  // c and b; a still holds "other"
  EXPECT_FALSE(fs::exists(root / "a/b"));
  EXPECT_TRUE(fs::exists(root / "a/other"));

  Write(root / "top", "z");
  EXPECT_EQ(platform::RemoveFileThroughHandles("top", ReadingThen(true)).removedFolders, 0u);
  EXPECT_TRUE(fs::exists(root.Path()));
}

// The swaps a removal by path would fall for, made while the file is read.
TEST(RemoveFileThroughHandles, ASwapWhileTheFileIsReadReachesNothingOutside) {
  testing_support::TempFolder outside;
  {
    // The folder is moved aside and a link to another folder takes its name: the
    // removal still acts in the folder it holds, on the file it read.
    testing_support::TempFolder root;
    testing_support::ScopedCurrentFolder current(root.Path());
    Write(root / "game/data/a.bin", "inside");
    Write(outside / "data/a.bin", "outside");
    std::string content;
    const auto swap = [&] {
      fs::rename(root / "game/data", root / "game/moved");
      fs::create_directory_symlink(outside.Path() / "data", root / "game/data");
    };
    const auto removal = platform::RemoveFileThroughHandles("game\\data\\a.bin", ReadingThen(true, swap, &content));
    EXPECT_EQ(content, "inside");
    EXPECT_EQ(removal.outcome, HeldRemovalOutcome::Removed) << removal.detail;
    EXPECT_EQ(Read(outside / "data/a.bin"), "outside");
    EXPECT_FALSE(fs::exists(root / "game/moved/a.bin"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(root / "game/data")));
  }
  {
    // Another file is renamed over the name: it is not the file that was judged.
    testing_support::TempFolder root;
    testing_support::ScopedCurrentFolder current(root.Path());
    Write(root / "a.bin", "judged");
    Write(root / "other.bin", "the player's");
    const auto swap = [&] { fs::rename(root / "other.bin", root / "a.bin"); };
    const auto removal = platform::RemoveFileThroughHandles("a.bin", ReadingThen(true, swap));
    EXPECT_EQ(removal.outcome, HeldRemovalOutcome::Changed);
    EXPECT_EQ(Read(root / "a.bin"), "the player's");
  }
}

}  // namespace
