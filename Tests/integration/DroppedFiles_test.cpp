// The installation follows the list, against the in-process server: a release
// that no longer lists a file removes it from the disk, unless the player changed
// it, it is a `once` file, it is one of the launcher's own files, or it lies
// outside the installation or behind a symbolic link; folders it leaves empty go
// with it. A run that fails removes nothing and keeps the previous list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "Platform/Ed25519.h"
#include "Framework/RunLog.h"
#include "Tests/support/FakeUpdateServer.h"
#include "Tests/support/TempFolder.h"
#include "Tests/support/UpdateRunFixture.h"
#include "Engine/Download/DownloadStream.h"
#include "Engine/Removal/DroppedFiles.h"
#include "Engine/List/ListSignature.h"
#include "Core/ListSignatureFormat.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PublishedFile;

const PublishedFile kGameExe{.path = "game.exe", .content = "#!/bin/sh\necho game\n", .timestamp = 3.0};

class DroppedFilesTest : public testing_support::UpdateRunFixture {
 protected:
  // One release published and installed by a run that must succeed, with
  // `own_file_boxes` boxes for entries that name the launcher's own files.
  void Install(const std::vector<PublishedFile>& files, const PublishedFile& self = {},
               std::size_t own_file_boxes = 0) {
    server.Publish(files, self);
    boxes.Clear();
    ASSERT_EQ(Run().exit, std::nullopt);
    ASSERT_EQ(boxes.Boxes().size(), own_file_boxes)
        << (boxes.Boxes().empty() ? std::string() : boxes.Boxes()[0].caption + ": " + boxes.Boxes()[0].text);
    for (const auto& box : boxes.Boxes())
      EXPECT_NE(box.text.find("names the launcher's own file"), std::string::npos) << box.text;
    // Up to date: files fetched (6) or none needed (7).
    ASSERT_TRUE(window.status.Tag() == 6 || window.status.Tag() == 7) << window.status.Tag();
    EXPECT_FALSE(Exists(StagedListName())) << "the accepted list stays staged";
  }

  // Where a run keeps the accepted list until it has succeeded.
  static std::string StagedListName() { return TemporaryPathFor(kKeptListFileName); }

  bool Exists(const std::string& relative) const {
    return fs::exists(fs::symlink_status(folder.Path() / relative));
  }

  std::optional<std::string> KeptList() const {
    if (!fs::exists(folder / kKeptListFileName)) return std::nullopt;
    return testing_support::Read(folder / kKeptListFileName);
  }
};

