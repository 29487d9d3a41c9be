// The streaming transfer fed real bzip2 over HTTP through libcurl: the test
// begins a stage as the stages do and performs the transfers itself. The test thread is the main thread, so every apply runs inline.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "Platform/Clock.h"
#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Framework/MessageBox.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/HttpTestServer.h"
#include "Tests/support/TempFolder.h"
#include "Tests/support/UpdateRunWindow.h"
#include "Engine/Download/DownloadStream.h"
#include "Engine/ProgressReporter.h"

namespace {

using platform::MessageIcon;
using testing_support::Bzip2Compress;
using testing_support::Md5Hex;
using testing_support::ReadBytes;
using testing_support::VariedContent;

// Feeds real bzip2 streams from a local HTTP server through libcurl into a DownloadStream, then
// checks the files, bars, message boxes and the stream's own state. Prepare fills the list and
// returns the matching reply body, StartStage binds the run to that list and resets the counts,
// and Fetch performs one transfer whose callback passes through the fixture to the run. The run
// keeps pointing into the list, so the list must be complete before StartStage and stay unchanged
// until the last check. A second Fetch without a new StartStage plays the repeated request, which
// continues at the current entry.
struct Content {
  std::string path{};  // as listed, "\" separated
  std::string data{};  // decompressed content
};

std::string Read(const std::string& path) {
  const auto bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The size test comes first: without it the subtraction would wrap around for a text shorter than
// the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class StreamingTransferTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse. The folder must exist before the
  // current folder and executable path that use it, the server and window before settings, and
  // settings before progress and run.
  testing_support::TempFolder folder;
  testing_support::ScopedCurrentFolder current{folder.Path()};
  // Entries listed as "launcher" therefore meet the path of the running program, which the test of
  // the launcher's own name depends on.
  platform::ScopedExecutablePath executable{folder / "launcher"};
  testing_support::HttpTestServer server;
  platform::MessageBoxRecorder boxes;
  testing_support::UpdateRunWindow window;
  // Stays null, so these transfers run without a taskbar; progress receives the address of this
  // pointer, not its value.
  platform::ITaskbarProgress* taskbar = nullptr;
  const DownloadSettings settings = window.Settings(server.BaseUrl());
  ProgressReporter progress{settings, &taskbar};
  DownloadStream run{progress};
  // StartStage hands out its data pointer, and the tests compare CurrentEntry with element
  // addresses. Growing it after StartStage could move the elements and leave the run with a
  // dangling pointer.
  std::vector<File> list;
  std::vector<std::size_t> chunkSizes;

  // Lists the contents (with their compressed sizes and digests) and an end
  // marker, and returns their streams back to back.
  std::string Prepare(const std::vector<Content>& contents) {
    std::string reply;
    list.clear();
    for (const Content& content : contents) {
      const std::string stream = Bzip2Compress(content.data);
      // The two measures differ on purpose: the digest is of the decompressed content, the size is
      // that of the compressed stream.
      list.emplace_back(false, false, content.path, Md5Hex(content.data), stream.size(), 0);
      reply += stream;
    }
    // The default entry is the end marker. A run that has used up its streams stands on it, which
    // the tests check as CurrentEntry() == &list.back().
    list.emplace_back();
    return reply;
  }

  // What a stage does before its first transfer.
  void StartStage() {
    run.Begin(list.data());
    progress.ResetReceivedCount();
    // The plan is counted in compressed bytes, the same unit as ReceivedCount, so a reply that
    // arrives whole brings the total bar to 100%.
    std::int64_t planned = 0;
    for (const File& entry : list) planned += static_cast<std::int64_t>(entry.size);
    progress.SetPlannedTotal(planned);
    progress.StartSpeedClock();
  }

  // Notes the chunk's size, then hands it to the real callback with the run as its user pointer.
  // The result must go back unchanged: libcurl takes a count other than size * count as a failed
  // write and ends with CURLE_WRITE_ERROR.
  static std::size_t RecordingCallback(char* data, std::size_t size, std::size_t count, void* fixture) {
    auto& self = *static_cast<StreamingTransferTest*>(fixture);
    self.chunkSizes.push_back(size * count);
    return DownloadWriteCallback(data, size, count, &self.run);
  }

  // Uses a fresh handle for each call, so no option carries over to a repeat. The name has no
  // leading slash because BaseUrl already ends with one.
  CURLcode Fetch(const std::string& name) {
    CurlEasyHandle handle(curl_easy_init());
    const std::string url = server.BaseUrl() + name;
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &RecordingCallback);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, this);
    // Goes through the run instead of calling curl_easy_perform here: the exception test needs an
    // exception thrown in the callback to come out of this call.
    return run.Perform(handle.get());
  }
};

