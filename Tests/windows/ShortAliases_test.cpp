// A list entry that names an existing file by its short (8.3) alias names the same
// file as the entry with its long name: the reader keeps only the first of them,
// as it does for a path repeated in another letter case. The alias is the one the
// file system gave, asked for with GetShortPathNameW.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/ListedPaths.h"
#include "Platform/windows/Wide.h"
#include "Tests/windows/CurrentFolder.h"
#include "Tests/windows/TempFolder.h"
#include "Engine/Removal/DroppedFiles.h"
#include "Engine/List/FileListReader.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHash = "0123456789abcdef0123456789abcdef";

std::string Entry(const std::string& path, const std::string& size) {
  return "<normal path=\"" + path + "\" size=\"" + size + "\" hash=\"" + kHash + "\" />\n";
}

TEST(ShortAliases, AnEntryNamingAFileByItsShortAliasIsARepeatOfItsLongName) {
  TempFolder folder;
  CurrentFolder current(folder.Path(""));
  fs::create_directories("LongFolderName");
  std::ofstream("LongFolderName\\longfilename.dat") << "x";
  // The alias the file system made for the folder and the file.
  wchar_t short_path[MAX_PATH];
  const DWORD length = ::GetShortPathNameW(L"LongFolderName\\longfilename.dat", short_path, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  const std::string alias = platform::win::Narrow(std::wstring_view(short_path, length));
  if (alias.find('~') == std::string::npos) GTEST_SKIP() << "this file system made no short alias: " << alias;
  const std::string long_path = "LongFolderName\\longfilename.dat";
  ASSERT_EQ(platform::LongNameOfListedPath(alias), long_path);
  EXPECT_EQ(platform::LongNameOfListedPath(long_path), std::nullopt);
  EXPECT_EQ(platform::LongNameOfListedPath("LongFolderName\\absent~1.dat"), std::nullopt);

  const struct {
    const char* name;
    std::vector<std::string> entries;
    std::string kept;  // the size of the entry that stays tells which it is
  } cases[] = {
      {"the long name first", {Entry(long_path, "11"), Entry(alias, "22")}, "11"},
      {"the alias first", {Entry(alias, "22"), Entry(long_path, "11")}, "22"},
      {"the alias in other letter case, after the long name", {Entry(long_path, "11"), Entry(
           [&] {
             std::string lower = alias;
             for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             return lower;
           }(),
           "22")},
       "11"},
  };
  // A release that names the same file by its other name drops nothing.
  const auto list = [](const std::string& path) { return "<files>\n" + Entry(path, "11") + "</files>\n"; };
  const auto bytes = [](const std::string& text) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  for (const auto& [kept, now] : {std::pair{long_path, alias}, std::pair{alias, long_path}}) {
    SCOPED_TRACE("kept " + kept + ", now " + now);
    const std::string before = list(kept);
    const std::string after = list(now);
    EXPECT_TRUE(DroppedEntries(bytes(before), bytes(after)).empty());
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "<files>\n" + Entry("other.dat", "5");
    for (const std::string& entry : c.entries) text += entry;
    text += "</files>\n";
    std::vector<File> entries;
    File launcher;
    ASSERT_TRUE(ReadFileList(std::vector<std::uint8_t>(text.begin(), text.end()), entries, launcher));
    ASSERT_EQ(entries.size(), 2u);
    std::vector<std::string> sizes;
    for (const File& entry : entries) sizes.push_back(std::to_string(entry.size));
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), c.kept), sizes.end());
  }
}

}  // namespace
