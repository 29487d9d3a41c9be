// Temporary names: short, unique to the process, in the target's folder; and the
// sweep of what killed launchers left, which never reaches through a link.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Process.h"
#include "Tests/support/TempFolder.h"
#include "Engine/Download/DownloadStream.h"
#include "Engine/Download/TemporaryFiles.h"

namespace {

namespace fs = std::filesystem;

TEST(TemporaryFiles, ATemporaryNameFitsWhateverTheTargetsLength) {
  // 255 is the usual limit for one file name, so at the upper lengths a name made by appending to
  // the target's would no longer fit.
  for (const std::size_t length : {std::size_t{1}, std::size_t{200}, std::size_t{242}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string target = "data/maps/" + std::string(length, 'x');
    const std::string temporary = TemporaryPathFor(target);
    ASSERT_TRUE(temporary.starts_with("data/maps/")) << temporary;
    // Drops the ten characters of "data/maps/", since the limit applies to the name and not to the
    // path.
    const std::string name = temporary.substr(10);
    EXPECT_LE(name.size(), 64u) << name;
    EXPECT_TRUE(name.ends_with(kTemporarySuffix)) << name;
    EXPECT_NE(name.find('-' + std::to_string(platform::CurrentProcessId()) + kTemporarySuffix), std::string::npos);
    EXPECT_EQ(TemporaryPathFor(target), temporary);  // stable within the process
    // One more character at the very end must change the result, so a long target cannot simply be
    // cut off: two targets would then share one temporary file.
    EXPECT_NE(TemporaryPathFor(target + "y"), temporary);
    EXPECT_FALSE(IsLeftoverTemporaryName(name)) << "this process's own name";
  }
}

TEST(TemporaryFiles, AResumeFileNameFitsWhateverTheTargetsLength) {
  // Short enough names keep the plain "<name>.tarnholt-bz2", so bytes kept by an
  // earlier launcher still resume.
  EXPECT_EQ(ResumePathFor("data/large.pak"), std::string("data/large.pak") + kResumeSuffix);
  // The suffix has 13 characters: 242 + 13 = 255 just fits, while 243 + 13 = 256 does not, so the
  // lengths lie on both sides of the point where the plain name stops working.
  for (const std::size_t length : {std::size_t{242}, std::size_t{243}, std::size_t{250}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string target = "data/" + std::string(length, 'x');
    const std::string resume = ResumePathFor(target);
    ASSERT_TRUE(resume.starts_with("data/")) << resume;
    const std::string name = resume.substr(5);
    EXPECT_LE(name.size(), 255u) << name;
    EXPECT_TRUE(name.ends_with(kResumeSuffix)) << name;
    EXPECT_EQ(ResumePathFor(target), resume) << "the same name after a restart";
    // Same length, different last character: a shortened name must still depend on the part that
    // was cut, or one file would resume from another's bytes.
    EXPECT_NE(ResumePathFor("data/" + std::string(length - 1, 'x') + "y"), resume);
    EXPECT_FALSE(IsLeftoverTemporaryName(name)) << "kept bytes are not swept";
  }
}

TEST(TemporaryFiles, LeftoversAreTheNamesOfOtherProcessesAndOfOlderLaunchers) {
  const std::string own = TemporaryPathFor("a.dat");
  std::string other = own;
  // Swaps the digits after the first dash, this process's id, for "0", which makes the same name
  // look like the work of another process.
  other.replace(other.find('-') + 1, std::to_string(platform::CurrentProcessId()).size(), "0");
  const struct {
    std::string name;
    bool leftover;
  } cases[] = {
      {own, false},
      {other, true},
      {"files.last.xml.tarnholt-part", true},
      {"a.dat", false},
      {"a.dat.tarnholt-bz2", false},  // a resume file is kept on purpose
      {kTemporarySuffix, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLeftoverTemporaryName(c.name), c.leftover) << c.name;
}

TEST(TemporaryFiles, TheSweepRemovesLeftoversInTheInstallationAndNothingThroughALink) {
  testing_support::TempFolder folder;
  testing_support::TempFolder outside;
  // The names below are relative, so the test has to run inside the folder. Declared after both
  // folders, this is undone before they are removed.
  testing_support::ScopedCurrentFolder current(folder.Path());
  fs::create_directories("data");
  fs::create_directories("game");
  // The current form of a temporary name, with 0 as the process id, so it never counts as this
  // process's own.
  const std::string stale = ".0123456789abcdef-0.tarnholt-part";
  const std::string own = TemporaryPathFor("data/a.dat");
  for (const std::string& name : std::vector<std::string>{"files.last.xml.tarnholt-part",
                                                          "game/files.last.xml.tarnholt-part", "data/" + stale, own,
                                                          "data/a.dat", "elsewhere.dat"})
    testing_support::WriteBytes(name, "x");
  testing_support::WriteBytes(outside / "target", "outside");
  testing_support::WriteBytes(outside / stale, "outside");
  // A link whose own name matches a leftover, in a folder that is swept: the link has to go while
  // the file it points to stays.
  fs::create_symlink(outside / "target", "data/linked.tarnholt-part");
  // A link to a whole folder. The list entry below leads through it to a file with a stale name,
  // which the sweep would delete if it followed the link.
  fs::create_symlink(outside.Path(), "through");

  // The third entry stays default-constructed, as the end marker of a list.
  std::vector<File> list(3);
  list[0].path = "data\\a.dat";
  list[1].path = "through\\b.dat";
  // No list entry lies in "game"; that folder is swept only because the launcher's path, the
  // second argument, is in it.
  RemoveTemporaryLeftovers(list, "game\\tarnholt");

  for (const std::string& gone : std::vector<std::string>{"files.last.xml.tarnholt-part",
                                                          "game/files.last.xml.tarnholt-part", "data/" + stale})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  // Looks at the link itself. A plain exists() would follow it and report on the target, which is
  // still there.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status("data/linked.tarnholt-part")));
  for (const std::string& kept : std::vector<std::string>{own, "data/a.dat", "elsewhere.dat"})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_TRUE(fs::exists(outside / "target"));
  EXPECT_TRUE(fs::exists(outside / stale)) << "a folder reached through a link is left alone";
}

TEST(TemporaryFiles, TheSweepKeepsAFileThatTheListNames) {
  testing_support::TempFolder folder;
  testing_support::ScopedCurrentFolder current(folder.Path());
  fs::create_directories("data");
  // The same name that the previous test expects to be removed, so being listed is all that saves
  // it here.
  const std::string stale = ".0123456789abcdef-0.tarnholt-part";
  for (const std::string& name :
       std::vector<std::string>{"notes.tarnholt-part", "data/" + stale, "data/old.tarnholt-part"})
    testing_support::WriteBytes(name, "x");

  // Both entries are real and no end marker follows, so the last one has to be honoured too.
  std::vector<File> list(2);
  list[0].path = "notes.tarnholt-part";
  list[1].path = "data/" + stale;
  RemoveTemporaryLeftovers(list, "");

  EXPECT_TRUE(fs::exists("notes.tarnholt-part")) << "a listed file is the game's, whatever its name";
  EXPECT_TRUE(fs::exists("data/" + stale)) << "a listed file is the game's, whatever its name";
  // The folder is swept because a listed file lies in it; this shows that the sweep did run there
  // and spared the listed file by its path.
  EXPECT_FALSE(fs::exists("data/old.tarnholt-part")) << "an unlisted leftover is still swept";
}

}  // namespace