TEST_F(StreamingTransferTest, EntriesBackToBackAreWrittenAndVerifiedInAnyChunking) {
  // With one-byte chunks, stream headers, blocks and end marks are all split across callbacks.
  // That content is smaller because each compressed byte costs a callback of its own.
  const struct {
    const char* name;
    std::size_t chunkSize;  // 0: one reply with Content-Length
    std::size_t bigSize;    // above 64 KiB: several output steps for one chunk
  } cases[] = {{"whole reply", 0, 150'000}, {"1-byte chunks", 1, 4'000}};
  // Made by the test, since only the transfer runs here and not the rest of a stage.
  std::filesystem::create_directory(folder / "sub");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A large file; an empty file; below, an entry without a stream.
    const std::vector<Content> contents = {
        {"big.dat", VariedContent(c.bigSize, 1)}, {"empty.dat", ""}, {"sub\\small.txt", "hello"}};
    std::string reply = Prepare(contents);
    // Size 0 means that the reply holds no stream for this entry, while empty.dat still has a
    // short stream of its own. The run has to step over this entry without using up a stream, or
    // empty.dat's stream would be taken for it. The insertion may move the elements, so it comes
    // before StartStage.
    list.insert(list.begin() + 1, File(false, false, "skipped.dat", Md5Hex(""), 0, 0));
    if (c.chunkSize == 0) {
      server.Serve("/batch", reply);
    } else {
      server.ServeChunked("/batch", reply, c.chunkSize);
    }
    chunkSizes.clear();
    StartStage();

    EXPECT_EQ(Fetch("batch"), CURLE_OK);
    EXPECT_TRUE(boxes.Boxes().empty());
    // Shows that libcurl did not merge the chunks; otherwise this case would quietly test the same
    // path as the whole reply.
    if (c.chunkSize != 0) { EXPECT_EQ(*std::max_element(chunkSizes.begin(), chunkSizes.end()), c.chunkSize); }
    EXPECT_EQ(Read("big.dat"), contents[0].data);
    EXPECT_EQ(Read("empty.dat"), "");
    EXPECT_EQ(Read("sub/small.txt"), "hello");
    EXPECT_FALSE(std::filesystem::exists(folder / "skipped.dat"));
    // The run has moved past the last file to the end marker, so nothing listed is still waiting.
    EXPECT_EQ(run.CurrentEntry(), &list.back());
    EXPECT_FALSE(run.OutputOpen());
    EXPECT_FALSE(run.DigestMismatch());
    EXPECT_EQ(run.LastBzResult(), BZ_STREAM_END);
    EXPECT_EQ(progress.ReceivedCount(), static_cast<std::int64_t>(reply.size()));
    EXPECT_EQ(window.totalBar.Position(), static_cast<std::int64_t>(reply.size()));
    EXPECT_EQ(window.percent.Caption(), "100%");
    EXPECT_EQ(window.status.Tag(), -4);
    // The caption names the last file that had a stream and keeps the listed "\" form, although
    // the file itself is read back as sub/small.txt.
    EXPECT_EQ(window.status.Caption(), "Downloading sub\\small.txt");
    // The file bar shows the compressed bytes of the last file, all of them.
    EXPECT_EQ(window.fileBar.Max(), static_cast<std::int64_t>(list[list.size() - 2].size));
    EXPECT_EQ(window.fileBar.Position(), window.fileBar.Max());
  }
}