TEST_F(DroppedFilesTest, ADroppedFileGoesUnlessThePlayerOrTheListMadeItTheirs) {
  testing_support::TempFolder elsewhere;
  const struct {
    const char* name;
    std::vector<PublishedFile> dropped;                  // in the first release only
    std::function<void(const fs::path& folder)> between;  // what happens on the disk between the runs
    std::vector<std::string> gone;                       // relative paths removed by the second run
    std::vector<std::string> stay;                       // relative paths still there
    std::size_t ownFileBoxes = 0;                        // entries of the first release left out
  } cases[] = {
      {"an unchanged dropped file is removed", {{.path = "data\\old.map", .content = "old"}}, nullptr,
       {"data/old.map"}, {"data/keep.map"}},
      {"a file the player changed is kept", {{.path = "data\\notes.txt", .content = "as shipped"}},
       [](const fs::path& at) { testing_support::WriteBytes(at / "data/notes.txt", "the player's notes"); }, {},
       {"data/notes.txt"}},
      {"a once file is kept", {{.path = "options.ini", .content = "volume=5", .once = true}}, nullptr, {},
       {"options.ini"}},
      {"emptied folders are removed up to the installation",
       {{.path = "maps\\deep\\a.map", .content = "a"}, {.path = "maps\\b.map", .content = "b"}}, nullptr,
       {"maps/deep/a.map", "maps/deep", "maps/b.map", "maps"}, {}},
      {"a folder the player put a file in is kept",
       {{.path = "maps\\a.map", .content = "a"}},
       [](const fs::path& at) { testing_support::WriteBytes(at / "maps/mine.map", "mine"); }, {"maps/a.map"},
       {"maps", "maps/mine.map"}},
      {"a file that became a folder is kept", {{.path = "saves\\slot", .content = "slot"}},
       [](const fs::path& at) {
         fs::remove(at / "saves/slot");
         fs::create_directories(at / "saves/slot");
       },
       {}, {"saves/slot"}},
      {"a folder reached through a symbolic link is untouched", {{.path = "linked\\a.map", .content = "a"}},
       [&](const fs::path& at) {
         fs::rename(at / "linked", elsewhere.Path() / "linked");
         fs::create_directory_symlink(elsewhere.Path() / "linked", at / "linked");
       },
       {}, {"linked", "linked/a.map"}},
      {"a file that is a symbolic link is untouched", {{.path = "data\\link.map", .content = "l"}},
       [&](const fs::path& at) {
         fs::rename(at / "data/link.map", elsewhere.Path() / "link.map");
         fs::create_symlink(elsewhere.Path() / "link.map", at / "data/link.map");
       },
       {}, {"data/link.map"}},
      // A list may not install them; a kept list of an older launcher may still
      // name them, and their content may match it.
      {"the launcher and its own files are kept",
       {{.path = "launcher", .content = "the running launcher"}, {.path = "ULang.dat", .content = "1\r\n"}},
       [](const fs::path& at) {
         testing_support::WriteBytes(at / "launcher", "the running launcher");
         testing_support::WriteBytes(at / "ULang.dat", "1\r\n");
       },
       {}, {"launcher", "ULang.dat"}, 2},
      {"a path spelt with other separators is still listed", {{.path = "data/keep.map", .content = "keep"}}, nullptr,
       {}, {"data/keep.map"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(folder.Path()))
      if (entry.path().filename() != "launcher") fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(elsewhere.Path())) fs::remove_all(entry.path());
    testing_support::WriteBytes(folder / "launcher", launcherContent);
    storedTime = 0.0;

    std::vector<PublishedFile> first = {kGameExe, {.path = "data\\keep.map", .content = "keep"}};
    first.insert(first.end(), c.dropped.begin(), c.dropped.end());
    Install(first, {}, c.ownFileBoxes);
    if (c.between) c.between(folder.Path());
    const auto outside_before = std::distance(fs::recursive_directory_iterator(elsewhere.Path()), fs::recursive_directory_iterator());
    Install({kGameExe, {.path = "data\\keep.map", .content = "keep"}});
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(elsewhere.Path()), fs::recursive_directory_iterator()), outside_before);

    for (const std::string& path : c.gone) EXPECT_FALSE(Exists(path)) << path;
    for (const std::string& path : c.stay) EXPECT_TRUE(Exists(path)) << path;
    EXPECT_TRUE(Exists("game.exe"));
    EXPECT_TRUE(Exists("data/keep.map"));
    EXPECT_TRUE(Exists("data.dat"));
    EXPECT_EQ(KeptList(), server.ListXml());
  }
}

