// Whole update runs through the check, download and self-update stages against the
// in-process server, which publishes a small game and injects faults. The run
// works on its own thread, as the window drives it; WaitFor serves the main-thread
// queue meanwhile.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <optional>

#include "Framework/Application.h"
#include "Platform/Files.h"
#include "Framework/MainForm.h"
#include "Framework/MessageBox.h"
#include "Framework/ProcessExit.h"
#include "Platform/Process.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/FakeUpdateServer.h"
#include "Tests/support/TempFolder.h"
#include "Tests/support/UpdateRunFixture.h"
#include "Tests/support/UpdateRunWindow.h"
#include "Engine/DownloaderThread.h"
#include "Engine/Download/DownloadOrder.h"
#include "Engine/Download/DownloadStream.h"

namespace {

using platform::MessageIcon;
using testing_support::EnglishMessages;
using testing_support::PublishedFile;
using testing_support::TestReply;

using UpdateStagesTest = testing_support::UpdateRunFixture;
using testing_support::Read;

// Publishes small games on an in-process server, performs whole update runs and compares the
// folder, boxes, window status and the requests the server saw. A test publishes its files,
// prepares the folder or injects a fault, calls Run and then checks the result; a second Run often
// shows that the next start copes with what the first one left. The stored time, the server's
// request lists and the installed files outlive a run, so loops reset what matters to them or
// compare counts with those taken before. Listed paths use "\", the checks on disk use "/".
const std::vector<PublishedFile> kGame = {
    {.path = "game.exe", .content = "#!/bin/sh\necho game\n", .timestamp = 3.0},
    {.path = "data\\maps\\one.map", .content = testing_support::VariedContent(200'000, 1), .timestamp = 2.0},
    {.path = "data\\Grüße aus Tarnholt.txt", .content = "hello", .timestamp = 1.0},
    {.path = "empty.dat", .content = "", .timestamp = 1.5},
};

TEST_F(UpdateStagesTest, AFreshInstallFetchesEverythingAndRecordsTheNewestTime) {
  server.Publish(kGame);
  const Outcome outcome = Run();

  EXPECT_EQ(outcome.exit, std::nullopt);
  EXPECT_EQ(outcome.notifications, 1);
  EXPECT_TRUE(boxes.Boxes().empty());
  for (const PublishedFile& file : kGame) {
    std::string native = file.path;
    for (char& c : native) c = c == '\\' ? '/' : c;
    EXPECT_EQ(Read(folder / native), file.content) << file.path;
  }
  // The content begins with "#!", so the file must come out runnable; its .exe name plays no part
  // on this platform.
  EXPECT_NE(std::filesystem::status(folder / "game.exe").permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  EXPECT_EQ(window.status.Tag(), 6);
  EXPECT_EQ(window.status.Caption(), EnglishMessages()[6]);
  EXPECT_TRUE(window.startButton.Enabled());
  // The newest of the listed times 3.0, 2.0, 1.0 and 1.5. It must reach both the disk and the
  // variable that the next run starts from.
  EXPECT_EQ(StoredOnDisk(), 3.0);
  EXPECT_EQ(storedTime, 3.0);
  // Every file is small: one batch after the list.
  ASSERT_EQ(server.Http().Batches().size(), 1u);
  // All four are named, the empty file too, since its compressed stream is not empty.
  EXPECT_EQ(server.Http().Batches()[0].size(), kGame.size());
  EXPECT_EQ(server.Http().Gets(), std::vector<std::string>{"/files.xml"});

  // The same installation again: nothing after the list, nothing recorded.
  const auto recorded = std::filesystem::last_write_time(folder / "data.dat");
  // Status 6 marked a run that fetched files; 7 is for one that found nothing to do. The unchanged
  // write time shows that data.dat was not rewritten, which comparing its value could not tell.
  EXPECT_EQ(Run().exit, std::nullopt);
  EXPECT_EQ(window.status.Tag(), 7);
  EXPECT_TRUE(window.startButton.Enabled());
  EXPECT_EQ(server.Http().Batches().size(), 1u);
  // One request for the list per run, and no other.
  EXPECT_EQ(server.Http().Gets().size(), 2u);
  EXPECT_EQ(std::filesystem::last_write_time(folder / "data.dat"), recorded);
}

TEST_F(UpdateStagesTest, LargeEntriesTravelAloneAndBatchesCloseAboveTheirLimit) {
  // 9 * 1,048,576 bytes, the largest listed size that still goes into a batch. The served files
  // hold a few bytes each, so the limits are tested without moving megabytes.
  constexpr std::uint64_t kLarge = 9'437'184;  // listed sizes decide, not the real ones
  const struct {
    const char* name;
    // Traced for the third case: two entries of 9 MiB sum to exactly 18 MiB, which does not close
    // the batch; the 10 still joins and passes the limit, so the batch ends with three entries. 20
    // and 30 form the second one.
    std::vector<std::uint64_t> sizes;
    std::vector<std::size_t> batchLengths;
    std::size_t singleGets;
  } cases[] = {
      {"exactly 9 MiB is batched, one byte more travels alone", {kLarge + 1, kLarge}, {1}, 1},
      {"a sum of exactly 18 MiB does not close a batch", {kLarge, kLarge, 10}, {3}, 0},
      {"the entry that passes 18 MiB ends its batch", {kLarge, kLarge, 10, 20, 30}, {3, 2}, 0},
      {"only large entries", {kLarge + 1, kLarge + 2}, {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PublishedFile> files;
    // The space in the folder name also takes the requests, single and batched, through a name
    // that cannot stand in a URL as it is.
    for (std::size_t i = 0; i < c.sizes.size(); ++i)
      files.push_back({.path = "dir with space\\f" + std::to_string(i) + ".dat",
                       .content = "content " + std::to_string(i),
                       .listedSize = c.sizes[i]});
    // The cases share file names, so files left by the case before would count as installed and
    // change the batches.
    std::filesystem::remove_all(folder / "dir with space");
    server.Publish(files);
    // The server's lists grow over the whole test; each case looks only at what was added after
    // these counts.
    const std::size_t gets_before = server.Http().Gets().size();
    const std::size_t batches_before = server.Http().Batches().size();
    storedTime = 0;

    EXPECT_EQ(Run().exit, std::nullopt);
    for (std::size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(Read(folder / ("dir with space/f" + std::to_string(i) + ".dat")), files[i].content);
    const auto batches = server.Http().Batches();
    std::vector<std::size_t> lengths;
    for (std::size_t b = batches_before; b < batches.size(); ++b) lengths.push_back(batches[b].size());
    EXPECT_EQ(lengths, c.batchLengths);
    // Batches are not among the GETs, so the 1 is the list and the rest are the entries that
    // travelled alone.
    EXPECT_EQ(server.Http().Gets().size() - gets_before, 1 + c.singleGets);  // the list and the large files
    EXPECT_EQ(window.status.Tag(), 6);
  }
}

// Many small files with long names: the batches close on their name lists as well
// as on their bytes, each list filled as far as the next name would pass its bound.
TEST_F(UpdateStagesTest, BatchesCloseBeforeTheirNameListsPassTheirBound) {
  // Three folders of 200 characters keep each path component below the usual limit of 255, while
  // the prefix reaches 608 characters. 250 such names come to about 155,000 characters, but the
  // contents are at most three bytes each, so only the name list can close a batch here.
  const std::string long_folder = std::string(200, 'x');
  const std::string prefix = "data\\" + long_folder + "\\" + long_folder + "\\" + long_folder + "\\";
  std::vector<PublishedFile> files;
  for (int i = 0; i < 250; ++i)
    files.push_back({.path = prefix + "f" + std::to_string(i) + ".dat", .content = std::to_string(i)});
  server.Publish(files);
  EXPECT_EQ(Run().exit, std::nullopt);
  EXPECT_EQ(window.status.Tag(), 6);
  for (const PublishedFile& file : {files.front(), files.back()})
    EXPECT_EQ(Read(folder / ("data/" + long_folder + "/" + long_folder + "/" + long_folder + "/" +
                             file.path.substr(prefix.size()))),
              file.content);

  const auto batches = server.Http().Batches();
  // With a single batch the check at the seams below would never run and the test would prove
  // nothing.
  ASSERT_GT(batches.size(), 1u);
  std::size_t named = 0;
  for (std::size_t b = 0; b < batches.size(); ++b) {
    SCOPED_TRACE(b);
    std::size_t joined = 0;
    // Counts one separator between names and none before the first: f0.dat.bz2 and f1.dat.bz2 with
    // the prefix have 618 characters each and join to 618 + 1 + 618 = 1237.
    for (const std::string& name : batches[b]) joined += name.size() + (joined == 0 ? 0 : 1);
    EXPECT_LE(joined, kBatchNamesLimit);
    // Full: the next batch's first name would have passed the bound.
    if (b + 1 < batches.size()) {
      // The 1 is the separator the next name would have needed. The last batch has no successor
      // and may be short.
      EXPECT_GT(joined + 1 + batches[b + 1].front().size(), kBatchNamesLimit);
    }
    named += batches[b].size();
  }
  // An entry lost where one batch ends and the next begins would make this 249 instead of 250.
  EXPECT_EQ(named, files.size());
}

TEST_F(UpdateStagesTest, TheCheckKeepsCurrentFilesAndFetchesTheRest) {
  // Installed earlier: the stored time vouches for timestamps up to 5.
  storedTime = 5.0;
  // Each entry stands for one rule of the check. same.dat and trusted.dat are not newer than the
  // stored time, newer.dat is, critical.dat is old but must be hashed anyway, settings.ini is
  // newer but marked once, and missing.dat is old but not on disk.
  server.Publish({
      {.path = "same.dat", .content = "current", .timestamp = 4.0},
      {.path = "newer.dat", .content = "newer", .timestamp = 6.0},
      {.path = "trusted.dat", .content = "listed", .timestamp = 5.0},
      {.path = "critical.dat", .content = "listed", .timestamp = 1.0, .critical = true},
      {.path = "settings.ini", .content = "listed", .timestamp = 9.0, .once = true},
      {.path = "missing.dat", .content = "missing", .timestamp = 1.0},
  });
  // Only same.dat gets its listed content; the others are altered so that a later read shows
  // whether they were replaced. missing.dat is left out on purpose.
  for (const char* name : {"same.dat", "newer.dat", "trusted.dat", "critical.dat", "settings.ini"})
    testing_support::WriteBytes(folder / name, std::string(name) == "same.dat" ? "current" : "changed by the player");

  EXPECT_EQ(Run().exit, std::nullopt);
  EXPECT_EQ(Read(folder / "same.dat"), "current");
  EXPECT_EQ(Read(folder / "newer.dat"), "newer");                      // newer than the stored time
  EXPECT_EQ(Read(folder / "trusted.dat"), "changed by the player");   // timestamp mode trusts it
  EXPECT_EQ(Read(folder / "critical.dat"), "listed");                 // hashed in every mode
  EXPECT_EQ(Read(folder / "settings.ini"), "changed by the player");  // once: never replaced
  EXPECT_EQ(Read(folder / "missing.dat"), "missing");
  // Critical entries are checked and fetched first.
  ASSERT_EQ(server.Http().Batches().size(), 1u);
  // The exact list also shows what was not asked for: same.dat, trusted.dat and settings.ini.
  EXPECT_EQ(server.Http().Batches()[0],
            (std::vector<std::string>{"critical.dat.bz2", "missing.dat.bz2", "newer.dat.bz2"}));
  // This is the time of newer.dat. settings.ini lists 9.0, but the player's copy was kept, and its
  // time does not raise the stored one.
  EXPECT_EQ(storedTime, 6.0);

  // A full check hashes what timestamp mode trusted; the once file stays.
  EXPECT_EQ(Run(/*full_check=*/true).exit, std::nullopt);
  EXPECT_EQ(Read(folder / "trusted.dat"), "listed");
  EXPECT_EQ(Read(folder / "settings.ini"), "changed by the player");
}

TEST_F(UpdateStagesTest, AMissingFileIsRequestedOnceMoreThenReportedByName) {
  server.Publish({{.path = "a.dat", .content = "a"}, {.path = "sub\\b.dat", .content = "b"}});
  int answers = 0;
  // The fault stays in place until it is set again, and it sees each batch request with the names
  // it asks for. Returning nullopt lets the server answer normally.
  server.SetBatchFault([&](const std::vector<std::string>& names) -> std::optional<TestReply> {
    ++answers;
    // The first stream arrives, then the notice for the second name.
    if (names.front() == "a.dat.bz2") return TestReply{.body = server.Compressed("a.dat") + "Missing " + names[1]};
    return TestReply{.body = "Missing " + names.front()};
  });

  const Outcome outcome = Run();
  ExpectFailedStage(outcome);
  // One request and one repetition: a file still missing the second time ends the stage instead of
  // being asked for again and again.
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(server.Http().Batches()[1], std::vector<std::string>{"sub\\b.dat.bz2"});  // from the failed entry on
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  // The box shows the path as listed, without the .bz2 that the request and the server's notice
  // carry.
  EXPECT_EQ(shown[0].text, "sub\\b.dat\n" + EnglishMessages()[14]);
  EXPECT_EQ(shown[0].caption, "Unable to download...");
  EXPECT_EQ(Read(folder / "a.dat"), "a");

  // Missing only once: the repetition completes the stage.
  answers = 0;
  boxes.Clear();
  server.SetBatchFault([&](const std::vector<std::string>& names) -> std::optional<TestReply> {
    // Only the first request of this run fails; the repeat falls through to the normal reply. The
    // count was set back to 0 above because the lambda before it used the same variable.
    if (++answers == 1) return TestReply{.body = "Missing " + names.front()};
    return std::nullopt;
  });
  EXPECT_EQ(Run().exit, std::nullopt);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Read(folder / "sub/b.dat"), "b");

  // A later run whose batch fails otherwise names no reply of the runs before.
  for (const char* name : {"sub/b.dat", "data.dat"}) std::filesystem::remove(folder / name);
  boxes.Clear();
  server.SetBatchFault([&](const std::vector<std::string>& names) -> std::optional<TestReply> {
    // Takes the four characters of ".bz2" off the requested name, since Compressed expects the
    // published path.
    const std::string reply = server.Compressed(names.front().substr(0, names.front().size() - 4));
    return TestReply{.body = reply, .dropAfter = reply.size() / 2};
  });
  ExpectFailedStage(Run());
  ASSERT_FALSE(boxes.Boxes().empty());
  const std::string text = boxes.Boxes().back().text;
  // The line for the file name is empty here. Had the notice from the earlier runs been kept,
  // sub\b.dat would stand there and blame the wrong cause.
  EXPECT_TRUE(text.starts_with("\n" + EnglishMessages()[14] + "\ntransfer closed with ")) << text;
}

TEST_F(UpdateStagesTest, AFailedTransferEndsTheStageAndTheNextRunRepairs) {
  const std::string big = testing_support::VariedContent(3'000'000, 7);
  const std::vector<PublishedFile> files = {
      {.path = "large.pak", .content = big, .listedSize = 9'437'185},
      {.path = "a.dat", .content = testing_support::VariedContent(400'000, 8)},
      {.path = "b.dat", .content = "b"},
  };
  const auto half = [](const std::string& bytes) { return bytes.size() / 2; };
  const struct {
    const char* name;
    // Runs after Publish, so that a reply it serves replaces the published one.
    std::function<void()> inject;
    std::string boxText;  // of the last box, before its cause
    std::string boxCaption;
    std::string cause{};  // the start of the cause's line, when there is one
  } cases[] = {
      {"connection dropped inside a large file",
       [&] { server.Http().Serve("/large.pak.bz2", TestReply{.body = server.Compressed("large.pak"),
                                                             .dropAfter = half(server.Compressed("large.pak"))}); },
       "large.pak", "Unable to download...", "transfer closed with "},
      {"connection dropped inside a batch",
       [&] {
         server.SetBatchFault([&](const std::vector<std::string>&) -> std::optional<TestReply> {
           const std::string reply = server.Compressed("a.dat") + server.Compressed("b.dat");
           // The reply is cut after half its bytes, so libcurl itself reports the failure, and its
           // message becomes the cause line of the box.
           return TestReply{.body = reply, .dropAfter = half(reply)};
         });
       },
       "\n" + EnglishMessages()[14], "Unable to download...", "transfer closed with "},
      {"a batch reply that ends early without an error",
       [&] {
         // Only the first of the two streams, in a complete reply.
         server.SetBatchFault([&](const std::vector<std::string>& names) -> std::optional<TestReply> {
           // The reply is complete as HTTP but holds one stream where two were asked for. libcurl
           // sees no error, so the box has no cause line and the missing stream has to be noticed
           // from the list.
           return TestReply{.body = server.Compressed(names[0].substr(0, names[0].size() - 4))};
         });
       },
       "a.dat", "Unable to download..."},
      {"a stalled server",
       [&] {
         // Shortens the wait for a silent server to a second; the loop puts the limits back before
         // the repairing run.
         limits.stallSeconds = 1;
         server.SetBatchFault([&](const std::vector<std::string>&) -> std::optional<TestReply> {
           const std::string reply = server.Compressed("a.dat") + server.Compressed("b.dat");
           return TestReply{.body = reply, .stallAfter = 100};
         });
       },
       "\n" + EnglishMessages()[14], "Unable to download...", "Operation too slow. "},
      {"a corrupted stream",
       [&] {
         server.SetBatchFault([&](const std::vector<std::string>&) -> std::optional<TestReply> {
           std::string reply = server.Compressed("a.dat") + server.Compressed("b.dat");
           // Changes a byte in the middle of a.dat's stream, past its header, so the damage counts
           // as broken data and not as a text from the server.
           reply[half(server.Compressed("a.dat"))] ^= 0x55;
           return TestReply{.body = reply};
         });
       },
       "\n" + EnglishMessages()[14], "Unable to download..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts as a fresh install: without the files, the record on disk or a stored time.
    // The fault of the case before is cleared as well, before the list is published anew.
    for (const char* name : {"large.pak", "a.dat", "b.dat", "data.dat"}) std::filesystem::remove(folder / name);
    boxes.Clear();
    limits = TestLimits();
    storedTime = 0;
    server.SetBatchFault(nullptr);
    server.Publish(files);
    c.inject();

    ExpectFailedStage(Run());
    const auto shown = boxes.Boxes();
    ASSERT_FALSE(shown.empty());
    // The search for the line end starts behind the expected text because that text may itself
    // begin with a line break, as "\n" plus message 14 does. Searching from the front would cut it
    // to nothing.
    EXPECT_EQ(shown.back().text.substr(0, shown.back().text.find('\n', c.boxText.size())), c.boxText);
    if (c.cause.empty()) {
      EXPECT_EQ(shown.back().text, c.boxText);
    } else {
      EXPECT_TRUE(shown.back().text.starts_with(c.boxText + "\n" + c.cause)) << shown.back().text;
    }
    EXPECT_EQ(shown.back().caption, c.boxCaption);
    // Nothing half-written is left at a final name or beside one.
    for (const auto& item : std::filesystem::directory_iterator(folder.Path()))
      EXPECT_FALSE(item.path().string().ends_with(kTemporarySuffix)) << item.path();

    // The server is well again: the next start repairs the installation.
    limits = TestLimits();
    server.SetBatchFault(nullptr);
    server.Publish(files);
    // Nothing is reset on disk, so this run starts from whatever the failed one left and must
    // still end with all three files right.
    EXPECT_EQ(Run().exit, std::nullopt);
    for (const PublishedFile& file : files) EXPECT_EQ(Read(folder / file.path), file.content) << file.path;
    EXPECT_EQ(window.status.Tag(), 6);
  }
}

TEST_F(UpdateStagesTest, AFileThatFailsItsDigestFailsTheStageAfterItRan) {
  // The stream itself is sound and only the listed digest is wrong, so the error shows up once
  // a.dat has been unpacked.
  server.Publish({{.path = "a.dat", .content = "a", .listedHash = testing_support::Md5Hex("other")},
                  {.path = "b.dat", .content = "b"}});
  ExpectFailedStage(Run());
  EXPECT_EQ(Read(folder / "b.dat"), "b");  // the stage went on
  const auto shown = boxes.Boxes();
  // The mismatch box is the only one: the failed stage adds no general download box on top of it.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Hashes mismatch!");
  EXPECT_EQ(shown[0].caption, "a.dat");
}

TEST_F(UpdateStagesTest, AFolderThatCannotBeCreatedFailsTheStageAtOnce) {
  // A plain file takes the name that the listed path needs as a folder.
  testing_support::WriteBytes(folder / "data", "a file where a folder belongs");
  server.Publish({{.path = "data\\a.dat", .content = "a"}});
  ExpectFailedStage(Run());
  const auto shown = boxes.Boxes();
  // The first box names the folder and has the system's error code as its caption, the second is
  // the stage's own. No batch was requested, so folders are made before the transfer starts.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "data");
  EXPECT_EQ(shown[0].caption, std::to_string(EEXIST));
  EXPECT_EQ(shown[1].caption, "Unable to download...");
  EXPECT_TRUE(server.Http().Batches().empty());
}

TEST_F(UpdateStagesTest, TheLauncherReplacesItselfOnlyWithTheListedOne) {
  platform::ProcessStartRecorder starts;
  const std::string current = launcherContent;
  const struct {
    const char* name;
    PublishedFile self;
    // Whether the launcher itself is requested. A current launcher needs no request, and a name
    // with a double quote or percent sign is refused before one is made.
    bool requested;
    bool replaced;
    std::vector<std::string> boxTexts;
  } cases[] = {
      {"the running launcher is current", {.path = "launcher", .content = current}, false, false, {}},
      {"a new launcher", {.path = "launcher", .content = "a new launcher"}, true, true, {}},
      {"a new launcher that does not match its digest",
       {.path = "launcher", .content = "a new launcher", .listedHash = testing_support::Md5Hex("x")},
       true,
       false,
       {"Hashes mismatch!", "launcher"}},
      {"a name with a double quote", {.path = "laun\"cher", .content = "x"}, false, false, {"laun\"cher"}},
      {"a name with a percent sign", {.path = "laun%cher", .content = "x"}, false, false, {"laun%cher"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    // A case that replaced the launcher leaves the termination request set, which would spoil the
    // check of the next case.
    platform::ClearTerminationRequest();
    std::filesystem::remove(folder / "launcher.new");
    std::filesystem::remove(folder / "update.sh");
    std::filesystem::remove(folder / "a.dat");
    server.Publish({{.path = "a.dat", .content = "a"}}, c.self);
    // Server and recorder both live through all cases, so only the growth since here belongs to
    // this one.
    const std::size_t gets_before = server.Http().Gets().size();
    const std::size_t starts_before = starts.Requests().size();

    const Outcome outcome = Run();
    EXPECT_EQ(outcome.exit, std::nullopt);
    const auto gets = server.Http().Gets();
    // The list, plus the launcher when it is requested. Batches are not counted here.
    EXPECT_EQ(gets.size() - gets_before, c.requested ? 2u : 1u);
    if (c.requested) { EXPECT_EQ(gets.back(), "/" + c.self.path + ".bz2"); }
    std::vector<std::string> texts;
    for (const auto& box : boxes.Boxes()) texts.push_back(box.text);
    // Compares the whole sequence, so an extra box or another order fails too.
    EXPECT_EQ(texts, c.boxTexts);
    EXPECT_EQ(std::filesystem::exists(folder / "update.sh"), c.replaced);
    EXPECT_EQ(starts.Requests().size() - starts_before, c.replaced ? 1u : 0u);
    EXPECT_EQ(platform::TerminationRequested(), c.replaced);
    EXPECT_EQ(Read(folder / "launcher"), current);  // the running file is never touched
    // A replaced launcher ends the run early: the script is started detached so that it can
    // outlive this process, the window is not notified, and the game file waits for the new
    // launcher.
    if (c.replaced) {
      EXPECT_EQ(Read(folder / "launcher.new"), c.self.content);
      EXPECT_EQ(starts.Requests().back().program, folder / "update.sh");
      EXPECT_EQ(starts.Requests().back().session, platform::ProcessSession::Detached);
      EXPECT_EQ(outcome.notifications, 0);  // the new launcher takes over
      EXPECT_FALSE(std::filesystem::exists(folder / "a.dat"));
    } else if (c.boxTexts.empty()) {
      EXPECT_EQ(Read(folder / "a.dat"), "a");  // the run went on
    } else {
      // A launcher that could not be fetched or was refused stops the run as a failure before the
      // game's own files are requested.
      EXPECT_EQ(window.status.Tag(), 3);
      EXPECT_FALSE(std::filesystem::exists(folder / "a.dat"));
    }
  }
}

// A new launcher fetched and verified before (its swap has not happened) is not
// fetched again. When the update script left its note that it could not put that
// launcher in place, the player is told once, this launcher brings the game up to
// date instead of starting the script again, and the note is gone.
TEST_F(UpdateStagesTest, ANewLauncherFetchedBeforeIsNotFetchedAgainAndAFailedSwapIsToldOnce) {
  platform::ProcessStartRecorder starts;
  const PublishedFile self{.path = "launcher", .content = "a new launcher"};
  const struct {
    const char* name;
    // "a new" is a cut-off copy of "a new launcher" and fails its digest, so it must be fetched
    // again; the whole copy is used as it is.
    const char* beside;  // launcher.new before the run
    bool note;           // the script's note of a failed swap before the run
    bool requested;
    // Only the note together with a verified copy prevents the swap. After a partial copy the
    // fresh download gets a new attempt, and the note is dropped without a box.
    bool replaced;
    std::vector<std::string> boxTexts;
  } cases[] = {
      {"a verified launcher.new", "a new launcher", false, false, true, {}},
      {"a partial launcher.new", "a new", false, true, true, {}},
      {"the note and a verified launcher.new",
       "a new launcher",
       true,
       false,
       false,
       {"\"launcher.new\" could not take the place of \"launcher\": Sharing violation. \xEF\xBF\xBD"}},
      {"the note and a partial launcher.new", "a new", true, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    platform::ClearTerminationRequest();
    std::filesystem::remove(folder / "update.sh");
    std::filesystem::remove(folder / "a.dat");
    // Written in each case, because a case before may have left a complete copy where a partial
    // one is wanted.
    testing_support::WriteBytes(folder / "launcher.new", c.beside);
    // What cmd said, with a byte that is no UTF-8.
    if (c.note) testing_support::WriteBytes(folder / "update.failed", "Sharing violation.\r\n\xFF\r\n");
    server.Publish({{.path = "a.dat", .content = "a"}}, self);
    const std::size_t gets_before = server.Http().Gets().size();
    const std::size_t starts_before = starts.Requests().size();

    const Outcome outcome = Run();
    EXPECT_EQ(outcome.exit, std::nullopt);
    EXPECT_EQ(server.Http().Gets().size() - gets_before, c.requested ? 2u : 1u);
    std::vector<std::string> texts;
    for (const auto& box : boxes.Boxes()) texts.push_back(box.text);
    // The note's "Sharing violation.\r\n\xFF\r\n" arrives on one line: the inner line break
    // becomes a space, the one at the end is gone, and the byte FF, invalid in UTF-8, is shown as
    // U+FFFD (EF BF BD).
    EXPECT_EQ(texts, c.boxTexts);
    // Gone even in the case without a box, so an old note cannot stop a later swap.
    EXPECT_FALSE(std::filesystem::exists(folder / "update.failed"));
    EXPECT_EQ(std::filesystem::exists(folder / "update.sh"), c.replaced);
    EXPECT_EQ(starts.Requests().size() - starts_before, c.replaced ? 1u : 0u);
    // Holds in each case, also when the script is not started: the verified copy is kept for a
    // later attempt.
    EXPECT_EQ(Read(folder / "launcher.new"), "a new launcher");
    // Told of the failed swap, the launcher went on with the game.
    EXPECT_EQ(std::filesystem::exists(folder / "a.dat"), !c.replaced);
  }
}

}  // namespace