TEST_F(StreamingTransferTest, ADigestMismatchIsShownAndTheTransferGoesOn) {
  const std::string reply = Prepare({{"a.dat", "first"}, {"b.dat", "second"}, {"c.dat", "third"}});
  // Replaced after Prepare, so stream and size still agree with the reply and only the comparison
  // at the end of b.dat can fail.
  ParseHash(Md5Hex("something else"), list[1]);
  server.Serve("/batch", reply);
  StartStage();

  // A mismatch is no transfer error. The caller learns of it through DigestMismatch, which stays
  // set although c.dat verifies afterwards.
  EXPECT_EQ(Fetch("batch"), CURLE_OK);
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Hashes mismatch!");
  EXPECT_EQ(shown[0].caption, "b.dat");
  EXPECT_EQ(shown[0].icon, MessageIcon::Error);
  EXPECT_TRUE(run.DigestMismatch());
  // The file that failed is dropped: nothing at its name, nothing left beside it.
  EXPECT_FALSE(std::filesystem::exists(folder / "b.dat"));
  // Content is collected under a temporary name beside the final one, and that file must go as
  // well when the digest is wrong.
  EXPECT_FALSE(std::filesystem::exists(TemporaryPathFor(folder / "b.dat")));
  EXPECT_EQ(Read("c.dat"), "third");
}