TEST_F(DroppedFilesTest, AFileThatCannotBeRemovedYetGoesWithALaterRun) {
  const PublishedFile keep{.path = "data\\keep.map", .content = "keep"};
  Install({kGameExe, keep, {.path = "data\\held.map", .content = "held"}});
  // A file mounted over itself cannot be removed (EBUSY), as a file held open or
  // read-only cannot on Windows.
  const std::string held = folder / "data/held.map";
  if (std::system(("mount --bind '" + held + "' '" + held + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no file can be mounted here";
  Install({kGameExe, keep});
  std::system(("umount '" + held + "'").c_str());
  EXPECT_TRUE(Exists("data/held.map"));
  EXPECT_TRUE(Exists(kPendingRemovalsFileName));

  // The same release again: the kept list no longer names the file, the note does.
  Install({kGameExe, keep});
  EXPECT_FALSE(Exists("data/held.map"));
  EXPECT_FALSE(Exists(kPendingRemovalsFileName));
  EXPECT_TRUE(Exists("data/keep.map"));
}

TEST_F(DroppedFilesTest, AFileStillToRemoveStaysWhenAReleaseListsItAgain) {
  const PublishedFile keep{.path = "data\\keep.map", .content = "keep"};
  const PublishedFile back{.path = "data\\back.map", .content = "back"};
  Install({kGameExe, keep, back});
  const std::string held = folder / "data/back.map";
  if (std::system(("mount --bind '" + held + "' '" + held + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no file can be mounted here";
  Install({kGameExe, keep});
  std::system(("umount '" + held + "'").c_str());
  ASSERT_TRUE(Exists(kPendingRemovalsFileName));
  Install({kGameExe, keep, back});
  EXPECT_EQ(testing_support::Read(folder / "data/back.map"), "back");
  EXPECT_FALSE(Exists(kPendingRemovalsFileName));
}

TEST_F(DroppedFilesTest, PathsOutsideTheInstallationAreNeverTouched) {
  // Such entries were never installed; a file with their content outside stays.
  testing_support::TempFolder elsewhere;
  const std::string sibling = "..\\" + elsewhere.Path().filename().string() + "\\beside.map";
  const std::string absolute = (elsewhere.Path() / "absolute.map").string();
  testing_support::WriteBytes(elsewhere.Path() / "beside.map", "beside");
  testing_support::WriteBytes(elsewhere.Path() / "absolute.map", "absolute");
  Install({kGameExe, {.path = sibling, .content = "beside"}, {.path = absolute, .content = "absolute"}});
  Install({kGameExe});
  EXPECT_TRUE(fs::exists(elsewhere.Path() / "beside.map"));
  EXPECT_TRUE(fs::exists(elsewhere.Path() / "absolute.map"));
}

TEST_F(DroppedFilesTest, ASignedListIsKeptByteForByteAndFollowedAsWell) {
  const platform::Ed25519SigningKey key = *platform::Ed25519SigningKey::Generate();
  const auto sign = [&](std::uint64_t release) {
    const std::string& list = server.ListXml();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    server.Http().Serve("/files.xml.sig",
                        MakeSignatureFile(key, {reinterpret_cast<const std::uint8_t*>(list.data()), list.size()},
                                          release, static_cast<std::uint64_t>(now) + 3600));
  };
  trustedKeys = TrustedKeys({key.PublicKey()});
  server.ListSha256(testing_support::Sha256Listing::OfContent);
  server.Publish({kGameExe, {.path = "data\\old.map", .content = "old"}});
  sign(1);
  ASSERT_EQ(Run().exit, std::nullopt);
  EXPECT_EQ(KeptList(), server.ListXml());
  EXPECT_TRUE(Exists("data/old.map"));

  server.Publish({kGameExe});
  sign(2);
  ASSERT_EQ(Run().exit, std::nullopt);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(KeptList(), server.ListXml());
  EXPECT_FALSE(Exists("data/old.map"));
  EXPECT_FALSE(Exists("data"));
}

TEST_F(DroppedFilesTest, ARunThatFailsRemovesNothingAndKeepsThePreviousList) {
  const std::vector<PublishedFile> first = {kGameExe, {.path = "data\\old.map", .content = "old"}};
  const struct {
    const char* name;
    std::function<void(testing_support::FakeUpdateServer&, TrustedKeys&)> fail;  // makes the second run fail
  } cases[] = {
      {"the list is not XML", [](testing_support::FakeUpdateServer& server, TrustedKeys& keys) { server.Http().Serve("/files.xml", "<html>502</html"); }},
      {"a new file does not match its digest",
       [](testing_support::FakeUpdateServer& server, TrustedKeys& keys) {
         server.Publish({kGameExe, {.path = "data\\new.map", .content = "new",
                                      .listedHash = "00112233445566778899aabbccddeeff"}});
       }},
      {"the launcher's own update fails",
       [](testing_support::FakeUpdateServer& server, TrustedKeys& keys) {
         server.Publish({kGameExe}, {.path = "launcher", .content = "a newer launcher"});
         server.Http().Serve("/launcher.bz2", "Missing launcher.bz2");
       }},
      {"the signature is missing", [](testing_support::FakeUpdateServer& server, TrustedKeys& keys) {
         server.Publish({kGameExe});
         keys = TrustedKeys({platform::Ed25519SigningKey::Generate()->PublicKey()});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(folder.Path()))
      if (entry.path().filename() != "launcher") fs::remove_all(entry.path());
    trustedKeys = TrustedKeys();
    storedTime = 0.0;
    Install(first);
    const std::optional<std::string> kept = KeptList();
    ASSERT_TRUE(kept);

    c.fail(server, trustedKeys);
    boxes.Clear();
    (void)Run();
    EXPECT_FALSE(boxes.Boxes().empty());
    EXPECT_TRUE(Exists("data/old.map"));
    EXPECT_EQ(KeptList(), kept);
    EXPECT_FALSE(Exists(StagedListName())) << "a failed run leaves its staged list behind";
  }
}

// A server that answers the list with an error page or an empty list (status
// 200) gives no release: read as one, it would take every installed file away.
// The run is refused with a box that says why; nothing is removed or recorded.
TEST_F(DroppedFilesTest, AnAnswerThatNamesNoFileIsRefusedAndTakesNothingAway) {
  const struct {
    const char* name;
    std::string list;
    const char* says;
  } cases[] = {
      {"an error page", "<Error/>", "its document element is <Error>, not <files>"},
      {"an error page with children", "<Error><Code>NoSuchKey</Code><Message>gone</Message></Error>",
       "its document element is <Error>, not <files>"},
      {"an error page with attributes on its children", "<Error><normal path=\"x\" size=\"1\"/></Error>",
       "its document element is <Error>, not <files>"},
      {"an empty list", "<files/>", "The list names no file of the game"},
      {"a list of only the launcher",
       "<files><self path=\"launcher\" size=\"1\" hash=\"0123456789abcdef0123456789abcdef\"/></files>",
       "The list names no file of the game"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(folder.Path()))
      if (entry.path().filename() != "launcher") fs::remove_all(entry.path());
    storedTime = 0.0;
    Install({kGameExe, {.path = "data\\a.map", .content = "a", .timestamp = 5.0}});
    const std::optional<std::string> kept = KeptList();
    ASSERT_TRUE(kept);
    const std::string stored = testing_support::Read(folder / "data.dat");

    server.Http().Serve("/files.xml", c.list);
    boxes.Clear();
    const Outcome outcome = Run();
    EXPECT_EQ(outcome.exit, std::nullopt);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Error in XML file!");
    EXPECT_NE(boxes.Boxes()[0].text.find(c.says), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_NE(window.status.Tag(), 6);
    EXPECT_NE(window.status.Tag(), 7);
    EXPECT_TRUE(Exists("game.exe"));
    EXPECT_TRUE(Exists("data/a.map"));
    EXPECT_EQ(testing_support::Read(folder / "data.dat"), stored);
    EXPECT_EQ(storedTime, 5.0);
    EXPECT_EQ(KeptList(), kept);
    EXPECT_FALSE(Exists(StagedListName()));
  }
}

// An unsigned list may not take away more than half of the files the kept list
// named: a server that lost most of its list (or a forged one) leaves them, and
// the run log says so. Half or fewer go as usual; a signed list may drop more.
TEST_F(DroppedFilesTest, AnUnsignedListRemovesAtMostHalfOfTheKeptFiles) {
  const std::string log_path = (folder.Path() / "run.log").string();
  platform::OpenRunLog(log_path);
  const std::vector<PublishedFile> four = {kGameExe,
                                           {.path = "data\\a.map", .content = "a"},
                                           {.path = "data\\b.map", .content = "b"},
                                           {.path = "data\\c.map", .content = "c"}};
  Install(four);
  // Three of four dropped: nothing goes.
  Install({kGameExe, {.path = "data\\d.map", .content = "d"}});
  platform::OpenRunLog("");
  const std::string log = testing_support::Read(log_path);
  EXPECT_NE(log.find("the list drops 3 of the 4 files the kept list named, more than half, and is not signed: "
                     "no dropped files are removed"),
            std::string::npos)
      << log;
  for (const char* path : {"data/a.map", "data/b.map", "data/c.map", "data/d.map"}) EXPECT_TRUE(Exists(path)) << path;
  // The new list is kept all the same: the next release is judged against it.
  EXPECT_EQ(KeptList(), server.ListXml());

  // Two of four dropped: exactly half goes.
  Install(four);
  Install({kGameExe, {.path = "data\\a.map", .content = "a"}});
  EXPECT_TRUE(Exists("data/a.map"));
  EXPECT_FALSE(Exists("data/b.map"));
  EXPECT_FALSE(Exists("data/c.map"));
}

TEST_F(DroppedFilesTest, ASignedListMayRemoveMoreThanHalf) {
  const platform::Ed25519SigningKey key = *platform::Ed25519SigningKey::Generate();
  std::uint64_t release = 0;
  const auto publish_signed = [&](const std::vector<PublishedFile>& files) {
    server.Publish(files);
    const std::string& list = server.ListXml();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    server.Http().Serve("/files.xml.sig",
                        MakeSignatureFile(key, {reinterpret_cast<const std::uint8_t*>(list.data()), list.size()},
                                          ++release, static_cast<std::uint64_t>(now) + 3600));
  };
  trustedKeys = TrustedKeys({key.PublicKey()});
  server.ListSha256(testing_support::Sha256Listing::OfContent);
  publish_signed({kGameExe,
                  {.path = "data\\a.map", .content = "a"},
                  {.path = "data\\b.map", .content = "b"},
                  {.path = "data\\c.map", .content = "c"}});
  ASSERT_EQ(Run().exit, std::nullopt);
  EXPECT_TRUE(Exists("data/c.map"));
  publish_signed({kGameExe});
  ASSERT_EQ(Run().exit, std::nullopt);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(Exists("data"));
  EXPECT_TRUE(Exists("game.exe"));
}

// The kept list is read under the bound a list from the server has: a larger one
// counts as unreadable (logged), and nothing is removed on its strength.
TEST_F(DroppedFilesTest, AKeptListLargerThanAListMayBeIsNotRead) {
  const std::string log_path = (folder.Path() / "run.log").string();
  Install({kGameExe, {.path = "data\\a.map", .content = "a"}, {.path = "data\\b.map", .content = "b"}});
  // The same list, grown past the bound by a comment: still a list that names
  // data\b.map, which the next release drops.
  const std::string kept = *KeptList();
  limits.largestList = kept.size() + 1024;
  testing_support::WriteBytes(folder / kKeptListFileName, kept + "<!--" + std::string(2048, ' ') + "-->");
  platform::OpenRunLog(log_path);
  Install({kGameExe, {.path = "data\\a.map", .content = "a"}});
  platform::OpenRunLog("");
  EXPECT_TRUE(Exists("data/b.map"));
  const std::string log = testing_support::Read(log_path);
  EXPECT_NE(log.find("could not be read (it is larger than " + std::to_string(limits.largestList) +
                     " bytes, the largest list taken): no dropped files are removed"),
            std::string::npos)
      << log;
  EXPECT_EQ(KeptList(), server.ListXml());
}

// Where the kept list named a SHA-256, a dropped file goes only when its content
// still has it: matching the MD5 alone is not enough.
TEST_F(DroppedFilesTest, ADroppedFileWhoseSha256DiffersFromTheKeptListStays) {
  server.ListSha256(testing_support::Sha256Listing::OfContent);
  Install({kGameExe, {.path = "data\\keep.map", .content = "keep"}, {.path = "data\\old.map", .content = "old"},
           {.path = "data\\new.map", .content = "new"}});
  // The kept list's SHA-256 for data\old.map is another one (the MD5 still
  // matches the file): its content is not the one the list vouched for.
  std::string kept = *KeptList();
  const std::string old_sha256 = testing_support::Sha256Hex("old");
  const std::size_t at = kept.find(old_sha256);
  ASSERT_NE(at, std::string::npos);
  kept.replace(at, old_sha256.size(), testing_support::Sha256Hex("something else"));
  testing_support::WriteBytes(folder / kKeptListFileName, kept);
  Install({kGameExe, {.path = "data\\keep.map", .content = "keep"}});
  EXPECT_TRUE(Exists("data/old.map"));
  EXPECT_FALSE(Exists("data/new.map"));
}

TEST_F(DroppedFilesTest, WithoutAKeptListNothingIsRemovedAndTheListIsKept) {
  // An installation that an earlier launcher brought up to date has no kept list.
  Install({kGameExe, {.path = "data\\old.map", .content = "old"}});
  fs::remove(folder / kKeptListFileName);
  Install({kGameExe});
  EXPECT_TRUE(Exists("data/old.map"));
  EXPECT_EQ(KeptList(), server.ListXml());
  // From now on the installation follows the list.
  Install({kGameExe, {.path = "data\\new.map", .content = "new"}});
  Install({kGameExe});
  EXPECT_FALSE(Exists("data/new.map"));
  EXPECT_TRUE(Exists("data/old.map"));  // no kept list ever named it as installed
}

}  // namespace
