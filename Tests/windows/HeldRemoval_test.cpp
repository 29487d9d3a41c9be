// Removal through held handles on Windows: a read-only file goes through its own
// handle, a file another program holds open stays (to be tried again), nothing
// there is no failure, and the folders the removal empties go with it.
#include "Platform/HeldRemoval.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Platform/windows/Wide.h"
#include "Tests/windows/CurrentFolder.h"
#include "Tests/windows/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::HeldRemovalOutcome;

fs::path Native(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(Native(path).parent_path());
  std::ofstream(Native(path), std::ios::binary) << text;
}

// Reads the whole file and checks its content before answering `answer`.
platform::RemovalCondition ReadingThen(std::optional<bool> answer, std::string* content) {
  return [=](const platform::HeldFileRead& read, std::string*) -> std::optional<bool> {
    char block[3];
    for (;;) {
      const auto count = read(block, sizeof block);
      if (!count) return std::nullopt;
      if (*count == 0) break;
      content->append(block, *count);
    }
    return answer;
  };
}

TEST(RemoveFileThroughHandles, DeletesThroughTheFilesOwnHandle) {
  const struct {
    const char* name;
    bool readOnly;
    bool heldOpen;  // another handle holds the file without sharing its deletion
    bool absent;
    std::optional<bool> answer;
    HeldRemovalOutcome outcome;
  } cases[] = {
      {"a plain file", false, false, false, true, HeldRemovalOutcome::Removed},
      {"a read-only file", true, false, false, true, HeldRemovalOutcome::Removed},
      {"a file held open", false, true, false, true, HeldRemovalOutcome::Failed},
      {"a read-only file the condition keeps", true, false, false, false, HeldRemovalOutcome::Declined},
      {"no file", false, false, true, true, HeldRemovalOutcome::Missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    CurrentFolder current(folder.Path(""));
    const std::string target = folder.Path("game\\data\\a.bin");
    WriteText(folder.Path("game\\keep.bin"), "keep");
    if (!c.absent) WriteText(target, "content");
    const std::wstring wide = platform::win::Wide(target);
    if (c.readOnly) {
      ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.heldOpen) {
      held = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    std::string content;
    const platform::HeldRemoval removal =
        platform::RemoveFileThroughHandles("game\\data\\a.bin", ReadingThen(c.answer, &content));
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    EXPECT_EQ(removal.outcome, c.outcome) << removal.detail;
    const bool gone = c.outcome == HeldRemovalOutcome::Removed || c.absent;
    EXPECT_EQ(fs::exists(Native(target)), !gone);
    if (!c.heldOpen && !c.absent) {
      EXPECT_EQ(content, "content");
    }
    if (c.outcome == HeldRemovalOutcome::Removed) {
      // "data" was emptied and went; "game" still holds keep.bin.
      EXPECT_EQ(removal.removedFolders, 1u);
      EXPECT_FALSE(fs::exists(Native(folder.Path("game\\data"))));
    }
    // A file that stays keeps its read-only attribute.
    if (!gone && c.readOnly) {
      EXPECT_NE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    }
    if (!gone) (void)::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(fs::exists(Native(folder.Path("game\\keep.bin"))));
  }
}

}  // namespace
