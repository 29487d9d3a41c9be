// The pieces of the check stage that decide the download list: critical entries
// first, dropping what is current, the planned total, and file digests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "Platform/Digest.h"

#include "Framework/MessageBox.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/TempFolder.h"
#include "Engine/Check/LocalFileCheck.h"

namespace {

// Sets no digest, so it suits only the tests that look at order and sizes.
File Entry(const char* path, std::uint64_t size, bool critical = false) {
  File entry;
  entry.path = path;
  entry.size = size;
  entry.critical = critical;
  return entry;
}

// Reduces a list to its paths, so that one comparison checks both order and membership; the end
// marker, a default File, shows up as "".
std::vector<std::string> Paths(const std::vector<File>& list) {
  std::vector<std::string> paths;
  for (const File& entry : list) paths.push_back(entry.path);
  return paths;
}

TEST(LocalFileCheck, CriticalEntriesMoveToTheFrontInTheirOrder) {
  std::vector<File> list = {Entry("a", 1), Entry("b", 1, true), Entry("c", 1), Entry("d", 1, true), Entry("e", 1)};
  // Swapping each critical entry with the first place not yet taken gives the expected order: b
  // changes places with a (b a c d e), then d with a (b d c a e).
  MoveCriticalFirst(list);
  // The others are reordered by the swaps, as the check has always done.
  EXPECT_EQ(Paths(list), (std::vector<std::string>{"b", "d", "c", "a", "e"}));
}

// Size 0 stands for a current entry. The marker stays behind the kept entries but goes too when
// none are left. Two sizes of UINT64_MAX would wrap to -2 in a plain 64-bit sum; the total must
// stop at INT64_MAX instead.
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
  // Taken by value because the call edits the list in place; the kept paths can be compared only
  // after it.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeepEntriesToFetch(c.list), c.planned);
    EXPECT_EQ(Paths(c.list), c.kept);
  }
}

TEST(LocalFileCheck, FileMd5ReadsWholeFilesAndShowsWhatCannotBeOpened) {
  testing_support::TempFolder folder;
  // 200,000 bytes are three full blocks and a rest of 3,392, so a short last read is covered as
  // well.
  const std::string content = testing_support::VariedContent(200'000, 3);  // several 64 KiB blocks
  testing_support::WriteBytes(folder / "big.dat", content);
  std::array<std::uint8_t, 16> digest{};
  ASSERT_TRUE(FileMd5(folder / "big.dat", digest));
  File expected;
  // Turns the hex text into the 16 raw bytes that FileMd5 delivers, so the two arrays compare
  // directly.
  ParseHash(testing_support::Md5Hex(content), expected);
  EXPECT_EQ(digest, expected.hash);

  // Recording starts only after the successful read, so the single box counted below comes from
  // the missing file: its path as text, the errno value as caption.
  platform::MessageBoxRecorder boxes;
  EXPECT_FALSE(FileMd5(folder / "missing.dat", digest));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, folder / "missing.dat");
  EXPECT_EQ(boxes.Boxes()[0].caption, std::to_string(ENOENT));
}

TEST(LocalFileCheck, AnEntryWithASha256MatchesOnlyWhenBothDigestsDo) {
  testing_support::TempFolder folder;
  const std::string content = testing_support::VariedContent(150'000, 5);
  testing_support::WriteBytes(folder / "file.dat", content);
  const auto sha256_of = [](const std::string& text) {
    const auto digest = platform::DigestOf(platform::DigestAlgorithm::Sha256,
                                           {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    // A SHA-256 digest has 32 bytes, so the copy fills the array exactly.
    std::array<std::uint8_t, 32> result{};
    std::copy(digest->begin(), digest->end(), result.begin());
    return result;
  };
  const struct {
    const char* name;
    std::string md5Of;                                   // the listed MD5 is of this text
    std::optional<std::array<std::uint8_t, 32>> sha256;  // the listed SHA-256
    bool matches;
  } cases[] = {
      {"MD5 only, matching", content, std::nullopt, true},
      {"MD5 only, differing", "other", std::nullopt, false},
      {"both matching", content, sha256_of(content), true},
      // The check a signed list needs: a file that only shares its MD5 is fetched.
      {"MD5 matching, SHA-256 differing", content, sha256_of(content + "x"), false},
      {"SHA-256 matching, MD5 differing", "other", sha256_of(content), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the digests vary between rows; the file on disk stays the same, and path and size keep
    // their defaults.
    File entry;
    ParseHash(testing_support::Md5Hex(c.md5Of), entry);
    entry.sha256 = c.sha256;
    EXPECT_EQ(FileMatchesEntry(folder / "file.dat", entry), c.matches);
  }
}

}  // namespace
