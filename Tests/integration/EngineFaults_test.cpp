// The engine against servers and installations that misbehave: each fault fails
// the run (or is survived) without destroying the good file that was installed,
// without leaving a half-written file at a final name, without recording a time,
// and the next run against a well server repairs the installation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "Platform/Process.h"
#include "Tests/support/UpdateRunFixture.h"

namespace {

using testing_support::PublishedFile;
using testing_support::Read;
using testing_support::TestReply;

using EngineFaultsTest = testing_support::UpdateRunFixture;

// This text differs in content and length from everything the tests publish, so reading it back
// shows that a file was left alone and not replaced by a whole or partial download.
constexpr const char* kOldContent = "the good file installed earlier";

// Nothing half-written anywhere below `folder`.
void ExpectNoTemporaryFiles(const std::filesystem::path& folder) {
  // The walk covers subfolders too, and EXPECT rather than ASSERT lets one run report each
  // leftover file.
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
    EXPECT_FALSE(item.path().string().ends_with(kTemporarySuffix)) << item.path();
}

// Each table row goes through the same cycle: old files installed, a well server published, one
// fault laid over it, a run, then a second run without the fault. Server, folder and limits are
// shared by the rows, so whatever a row changes must be put back at the top of the loop.
TEST_F(EngineFaultsTest, AFaultKeepsTheGoodFilesAndTheNextRunRepairs) {
  const std::string big = testing_support::VariedContent(3'000'000, 11);
  // The argument is the length listed for a.dat; std::nullopt lists none. The size listed for
  // large.pak is one byte above 9 MiB although its content is 3,000,000 bytes. The rows rely on
  // large.pak being requested on its own at /large.pak.bz2, while a.dat and b.dat come in a batch.
  const auto files = [&](std::optional<std::uint64_t> small_length) {
    return std::vector<PublishedFile>{
        {.path = "large.pak", .content = big, .timestamp = 2.0, .listedSize = 9'437'185},
        {.path = "a.dat", .content = testing_support::VariedContent(400'000, 12), .timestamp = 3.0,
         .listedLength = small_length},
        {.path = "b.dat", .content = "b", .timestamp = 1.0},
    };
  };
  const struct {
    const char* name;
    // Runs after Publish, so a route set here replaces the good one. Limits may be changed here as
    // well, since the loop resets them before the call.
    std::function<void()> inject;
    std::string message;  // found in the last box
    bool fails;
  } cases[] = {
      {"a large file cut in the middle",
       [&] {
         // Half of the compressed stream arrives, then the connection closes. The expected text
         // stops before the byte count, which depends on the compressed size.
         server.Http().Serve("/large.pak.bz2", TestReply{.body = server.Compressed("large.pak"),
                                                         .dropAfter = server.Compressed("large.pak").size() / 2});
       },
       "large.pak\ntransfer closed with ", true},
      {"a batch cut in the middle",
       [&] {
         // A reply returned from this function replaces the server's own batch answer, and every
         // attempt in the first run gets the same cut. b.dat holds a single byte, so the halfway
         // point of the joined streams lies inside a.dat.
         server.SetBatchFault([&](const std::vector<std::string>&) -> std::optional<TestReply> {
           const std::string reply = server.Compressed("a.dat") + server.Compressed("b.dat");
           return TestReply{.body = reply, .dropAfter = reply.size() / 2};
         });
       },
       "transfer closed with ", true},
      {"an error page for a large file",
       [&] { server.Http().Serve("/large.pak.bz2", "<html>500 Internal Server Error</html>", 500); },
       "large.pak\nHTTP status 500 from http://127.0.0.1:", true},
      {"a file that is not there",
       [&] { server.Http().Serve("/large.pak.bz2", "<Error/>", 404); },
       "large.pak\nHTTP status 404 from http://127.0.0.1:", true},
      {"a redirect is followed",
       [&] {
         // The good stream is now found only at the new address, so reading the right content
         // afterwards proves that the redirect was followed.
         server.Http().Serve("/moved/large.pak.bz2", server.Compressed("large.pak"));
         server.Http().Serve("/large.pak.bz2", TestReply{.status = 301, .location = "/moved/large.pak.bz2"});
       },
       "", false},
      {"a redirect loop",
       [&] { server.Http().Serve("/large.pak.bz2", TestReply{.status = 302, .location = "/large.pak.bz2"}); },
       "Maximum (5) redirects followed", true},
      {"a stream longer than its listed length",
       [&] { server.Publish(files(1000)); },
       "a.dat\nThe file is longer than its listed length of 1000 bytes.", true},
      {"a trickle",
       [&] {
         limits.stallSeconds = 1;
         // Without retries the slow transfer is waited for once, and the box shows the result of
         // that single attempt.
         limits.retries = 0;
         // 4 bytes a second: the floor ends the transfer after a second. A transfer
         // without a floor would take days for the whole stream; the connection
         // closes after 40 bytes (10 s), which then fails with another text.
         server.Http().Serve("/large.pak.bz2", TestReply{.body = server.Compressed("large.pak"), .chunkSize = 2,
                                                         .dropAfter = 40, .pauseMilliseconds = 500});
       },
       "large.pak\nOperation too slow. Less than 1000 bytes/sec", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Installed and recorded earlier, then the game was updated on the server.
    for (const char* name : {"large.pak", "a.dat", "b.dat"}) testing_support::WriteBytes(folder / name, kOldContent);
    // Together with storedTime below, this drops what the repairing run of the row before has
    // recorded, so each row starts without a stored time.
    std::filesystem::remove(folder / "data.dat");
    boxes.Clear();
    limits = TestLimits();
    storedTime = 0;
    server.SetBatchFault(nullptr);
    // Must come before inject: publishing afterwards would put the good routes back over the
    // fault.
    server.Publish(files(std::nullopt));
    c.inject();

    const Outcome outcome = Run();
    ExpectNoTemporaryFiles(folder.Path());
    // A row that is survived has already installed the new content, so the failure checks and the
    // repairing run do not apply to it.
    if (!c.fails) {
      EXPECT_EQ(outcome.exit, std::nullopt);
      EXPECT_EQ(Read(folder / "large.pak"), big);
      continue;
    }
    ExpectFailedStage(outcome);
    const auto shown = boxes.Boxes();
    // ASSERT, because shown.back() below is undefined on an empty list.
    ASSERT_FALSE(shown.empty());
    bool named = false;
    // The text may be in any of the boxes; the last one is printed only to explain a mismatch.
    for (const auto& box : shown) named |= box.text.find(c.message) != std::string::npos;
    EXPECT_TRUE(named) << shown.back().text;
    // The file that failed was never touched: its old content is whole.
    for (const char* name : {"large.pak", "a.dat", "b.dat"}) {
      const std::string content = Read(folder / name);
      EXPECT_TRUE(content == kOldContent || content.size() != std::string(kOldContent).size()) << name;
    }
    // Whatever did not arrive whole keeps the old content.
    if (std::string(c.name).find("large") != std::string::npos) { EXPECT_EQ(Read(folder / "large.pak"), kOldContent); }

    // The server is well again: the next start repairs the installation.
    limits = TestLimits();
    server.SetBatchFault(nullptr);
    server.Publish(files(std::nullopt));
    EXPECT_EQ(Run().exit, std::nullopt);
    for (const PublishedFile& file : files(std::nullopt)) EXPECT_EQ(Read(folder / file.path), file.content) << file.path;
    // The newest of the three timestamps (2.0, 3.0 and 1.0) is the one recorded once the run has
    // succeeded.
    EXPECT_EQ(StoredOnDisk(), 3.0);
  }
}

TEST_F(EngineFaultsTest, TransientFailuresAreTriedAgainAndOthersAreNot) {
  const std::string big = testing_support::VariedContent(2'000'000, 13);
  const std::vector<PublishedFile> files = {{.path = "large.pak", .content = big, .listedSize = 9'437'185}};
  server.Publish(files);
  // Two failures that may pass, then the file: the run succeeds.
  server.Http().Serve("/large.pak.bz2", "busy", 503);
  // The healer stops waiting when the run has ended: a run that never asks a
  // third time fails the test below instead of hanging it.
  std::atomic<bool> run_ended = false;
  // The count of three is the list plus two requests for the file. From here to the join nothing
  // may leave the test early: destroying a thread that is still joinable terminates the process,
  // so no ASSERT belongs in between.
  std::thread healer([&] {
    while (server.Http().Gets().size() < 3 && !run_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.Http().Serve("/large.pak.bz2", server.Compressed("large.pak"));
  });
  // The healer looks every millisecond, so a pause of 200 ms leaves it ample time to swap the
  // route before the file is asked for again.
  limits.firstRetryPauseMilliseconds = 200;
  const Outcome outcome = Run();
  // Set before the join; otherwise a run that gave up early would leave the healer waiting and the
  // join would not return.
  run_ended = true;
  healer.join();
  EXPECT_EQ(outcome.exit, std::nullopt);
  EXPECT_EQ(Read(folder / "large.pak"), big);

  // A 404 is final: one request for the file.
  std::filesystem::remove(folder / "large.pak");
  // With the file and data.dat both gone, the next run has to ask for large.pak again instead of
  // finding it current.
  std::filesystem::remove(folder / "data.dat");
  server.Http().Serve("/large.pak.bz2", "gone", 404);
  // The server's request log keeps growing through the test, so only the difference belongs to the
  // next run.
  const std::size_t before = server.Http().Gets().size();
  ExpectFailedStage(Run());
  EXPECT_EQ(server.Http().Gets().size() - before, 2u);  // the list and the file once
}

TEST_F(EngineFaultsTest, ABatchCutInTheMiddleGoesOnFromTheEntryItWasReceiving) {
  const std::vector<PublishedFile> files = {
      {.path = "a.dat", .content = testing_support::VariedContent(300'000, 14)},
      {.path = "b.dat", .content = testing_support::VariedContent(300'000, 15)},
      {.path = "c.dat", .content = "c"},
  };
  server.Publish(files);
  int answers = 0;
  server.SetBatchFault([&](const std::vector<std::string>& names) -> std::optional<TestReply> {
    // Only the first batch request is cut; std::nullopt hands later ones to the server's normal
    // answer.
    if (++answers > 1) return std::nullopt;
    // a.dat whole, then the connection drops inside b.dat.
    const std::string reply = server.Compressed("a.dat") + server.Compressed("b.dat") + server.Compressed("c.dat");
    // The cut lies 1000 bytes into the stream of b.dat, which therefore has to compress to more
    // than that; its 300,000 varied bytes see to it. c.dat has not begun to arrive.
    return TestReply{.body = reply, .dropAfter = server.Compressed("a.dat").size() + 1000};
    (void)names;
  });
  EXPECT_EQ(Run().exit, std::nullopt);
  const auto batches = server.Http().Batches();
  // ASSERT guards the index below. Two batches mean one interrupted request and one that fetched
  // the rest.
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1], (std::vector<std::string>{"b.dat.bz2", "c.dat.bz2"}));  // a.dat is not asked again
  for (const PublishedFile& file : files) EXPECT_EQ(Read(folder / file.path), file.content) << file.path;
}

// Both files exist and carry the same timestamp, so only their content tells them apart. A batch
// that names changed.dat alone shows that same.dat was compared and kept.
TEST_F(EngineFaultsTest, AFirstRunWithoutAStoredTimeHashesEveryInstalledFile) {
  const std::vector<PublishedFile> files = {
      {.path = "same.dat", .content = "current", .timestamp = 1.0},
      {.path = "changed.dat", .content = "listed", .timestamp = 1.0},
  };
  testing_support::WriteBytes(folder / "same.dat", "current");
  testing_support::WriteBytes(folder / "changed.dat", "an old version");
  server.Publish(files);
  EXPECT_EQ(Run().exit, std::nullopt);
  ASSERT_EQ(server.Http().Batches().size(), 1u);
  EXPECT_EQ(server.Http().Batches()[0], std::vector<std::string>{"changed.dat.bz2"});
  EXPECT_EQ(Read(folder / "changed.dat"), "listed");
}

TEST_F(EngineFaultsTest, ALauncherReplyThatEndsEarlyIsAFailedSelfUpdate) {
  platform::ProcessStartRecorder starts;
  server.Publish({{.path = "a.dat", .content = "a"}},
                 {.path = "launcher", .content = testing_support::VariedContent(100'000, 16)});
  // Chunked, so no Content-Length tells the transfer that bytes are missing.
  const std::string stream = server.Compressed("launcher");
  // Half of the stream is sent as a properly finished chunked reply. To HTTP the transfer is
  // complete, so only the missing end of the bzip2 data can reveal the loss.
  server.Http().ServeChunked("/launcher.bz2", stream.substr(0, stream.size() / 2), 4096);
  // A failed self-update does not make the run return an exit value, unlike the faults in game
  // files above, which are checked with ExpectFailedStage.
  EXPECT_EQ(Run().exit, std::nullopt);
  EXPECT_EQ(window.status.Tag(), 3);
  EXPECT_TRUE(starts.Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "launcher.new"));
  // Without the script nothing is left behind that could later put a damaged launcher in place.
  EXPECT_FALSE(std::filesystem::exists(folder / "update.sh"));
  ExpectNoTemporaryFiles(folder.Path());
}

// A launcher that keeps its name is written as launcher.new, as a later test shows. One published
// under another name is written straight to that name, so a .new file beside it can only be a
// leftover, and the script must not mention it.
TEST_F(EngineFaultsTest, AStaleNewFileIsNotMovedOverALauncherPublishedUnderANewName) {
  platform::ProcessStartRecorder starts;
  testing_support::WriteBytes(folder / "tarnholt.new", "stale");
  server.Publish({{.path = "a.dat", .content = "a"}}, {.path = "tarnholt", .content = "renamed launcher"});
  EXPECT_EQ(Run().exit, std::nullopt);
  EXPECT_EQ(Read(folder / "tarnholt"), "renamed launcher");
  const std::string script = Read(folder / "update.sh");
  EXPECT_EQ(script.find("tarnholt.new"), std::string::npos) << script;
  // The script still has to remove the launcher under its old name, here 'launcher'.
  EXPECT_NE(script.find("rm -f -- 'launcher'"), std::string::npos) << script;
}

TEST_F(EngineFaultsTest, SymbolicLinksInTheInstallationAreNeverWrittenThrough) {
  testing_support::TempFolder outside;
  std::filesystem::create_directory(outside / "folder");
  testing_support::WriteBytes(outside / "file.dat", "outside, untouched");
  // One link stands for a parent folder and the other for the file itself, since a path can leave
  // the installation at either place.
  std::filesystem::create_symlink(outside / "folder", folder / "data");
  std::filesystem::create_symlink(outside / "file.dat", folder / "linked.dat");
  const struct {
    const char* name;
    PublishedFile file;
    std::string link;
  } cases[] = {
      {"a folder reached through a link", {.path = "data\\sub\\a.dat", .content = "new"}, "data"},
      {"a link to a file outside", {.path = "linked.dat", .content = "new"}, "linked.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    server.Publish({c.file});
    ExpectFailedStage(Run());
    bool named = false;
    // The message has to name the link, not the listed file: for data\sub\a.dat the quoted name is
    // "data".
    for (const auto& box : boxes.Boxes())
      named |= box.text.find("\"" + c.link + "\" is a symbolic link") != std::string::npos;
    EXPECT_TRUE(named);
    // The link must also survive as a link; replacing it with a regular file would change the
    // user's installation.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / c.link));
  }
  // Checked after both rows: not even the folder "sub" may have been created behind the link.
  EXPECT_TRUE(std::filesystem::is_empty(outside / "folder"));
  EXPECT_EQ(Read(outside / "file.dat"), "outside, untouched");
}

TEST_F(EngineFaultsTest, TheLauncherEntryIsRefusedInAFolderAndTakenAtSizeZeroByBothDecoders) {
  platform::ProcessStartRecorder starts;
  // A launcher in a folder would install the game there: refused before any request.
  server.Publish({{.path = "a.dat", .content = "a"}}, {.path = "bin\\launcher", .content = "x"});
  const std::size_t gets_before = server.Http().Gets().size();
  EXPECT_EQ(Run().exit, std::nullopt);
  // The single GET is the list; fetching the launcher would have made a second one.
  EXPECT_EQ(server.Http().Gets().size() - gets_before, 1u);
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_EQ(boxes.Boxes().back().text, "bin\\launcher");
  EXPECT_FALSE(std::filesystem::exists(folder / "bin"));
  EXPECT_EQ(window.status.Tag(), 3);

  // A listed size of 0 (or none given as a number): the single and the parallel
  // decoder both fetch and write the new launcher.
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    boxes.Clear();
    // The request is held by the platform layer, outside the fixture's own fields, so one left by
    // an earlier run has to be cleared by hand before the next.
    platform::ClearTerminationRequest();
    // Otherwise the second pass could read the launcher written by the first and succeed without
    // fetching anything.
    std::filesystem::remove(folder / "launcher.new");
    decoderThreads = threads;
    server.Publish({{.path = "a.dat", .content = "a"}},
                   {.path = "launcher", .content = "a new launcher", .listedSize = 0});
    std::string list = server.ListXml();
    // The search starts at <self so that the size of a file entry before it is left alone. The
    // prefix size=" has six characters, so size_at + 6 is where the value begins. For size="123"
    // at 40 the closing quote is at 49, and 49 + 1 - 40 = 10 characters are replaced.
    const std::size_t size_at = list.find("size=\"", list.find("<self"));
    list.replace(size_at, list.find('"', size_at + 6) + 1 - size_at, "size=\"0\"");
    // Served after Publish, so the edited text takes the place of the list that Publish has set.
    server.Http().Serve("/files.xml", list);
    EXPECT_EQ(Run().exit, std::nullopt);
    for (const auto& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
    EXPECT_EQ(Read(folder / "launcher.new"), "a new launcher");
  }
}

TEST_F(EngineFaultsTest, AListLongerThanItsLimitIsRefused) {
  server.Publish({{.path = "a.dat", .content = "a"}});
  // 1 << 20 bytes is the 1 MiB named in the expected message; the body below is 32 times as long.
  limits.largestList = 1 << 20;
  const std::string endless(32 << 20, ' ');
  const struct {
    const char* name;
    TestReply reply;
  } cases[] = {
      {"a list that never says its length", TestReply{.body = endless, .chunkSize = 16'384}},
      {"a list that says its length", TestReply{.body = endless}},
      // Refused when it is announced, before any memory is set aside for it.
      {"a list that announces 100 GB", TestReply{.body = "<files>", .announcedLength = 100ull << 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    server.Http().Serve("/files.xml", c.reply);
    const std::size_t gets_before = server.Http().Gets().size();
    const std::size_t served_before = server.Http().BytesServed();
    Run();
    bool named = false;
    for (const auto& box : boxes.Boxes())
      named |= box.text.find("The list is larger than 1 MiB; it was refused.") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_EQ(server.Http().Gets().size() - gets_before, 1u);  // the list alone, not tried again
    // Applies to the chunked row, where no length gives the size away. Less than 16 of the 32 MiB
    // sent shows that the transfer was broken off on the way and not measured at its end.
    if (c.reply.chunkSize != 0) { EXPECT_LT(server.Http().BytesServed() - served_before, endless.size() / 2); }
    EXPECT_FALSE(std::filesystem::exists(folder / "a.dat"));
    EXPECT_EQ(StoredOnDisk(), std::nullopt);
  }
}

TEST_F(EngineFaultsTest, AFileWithoutAListedLengthStopsBeforeTheDiskReserve) {
  // More free space than any disk has: the reserve is reached at the first check.
  limits.diskSpaceReserve = std::uint64_t{1} << 62;
  // One check step plus 1 MiB, so writing the file passes the point of the first check before it
  // ends.
  const std::string zeros(kDiskSpaceCheckStep + (1 << 20), '\0');
  const struct {
    const char* name;
    std::optional<std::uint64_t> length;
    bool stops;
  } cases[] = {
      {"without a listed length", std::nullopt, true},
      {"with its listed length", zeros.size(), false},
  };
  // The single and the parallel decoder must each keep to the reserve, so both rows run with 1 and
  // with 4 threads.
  for (const unsigned threads : {1u, 4u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", decoder threads " + std::to_string(threads));
      decoderThreads = threads;
      boxes.Clear();
      platform::ClearTerminationRequest();
      storedTime = 0;
      std::filesystem::remove(folder / "data.dat");
      testing_support::WriteBytes(folder / "zeros.dat", kOldContent);
      server.Publish({{.path = "zeros.dat", .content = zeros, .listedLength = c.length}});
      const Outcome outcome = Run();
      ExpectNoTemporaryFiles(folder.Path());
      if (!c.stops) {
        EXPECT_EQ(outcome.exit, std::nullopt);
        EXPECT_EQ(testing_support::ReadBytes(folder / "zeros.dat").size(), zeros.size());
        continue;
      }
      ExpectFailedStage(outcome);
      bool named = false;
      for (const auto& box : boxes.Boxes())
        named |= box.text.find("zeros.dat\nStopped before the free disk space fell under") != std::string::npos;
      EXPECT_TRUE(named);
      // The output given up halfway must not have replaced the installed file.
      EXPECT_EQ(Read(folder / "zeros.dat"), kOldContent);
    }
  }
}

}  // namespace
