// Which files a new list drops against the kept one, and the launcher's own files
// that are never removed wherever the game's executable lives.
#include "Engine/Removal/DroppedFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Files.h"
#include "Tests/support/TempFolder.h"

namespace {

// 32 hexadecimal digits, the length of an MD5. The first pair, 01, is what the digest test looks
// for.
constexpr const char* kHash = "0123456789abcdef0123456789abcdef";

// The size is not zero, as an entry of size zero never counts as installed. `extra` follows the
// closing quote directly, so it must begin with its own space.
std::string Entry(const std::string& path, const std::string& extra = "") {
  return "<normal path=\"" + path + "\" size=\"9\" hash=\"" + kHash + "\"" + extra + " />";
}
std::string List(const std::vector<std::string>& entries) {
  std::string list = "<files>\n";
  for (const std::string& entry : entries) list += "  " + entry + "\n";
  return list + "</files>\n";
}
// A view without a copy: the string must outlive it. A temporary passed inside a call lives until
// the end of that full expression, which is long enough for DroppedEntries to read it.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Paths are compared without regard to letter case, separators or "." folders, but a result keeps
// the kept list's decoded spelling: of "a.txt" and "A.TXT" the first is reported. If either list
// cannot be parsed nothing is dropped, so a broken list never leads to a removal.
TEST(DroppedEntries, AreThePathsTheNewListNoLongerNamesInAnySpelling) {
  const std::string self = "<self path=\"launcher\" size=\"9\" hash=\"" + std::string(kHash) + "\" />";
  const struct {
    const char* name;
    std::string previous;
    std::string current;
    std::vector<std::string> dropped;
  } cases[] = {
      {"a dropped entry", List({Entry("a.txt"), Entry("data\\b.map")}), List({Entry("a.txt")}), {"data\\b.map"}},
      {"nothing dropped", List({Entry("a.txt")}), List({Entry("a.txt"), Entry("c.txt")}), {}},
      {"another letter case", List({Entry("Data\\Map.bin")}), List({Entry("data\\map.bin")}), {}},
      {"other separators and dots", List({Entry("data\\.\\x.bin"), Entry("data\\\\y.bin")}),
       List({Entry("data/x.bin"), Entry("./data/y.bin")}), {}},
      {"the kept launcher entry is no candidate", List({self, Entry("a.txt")}), List({Entry("a.txt")}), {}},
      {"a path the new list names as its launcher", List({Entry("launcher")}), List({self}), {}},
      {"entries never installed", List({Entry("..\\up.txt"), Entry("/abs.txt"), "<normal path=\"z\" size=\"0\" hash=\"" +
                                                                                      std::string(kHash) + "\" />"}),
       List({}), {}},
      {"an entry with an invalid hash", List({"<normal path=\"h\" size=\"3\" hash=\"zz\" />"}), List({}), {}},
      {"a sha256 that cannot be read", List({Entry("s.bin", " sha256=\"abc\"")}), List({}), {}},
      {"a path listed twice counts once", List({Entry("a.txt"), Entry("A.TXT")}), List({}), {"a.txt"}},
      {"a once entry is a candidate (its removal is refused later)", List({Entry("o.ini", " once=\"1\"")}), List({}),
       {"o.ini"}},
      {"dropped entries keep the kept list's order, each path once",
       List({Entry("d\\b.txt"), Entry("a.txt"), Entry("D/B.TXT"), Entry("c.txt")}), List({Entry("C.txt")}),
       {"d\\b.txt", "a.txt"}},
      {"the first of a path decides, even when it cannot be verified",
       List({Entry("s.bin", " sha256=\"abc\""), Entry("S.BIN")}), List({}), {}},
      {"lists outside the plain form (line ends, a declaration, text) read alike",
       "<?xml version=\"1.0\"?>\r\n" + List({Entry("a.txt"), Entry("b&#x2E;txt")}) + "<!-- end -->\r\n",
       "\xEF\xBB\xBF<!DOCTYPE files>\r\n<files>\r\n" + Entry("a.txt") + "</files>", {"b.txt"}},
      // Named, but not as an entry the engine installs: nothing keeps the file up to
      // date any more, so it is no more listed than if the list had left it out.
      {"the new list names it only by an entry the engine leaves out",
       List({Entry("a.pak"), Entry("b.pak"), Entry("c.pak")}),
       List({"<normal path=\"a.pak\" size=\"0\" hash=\"" + std::string(kHash) + "\" />", Entry("\\b.pak"),
             Entry("/c.pak")}),
       {"a.pak", "b.pak", "c.pak"}},
      {"a kept list that is not XML", "<files><normal", List({}), {}},
      {"a new list that is not XML", List({Entry("a.txt")}), "<files", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> paths;
    for (const File& entry : DroppedEntries(Bytes(c.previous), Bytes(c.current))) paths.push_back(entry.path);
    EXPECT_EQ(paths, c.dropped);
  }
}

TEST(DroppedEntries, CarryTheKeptDigestsAndTheOnceFlag) {
  const std::string sha = std::string(64, 'A');
  // once="" is enough to set the flag, since its presence counts and not its value.
  const auto dropped = DroppedEntries(Bytes(List({Entry("o.ini", " once=\"\" sha256=\"" + sha + "\"")})), Bytes(List({})));
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_TRUE(dropped[0].once);
  // The digits "01" that begin kHash make the first byte.
  EXPECT_EQ(dropped[0].hash[0], 0x01);
  ASSERT_TRUE(dropped[0].sha256);
  // 64 digits 'A' give 32 bytes of 0xAA; index 31 is the last, so the whole digest was read.
  EXPECT_EQ((*dropped[0].sha256)[31], 0xAA);
}

TEST(RemoveDroppedFiles, NeverRemovesTheLauncherOrTheFilesItKeepsBesideTheGame) {
  testing_support::TempFolder folder;
  testing_support::ScopedCurrentFolder current{folder.Path()};
  // The name "launcher" enters the test only through this path, so it must be in place before the
  // protected files are asked for.
  platform::ScopedExecutablePath executable{folder / "launcher"};
  // The game lies in bin here, so the files the launcher keeps beside it are protected under bin
  // and not under the launcher's own folder.
  const std::vector<std::string> protected_paths = LauncherFiles("bin\\game.exe");
  // Other letter case, either separator and a "." folder must all still be recognised as the same
  // protected file.
  for (const char* path : {"launcher", "launcher.lock", "BIN/Data.dat", "bin\\release.dat", "bin\\.\\ULang.dat",
                           "bin\\files.last.xml"}) {
    SCOPED_TRACE(path);
    // The entry has a path and nothing else, and the folder holds none of these files. The fate
    // can therefore rest only on the path, not on a digest or on finding the file.
    File entry;
    entry.path = path;
    const auto fates = RemoveDroppedFiles({entry}, protected_paths);
    ASSERT_EQ(fates.size(), 1u);
    EXPECT_EQ(fates[0].fate, DroppedFileFate::KeptLauncherFile);
  }
}

}  // namespace