TEST_F(StreamingTransferTest, TextAtTheFirstStreamFailsQuietlyAndARepeatStartsClean) {
  const std::string reply = Prepare({{"a.dat", VariedContent(80'000, 2)}});
  // Does not begin with the "BZh" of a bzip2 stream, so the first decompression step ends with
  // BZ_DATA_ERROR_MAGIC. That result is taken as a text from the server and shows no box.
  const std::string notice = "Missing a.dat.bz2";
  server.Serve("/notice", notice);
  server.Serve("/batch", reply);
  StartStage();

  EXPECT_EQ(Fetch("notice"), CURLE_WRITE_ERROR);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(run.LastBzResult(), BZ_DATA_ERROR_MAGIC);
  EXPECT_EQ(run.ServerText(), notice);
  EXPECT_EQ(progress.ReceivedCount(), 0);
  // The output was opened before the data turned out to be text, and it stays open; the next
  // request has to cope with that.
  EXPECT_TRUE(run.OutputOpen());
  EXPECT_FALSE(std::filesystem::exists(folder / "a.dat"));  // nothing at its name before it is complete

  // The repeated request opens the file again and starts a fresh stream.
  EXPECT_EQ(Fetch("batch"), CURLE_OK);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Read("a.dat"), VariedContent(80'000, 2));
  EXPECT_EQ(run.CurrentEntry(), &list.back());
}

TEST_F(StreamingTransferTest, TextAfterAStreamKeepsWhatArrivedAndTheRepeatContinues) {
  const std::string reply = Prepare({{"a.dat", "first"}, {"b.dat", "second"}});
  const std::string first_stream = Bzip2Compress("first");
  // Cutting by length works because Prepare puts the streams back to back and the same content
  // compresses to the same bytes.
  const std::string second_stream = reply.substr(first_stream.size());
  server.Serve("/batch", first_stream + "Missing b.dat.bz2");
  server.Serve("/repeat", second_stream);
  StartStage();

  EXPECT_EQ(Fetch("batch"), CURLE_WRITE_ERROR);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Read("a.dat"), "first");
  // The finished a.dat is left behind and the run waits at b.dat, so the repeat needs to carry
  // only the streams from there on.
  EXPECT_EQ(run.CurrentEntry(), &list[1]);
  EXPECT_EQ(run.LastBzResult(), BZ_DATA_ERROR_MAGIC);
  // The chunk before the failing step counts as received; the whole chunk is the
  // server's text.
  EXPECT_EQ(progress.ReceivedCount(), static_cast<std::int64_t>(first_stream.size()));
  EXPECT_TRUE(EndsWith(run.ServerText(), "Missing b.dat.bz2")) << run.ServerText();

  EXPECT_EQ(Fetch("repeat"), CURLE_OK);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Read("b.dat"), "second");
  EXPECT_EQ(run.CurrentEntry(), &list.back());
}

TEST_F(StreamingTransferTest, BrokenDataAbortsWithTheBzip2Result) {
  // Both cases fail with a result other than the magic error, and such results do show a box. The
  // extra stream arrives when the run already stands on the end marker, so there is no entry to
  // write it to.
  const struct {
    const char* name;
    bool extraStream;  // else: one byte of the second stream's block data flipped
    int result;
  } cases[] = {{"one stream more than listed", true, BZ_PARAM_ERROR}, {"corrupt block", false, BZ_DATA_ERROR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    std::string reply = Prepare({{"a.dat", "first"}, {"b.dat", VariedContent(5000, 3)}});
    if (c.extraStream) {
      reply += Bzip2Compress("extra");
    } else {
      // list[0].size is where the second stream starts, and half of its length further on lies
      // well past its header. The first stream stays whole, so a.dat must still be written.
      reply[list[0].size + list[1].size / 2] ^= 0x55;
    }
    server.Serve("/batch", reply);
    StartStage();

    EXPECT_EQ(Fetch("batch"), CURLE_WRITE_ERROR);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "BZ_Error: " + std::to_string(c.result));
    EXPECT_EQ(shown[0].icon, MessageIcon::None);
    EXPECT_EQ(run.LastBzResult(), c.result);
    // Unlike after a server text, the output is closed here.
    EXPECT_FALSE(run.OutputOpen());
    EXPECT_EQ(Read("a.dat"), "first");
  }
}

TEST_F(StreamingTransferTest, AFileThatCannotBeCreatedAbortsWithTheErrorCode) {
  // "File in use" is for a file another program holds; these causes are said as
  // they are, under the file's name.
  const std::string long_name(300, 'n');
  const struct {
    const char* name;
    // The long name has 300 characters, more than the 255 that common Linux file systems allow for
    // one name, so it needs no folder in its way.
    std::string first;           // the first entry's path
    std::optional<std::size_t> blocked;  // the entry a folder stands in for
    std::string text;            // the box's text up to the system's reason
    int code;
    MessageIcon icon;
  } cases[] = {
      {"first file of the stage", "a.dat", 0, "a.dat\na.dat: Is a directory", EISDIR, MessageIcon::Error},
      {"later file", "a.dat", 1, "b.dat\nb.dat: Is a directory", EISDIR, MessageIcon::None},
      {"first file, a name too long", long_name, std::nullopt, long_name + "\n" + long_name, ENAMETOOLONG,
       MessageIcon::Error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    // Earlier cases leave a folder or a finished file at these names. The "later file" case, for
    // one, needs a.dat free again after the first case put a folder there.
    std::filesystem::remove_all(folder / "a.dat");
    std::filesystem::remove_all(folder / "b.dat");
    const std::string reply = Prepare({{c.first, "first"}, {"b.dat", "second"}});
    // Tests run as root: a folder where the file should be is what refuses it.
    if (c.blocked) std::filesystem::create_directory(folder / list[*c.blocked].path);
    server.Serve("/batch", reply);
    StartStage();

    EXPECT_EQ(Fetch("batch"), CURLE_WRITE_ERROR);
    // libcurl reports the same CURLE_WRITE_ERROR as for bad data; this flag tells a local cause
    // from one in the reply.
    EXPECT_TRUE(run.LocalFileFailed());
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.starts_with(c.text)) << shown[0].text;
    EXPECT_TRUE(shown[0].text.ends_with(": " + platform::SystemErrorFromCode(c.code).text)) << shown[0].text;
    EXPECT_EQ(shown[0].text.find(testing_support::EnglishMessages()[13]), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].caption, std::to_string(c.code));
    // The icon depends on the position in the stage: an error icon for its first file, none for a
    // later one.
    EXPECT_EQ(shown[0].icon, c.icon);
  }
}

// Message 13 names one cause, another program holding the file, and is shown for
// it alone.
TEST(FileInUse, OnlyTheSystemsInUseCodesMeanAFileInUse) {
  for (const int code : {ETXTBSY, EBUSY})
    EXPECT_TRUE(platform::IsFileInUse(platform::SystemErrorFromCode(code))) << code;
  // Code 0 means no error and must answer false too. EACCES and EPERM are refusals by permission
  // and say nothing about another program holding the file.
  for (const int code : {0, EACCES, EPERM, EROFS, ENAMETOOLONG, EISDIR, EEXIST, ENOSPC, ENOENT})
    EXPECT_FALSE(platform::IsFileInUse(platform::SystemErrorFromCode(code))) << code;
}

TEST_F(StreamingTransferTest, AFullDiskShowsBothCountsAndTheCause) {
  // A file system of 64 KiB, mounted for the test (tests run as root).
  std::filesystem::create_directory(folder / "disk");
  const std::string disk = folder / "disk";
  // Without the mount the content would simply fit on the real disk and the test would fail for
  // the wrong reason, so it is skipped.
  if (std::system(("mount -t tmpfs -o size=64k tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  // 300,000 decompressed bytes cannot fit into 65,536, so a write fails partway through the file.
  const std::string content = VariedContent(300'000, 4);
  const std::string reply = Prepare({{"disk\\full.dat", content}});
  server.Serve("/batch", reply);
  StartStage();

  EXPECT_EQ(Fetch("batch"), CURLE_WRITE_ERROR);
  const auto shown = boxes.Boxes();
  // An open file would keep the mount busy, so the output is closed before umount. The assertions
  // wait until after it, since a failing ASSERT returns at once and would leave the file system
  // mounted.
  run.CloseOutput();
  std::system(("umount '" + disk + "'").c_str());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].text.starts_with("n = ")) << shown[0].text;
  EXPECT_NE(shown[0].text.find(", sizeof(buffer) - strm.avail_out = "), std::string::npos);
  EXPECT_TRUE(EndsWith(shown[0].text, "\n" + TemporaryPathFor("disk/full.dat") + ": No space left on device"))
      << shown[0].text;
  EXPECT_EQ(shown[0].caption, std::to_string(ENOSPC));
  EXPECT_EQ(shown[0].icon, MessageIcon::Error);
}

TEST_F(StreamingTransferTest, NothingIsWrittenThroughASymbolicLink) {
  const struct {
    const char* name;
    std::string listed;
    std::string link;      // made inside the folder
    std::string pointsTo;  // outside it
    bool folderLink;
  } cases[] = {
      {"a link to a file outside", "a.dat", "a.dat", "outside.dat", false},
      {"a file in a folder reached through a link", "data\\a.dat", "data", "outside", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    testing_support::TempFolder outside;
    const std::string target = outside / c.pointsTo;
    if (c.folderLink) {
      std::filesystem::create_directory(target);
    } else {
      testing_support::WriteBytes(target, "outside, untouched");
    }
    std::filesystem::remove_all(folder / c.link);
    std::filesystem::create_symlink(target, folder / c.link);
    server.Serve("/batch", Prepare({{c.listed, "new content"}}));
    StartStage();

    EXPECT_EQ(Fetch("batch"), CURLE_WRITE_ERROR);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    // The first line is the listed file, the second the link that was met: for data\a.dat that is
    // the folder "data", not the file.
    EXPECT_EQ(shown[0].text, c.listed + "\n\"" + c.link + "\" is a symbolic link: the launcher does not write through it.");
    EXPECT_EQ(shown[0].caption, "Unable to download...");
    // The link itself must survive as well: putting a finished file over it would leave the target
    // untouched but still change the folder.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / c.link));
    EXPECT_EQ(std::filesystem::read_symlink(folder / c.link), target);
    if (c.folderLink) {
      EXPECT_TRUE(std::filesystem::is_empty(target));
    } else {
      EXPECT_EQ(Read(target), "outside, untouched");
    }
  }
}

// Only the exact name of the running program, as the first file of a stage, is diverted to
// launcher.new. "Launcher" is a different file where letter case counts, and a later "launcher" is
// written under its own name.
TEST_F(StreamingTransferTest, TheLaunchersOwnNameIsWrittenBesideIt) {
  const struct {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::string> written;
  } cases[] = {
      {"own name", {"launcher"}, {"launcher.new"}},
      {"other letter case", {"Launcher"}, {"Launcher"}},
      {"not the first file of the stage", {"a.dat", "launcher"}, {"a.dat", "launcher"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"a.dat", "launcher", "launcher.new", "Launcher"}) std::filesystem::remove(folder / name);
    std::vector<Content> contents;
    for (const std::string& path : c.paths) contents.push_back({path, "content of " + path});
    server.Serve("/batch", Prepare(contents));
    StartStage();

    EXPECT_EQ(Fetch("batch"), CURLE_OK);
    for (std::size_t i = 0; i < c.paths.size(); ++i) EXPECT_EQ(Read(c.written[i]), "content of " + c.paths[i]);
    // Counting the files catches leftovers that reading the expected names would miss, such as a
    // temporary file or a launcher beside launcher.new.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(folder.Path())) ++files;
    EXPECT_EQ(files, c.written.size());
  }
}

TEST_F(StreamingTransferTest, AnExceptionInsideTheCallbackReachesTheCaller) {
  window.messages.Assign({"Inter|Inter Medium"});  // message 4 is missing
  server.Serve("/batch", Prepare({{"a.dat", "first"}}));
  StartStage();
  // The throw happens while libcurl is calling the callback, and a C++ exception must not unwind
  // through its C code. It has to be held there and thrown again once the transfer has returned.
  EXPECT_THROW(Fetch("batch"), platform::Exception);
}

TEST_F(StreamingTransferTest, ProgramsGetRunBitsAndReplacedFilesKeepTheirMode) {
  // An existing file with its own mode, replaced by plain content, keeps it.
  testing_support::WriteBytes(folder / "private.cfg", "old");
  ::chmod((folder / "private.cfg").c_str(), 0600);
  // The literal is split after \x7F because a hex escape takes in every hex digit that follows,
  // and the E of ELF is one.
  const std::string reply = Prepare({{"game.elf", std::string("\x7F" "ELF") + "binary"},
                                     {"start.sh", "#!/bin/sh\necho hi\n"},
                                     {"notes.txt", "#not a script"},
                                     {"private.cfg", "new"}});
  server.Serve("/batch", reply);
  StartStage();
  // Fixes the expected modes whatever the shell's mask is: 0777 without 022 is 0755, and 0666
  // without 022 is 0644. The mask belongs to the whole process, so it is put back right after the
  // transfer.
  const mode_t old_mask = ::umask(022);

  EXPECT_EQ(Fetch("batch"), CURLE_OK);
  ::umask(old_mask);
  const auto mode = [&](const char* name) {
    struct stat info {};
    ::stat((folder / name).c_str(), &info);
    return info.st_mode & 0777;
  };
  EXPECT_EQ(mode("game.elf"), 0755u);
  EXPECT_EQ(mode("start.sh"), 0755u);
  EXPECT_EQ(mode("notes.txt"), 0644u);
  // A new file would have got 0644 under this mask, so 0600 shows that the mode came from the file
  // that was replaced.
  EXPECT_EQ(mode("private.cfg"), 0600u);
  EXPECT_EQ(Read("private.cfg"), "new");
}

}  // namespace
