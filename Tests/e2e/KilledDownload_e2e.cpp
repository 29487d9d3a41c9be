// A launcher killed outright (SIGKILL) in the middle of a large file: the installed
// game stays as it was, a run against a server that is down changes nothing, and
// the next run against the live server takes only the rest of the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/FakeUpdateServer.h"
#include "Tests/support/ScopedEnvironment.h"
#include "Tests/support/TempFolder.h"
#include "Engine/Download/DownloadStream.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;
using testing_support::TestReply;

constexpr const char* kOldContent = "the game file installed earlier";

std::string ReadText(const std::string& path) {
  const auto bytes = testing_support::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::uintmax_t SizeOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

class KilledDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.Set("XDG_STATE_HOME", (root.Path() / "state").string());
    fs::create_directories(install / "game");
    fs::copy_file(LAUNCHER_PATH, launcher);
    testing_support::WriteBytes(large, kOldContent);
  }
  void TearDown() override {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  void Configure(const std::string& server_address) {
    const auto result = RunProgram({PACKSMITH_PATH, "settings", launcher.string(), "--news", "https://example.org/",
                                    "--server", server_address, "--shortcut", "Tarnholt", "--no-shortcut", "1",
                                    "--reserved", "0", "--game-exe", "game/tarnholt"});
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // Starts `launcher --headless` in the background, its output thrown away.
  void Start() { pid = e2e::StartQuietly({launcher.string(), "--headless"}); }

  testing_support::ScopedEnvironment environment;
  testing_support::TempFolder root;
  fs::path install = root.Path() / "install";
  fs::path launcher = install / "launcher";
  std::string large = (install / "large.pak").string();
  std::string kept = ResumePathFor(large);
  pid_t pid = 0;
};

TEST_F(KilledDownload, TheGameStaysAsItWasAndTheNextRunTakesOnlyTheRest) {
  testing_support::FakeUpdateServer server;
  const std::string content = testing_support::VariedContent(3'000'000, 31);
  // Listed above the large-file limit: fetched alone, with its own GET.
  server.Publish({{.path = "large.pak", .content = content, .listedSize = 9'437'185}});
  const std::string compressed = server.Compressed("large.pak");
  // The server sends half of the file, then nothing more.
  server.Http().Serve("/large.pak.bz2",
                      TestReply{.body = compressed, .stallAfter = compressed.size() / 2, .acceptRanges = true});
  Configure(server.BaseUrl());
  Start();
  // Killed once what the server sent has been kept (the side file stops growing).
  std::uintmax_t seen = 0;
  for (int quiet = 0, i = 0; i < 3000 && quiet < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::uintmax_t now = SizeOf(kept);
    quiet = now > compressed.size() / 4 && now == seen ? quiet + 1 : 0;
    seen = now;
  }
  ASSERT_GT(seen, compressed.size() / 4) << "the launcher kept too little of the file";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = 0;
  EXPECT_EQ(ReadText(large), kOldContent);

  // The server is down: the run fails as any run without a server does, and
  // changes nothing.
  Configure("http://127.0.0.1:" + std::to_string(testing_support::HttpTestServer::UnusedPort()) + "/");
  const auto down = RunProgram({launcher.string(), "--headless"});
  EXPECT_EQ(down.status, 2) << down.err;
  EXPECT_EQ(ReadText(large), kOldContent);
  EXPECT_EQ(SizeOf(kept), seen);
  EXPECT_FALSE(fs::exists(install / "game/data.dat"));

  // The server is back: only the rest of the file travels.
  server.Http().Serve("/large.pak.bz2", TestReply{.body = compressed, .acceptRanges = true});
  Configure(server.BaseUrl());
  const std::size_t served_before = server.Http().BytesServed();
  const auto live = RunProgram({launcher.string(), "--headless"});
  EXPECT_EQ(live.status, 0) << live.err;
  EXPECT_TRUE(ReadText(large) == content);
  EXPECT_FALSE(fs::exists(kept));
  for (const auto& item : fs::directory_iterator(install))
    EXPECT_FALSE(item.path().string().ends_with(kTemporarySuffix)) << item.path();
  const std::string range = server.Http().Ranges().back();
  ASSERT_TRUE(range.starts_with("bytes=") && range.ends_with("-")) << range;
  const std::size_t resumed_from = std::stoul(range.substr(6));
  EXPECT_GT(resumed_from, compressed.size() / 4);
  EXPECT_EQ(server.Http().BytesServed() - served_before, server.ListXml().size() + compressed.size() - resumed_from);
}

}  // namespace
