// The Windows file backends: replacement, exclusive creation, appending, sizes and
// free space, on paths with spaces and non-ASCII letters.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "Platform/AppendFile.h"
#include "Platform/ExclusiveFile.h"
#include "Platform/FileReplace.h"
#include "Tests/windows/TempFolder.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class FileBackends : public ::testing::TestWithParam<const char*> {};

TEST_P(FileBackends, ReplaceTakesTheNewFileAndRemovesTheTemporary) {
  TempFolder folder;
  const std::string target = folder.Path(GetParam());
  const std::string temporary = target + ".part";
  WriteText(target, "old contents");
  WriteText(temporary, "new");
  ASSERT_FALSE(platform::ReplaceFile(temporary, target).has_value());
  EXPECT_EQ(ReadText(target), "new");
  EXPECT_FALSE(platform::RegularFileSize(temporary).has_value());
  EXPECT_EQ(platform::RegularFileSize(target), 3u);
  EXPECT_FALSE(platform::FindSymbolicLink(target).link.has_value());
  EXPECT_GT(platform::AvailableDiskSpace(folder.Path("")).value_or(0), 0u);
}

TEST_P(FileBackends, ReplaceFailsWhenTheTemporaryIsMissingAndKeepsTheTarget) {
  TempFolder folder;
  const std::string target = folder.Path(GetParam());
  WriteText(target, "old contents");
  const auto failure = platform::ReplaceFile(target + ".part", target);
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->code, 0);
  EXPECT_EQ(ReadText(target), "old contents");
}

TEST_P(FileBackends, RemoveIfPresentAcceptsAMissingFile) {
  TempFolder folder;
  const std::string path = folder.Path(GetParam());
  EXPECT_FALSE(platform::RemoveFileIfPresent(path).has_value());
  WriteText(path, "x");
  EXPECT_FALSE(platform::RemoveFileIfPresent(path).has_value());
  EXPECT_FALSE(platform::RegularFileSize(path).has_value());
}

TEST_P(FileBackends, NewFileIsCreatedOnceAndNeverReplaced) {
  TempFolder folder;
  const std::string path = folder.Path(GetParam());
  for (const auto readers : {platform::NewFileReaders::OwnerOnly, platform::NewFileReaders::Everyone}) {
    ASSERT_EQ(platform::WriteNewFile(path, Bytes("first"), readers), 0);
    EXPECT_NE(platform::WriteNewFile(path, Bytes("second"), readers), 0) << "an existing file was opened";
    EXPECT_EQ(ReadText(path), "first");
    ASSERT_FALSE(platform::RemoveFileIfPresent(path).has_value());
  }
}

TEST_P(FileBackends, AppendingAddsToTheEnd) {
  TempFolder folder;
  const std::string path = folder.Path(GetParam());
  WriteText(path, "one\n");
  for (const char* line : {"two\n", "three\n"}) {
    std::FILE* file = platform::OpenFileForAppending(path);
    ASSERT_NE(file, nullptr);
    std::fputs(line, file);
    std::fclose(file);
  }
  EXPECT_EQ(ReadText(path), "one\ntwo\nthree\n");
  EXPECT_EQ(platform::OpenFileForAppending(folder.Path("missing folder/log.txt")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Names, FileBackends,
                         ::testing::Values("plain.txt", "with spaces.txt", "\xC3\xA4rger \xE2\x82\xAC.dat"));

TEST(FileBackendsLinks, MissingNameEndsTheSearchWithoutFailure) {
  TempFolder folder;
  const platform::LinkSearch search = platform::FindSymbolicLink(folder.Path("no folder/no file"));
  EXPECT_FALSE(search.link.has_value());
  EXPECT_FALSE(search.failure.has_value());
}

}  // namespace
