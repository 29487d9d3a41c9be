// The pieces of the check stage that decide the download list: critical entries
// first, dropping what is current, the planned total, and file digests.
#include <gtest/gtest.h>

#include <cerrno>

#include "Platform/MessageBox.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/TempFolder.h"
#include "Units/DownloaderThread/LocalFileCheck.h"

namespace {

File Entry(const char* path, std::uint64_t size, bool critical = false) {
  File entry;
  entry.path = path;
  entry.size = size;
  entry.critical = critical;
  return entry;
}

std::vector<std::string> Paths(const std::vector<File>& list) {
  std::vector<std::string> paths;
  for (const File& entry : list) paths.push_back(entry.path);
  return paths;
}

TEST(LocalFileCheck, CriticalEntriesMoveToTheFrontInTheirOrder) {
  std::vector<File> list = {Entry("a", 1), Entry("b", 1, true), Entry("c", 1), Entry("d", 1, true), Entry("e", 1)};
  MoveCriticalFirst(list);
  // The others are reordered by the swaps, as the check has always done.
  EXPECT_EQ(Paths(list), (std::vector<std::string>{"b", "d", "c", "a", "e"}));
}

TEST(LocalFileCheck, WhatRemainsEndsWithOneMarkerAndSumsWithoutOverflow) {
  const struct {
    const char* name;
    std::vector<File> list;
    std::vector<std::string> kept;
    std::int64_t planned;
  } cases[] = {
      {"nothing left", {Entry("a", 0), File()}, {}, 0},
      {"current entries dropped in order", {Entry("a", 5), Entry("b", 0), Entry("c", 7), File()}, {"a", "c", ""}, 12},
      {"sizes from the server beyond the signed range",
       {Entry("a", UINT64_MAX), Entry("b", UINT64_MAX), File()},
       {"a", "b", ""},
       INT64_MAX},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeepEntriesToFetch(c.list), c.planned);
    EXPECT_EQ(Paths(c.list), c.kept);
  }
}

TEST(LocalFileCheck, FileMd5ReadsWholeFilesAndShowsWhatCannotBeOpened) {
  testing_support::TempFolder folder;
  const std::string content = testing_support::VariedContent(200'000, 3);  // several 64 KiB blocks
  testing_support::WriteBytes(folder / "big.dat", content);
  std::array<std::uint8_t, 16> digest{};
  ASSERT_TRUE(FileMd5(folder / "big.dat", digest));
  File expected;
  ParseHash(testing_support::Md5Hex(content), expected);
  EXPECT_EQ(digest, expected.hash);

  platform::MessageBoxRecorder boxes;
  EXPECT_FALSE(FileMd5(folder / "missing.dat", digest));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, folder / "missing.dat");
  EXPECT_EQ(boxes.Boxes()[0].caption, std::to_string(ENOENT));
}

}  // namespace
