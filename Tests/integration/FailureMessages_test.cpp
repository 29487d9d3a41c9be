// What the player reads when a download fails: the box names the file that failed
// and says what happened, with no binary bytes and no text of unbounded length, for
// either decoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Tests/support/Bzip2Data.h"
#include "Tests/support/FakeUpdateServer.h"
#include "Tests/support/UpdateRunFixture.h"
#include "Engine/Download/ServerText.h"

namespace {

using testing_support::PublishedFile;
using testing_support::TestReply;

using FailureMessagesTest = testing_support::UpdateRunFixture;

// Every byte of a box's text is printable text, a line feed or a tab.
bool Printable(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\n' && byte != '\t' && (byte < 0x20 || byte == 0x7F)) return false;
  }
  return true;
}

TEST_F(FailureMessagesTest, ALargeFileThatFailsIsNamedWithWhatHappened) {
  const std::string big = testing_support::VariedContent(600'000, 5);
  const PublishedFile large{.path = "large.pak", .content = big, .listedSize = 9'437'185};
  const PublishedFile small{.path = "a.dat", .content = "a"};
  const struct {
    const char* name;
    std::vector<PublishedFile> files;
    std::function<std::string()> reply;  // the large file's reply
    std::string lastBox;                 // its text after the large file's path and "\n"
  } cases[] = {
      {"an error page instead of the file",
       {large, small},
       [] { return std::string("<html>Service unavailable</html>"); },
       "The reply from " + server.BaseUrl() + "large.pak.bz2 is not bzip2 data:\n<html>Service unavailable</html>"},
      {"text after the file's stream, another entry listed next",
       {large, small},
       [&] { return server.Compressed("large.pak") + "trailing text"; },
       "The reply from " + server.BaseUrl() + "large.pak.bz2 goes on after the file's bzip2 stream."},
      {"text after the file's stream, nothing listed next",
       {large},
       [&] { return server.Compressed("large.pak") + "trailing text"; },
       "The reply from " + server.BaseUrl() + "large.pak.bz2 goes on after the file's bzip2 stream."},
  };
  for (const unsigned threads : {1u, 0u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (threads == 1 ? ", one job" : ", a job per processor"));
      decoderThreads = threads;
      for (const char* name : {"large.pak", "a.dat", "data.dat"}) std::filesystem::remove(folder / name);
      boxes.Clear();
      server.Publish(c.files);
      server.Http().Serve("/large.pak.bz2", TestReply{.body = c.reply()});

      ExpectFailedStage(Run());
      const auto shown = boxes.Boxes();
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown.back().caption, "Unable to download...");
      EXPECT_EQ(shown.back().text, "large.pak\n" + c.lastBox);
      for (const auto& box : shown) EXPECT_TRUE(Printable(box.text)) << box.text;
      EXPECT_FALSE(std::filesystem::exists(folder / "a.dat"));
    }
  }
}

TEST_F(FailureMessagesTest, ACorruptStreamShowsItsChunkEscapedAndCut) {
  const std::string big = testing_support::VariedContent(600'000, 6);
  for (const unsigned threads : {1u, 0u}) {
    SCOPED_TRACE(threads == 1 ? "one job" : "a job per processor");
    decoderThreads = threads;
    boxes.Clear();
    server.Publish({{.path = "large.pak", .content = big, .listedSize = 9'437'185}});
    std::string reply = server.Compressed("large.pak");
    reply[reply.size() / 2] ^= 0x55;
    server.Http().Serve("/large.pak.bz2", TestReply{.body = reply});

    ExpectFailedStage(Run());
    const auto shown = boxes.Boxes();
    ASSERT_FALSE(shown.empty());
    for (const auto& box : shown) {
      EXPECT_TRUE(Printable(box.text)) << box.text;
      EXPECT_LE(box.text.size(), kShownTextLimit + 200) << box.text;
    }
    // With one job the damage is shown in a BZ_Error box quoting the chunk in
    // which the damaged block's end arrived.
    if (threads == 1) {
      EXPECT_TRUE(shown.front().caption.starts_with("BZ_Error: ")) << shown.front().caption;
      EXPECT_TRUE(shown.front().text.ends_with(" more bytes not shown]")) << shown.front().text;
    }
  }
}

}  // namespace
