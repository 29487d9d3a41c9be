// Whole update runs against a server on 127.0.0.1, driven as the window drives
// them: the run works on its own thread and reaches the controls only through the
// main-thread queue, which WaitFor serves.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Platform/Files.h"
#include "Framework/MainForm.h"
#include "Framework/MainThread.h"
#include "Framework/MessageBox.h"
#include "Framework/ProcessExit.h"
#include "Tests/support/HttpTestServer.h"
#include "Tests/support/TempFolder.h"
#include "Tests/support/UpdateRunWindow.h"
#include "Engine/DownloaderThread.h"

namespace {

using platform::MessageIcon;
using testing_support::EnglishMessages;

class UpdateRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetMainFormMessageHandler([this](unsigned message) {
      notifications.push_back(message);
      notifiedOnMainThread = platform::MainThreadQueue::Instance().IsMainThread();
      // What the window sees when it handles the notification: the end steps are
      // done by then.
      buttonsAtNotification = window.startButton.Enabled() && window.fullCheckButton.Enabled();
      fileBarFullAtNotification = window.fileBar.Position() == 1 && window.fileBar.Max() == 1;
    });
  }
  void TearDown() override { platform::SetMainFormMessageHandler(nullptr); }

  // Starts a run and waits for it as the window would.
  void RunOnce(const std::string& server_address) {
    DownloadSettings settings = window.Settings(server_address);
    settings.limits.firstRetryPauseMilliseconds = 10;  // retries wait milliseconds, not seconds
    auto run = std::make_unique<TDownloaderThread>(&storedTime, &taskbar, settings);
    run->Start();
    run->WaitFor();
    fatal = run->FatalException();
  }

  testing_support::TempFolder folder;
  testing_support::ScopedCurrentFolder current{folder.Path()};
  platform::ScopedExecutablePath executable{folder / "launcher"};
  platform::ProcessExitInterceptor exitInterceptor;
  testing_support::HttpTestServer server;
  platform::MessageBoxRecorder boxes;
  testing_support::UpdateRunWindow window;
  testing_support::TaskbarRecorder taskbarRecorder;
  platform::ITaskbarProgress* taskbar = &taskbarRecorder;
  double storedTime = 5.0;
  std::vector<unsigned> notifications;
  bool notifiedOnMainThread = false;
  bool buttonsAtNotification = false;
  bool fileBarFullAtNotification = false;
  std::exception_ptr fatal;
};

TEST_F(UpdateRunTest, EveryRunEndsWithTheNotificationAndItsStatus) {
  struct ExpectedBox {
    std::optional<std::string> text;  // empty: the XML library's own description
    std::string caption;
    std::string causeStart = "";      // the cause's line, after "text\n"
  };
  const struct {
    const char* name;
    std::optional<std::string> list;  // empty: nothing listens
    int status;
    std::vector<ExpectedBox> boxes;
    std::int64_t statusIndex;
    std::string statusText;
    bool endSteps;
  } cases[] = {
      // A list that names no file is no release: refused, nothing changed.
      {"empty list",
       "<files />",
       200,
       {{"The list names no file of the game: it is not a release. Nothing was changed.", "Error in XML file!"}},
       8,
       "",
       true},
      {"an error page with status 200",
       "<Error><Code>NoSuchKey</Code></Error>",
       200,
       {{"The server's answer is not a list of files: its document element is <Error>, not <files>. Nothing was "
         "changed.",
         "Error in XML file!"}},
       8,
       "",
       true},
      {"nothing listens",
       std::nullopt,
       0,
       {{"", "Unable to download...", "Failed to connect to 127.0.0.1 port"}},
       3,
       EnglishMessages()[3],
       true},
      // An error status fails the transfer whatever the body: never a list.
      {"error page as the list",
       "<html><body><h1>404 Not Found</h1><hr><p>server</p></body></html>",
       404,
       {{"", "Unable to download...", "HTTP status 404 from http://127.0.0.1:"}},
       3,
       EnglishMessages()[3],
       true},
      {"an error status with a well-formed empty list as its body",
       "<Error />",
       404,
       {{"", "Unable to download...", "HTTP status 404 from http://127.0.0.1:"}},
       3,
       EnglishMessages()[3],
       true},
      {"timestamp element",
       "<files><timestamp /></files>",
       200,
       {{"Invalid XML (contains <timestamp />)!", "Error in XML file!"}},
       8,
       "",
       true},
      // An exception skips the end steps; the window is still told.
      {"invalid hash",
       "<files><normal path=\"a.dat\" size=\"10\" hash=\"xyz\" /></files>",
       200,
       {{"Invalid hash: xyz", std::string(platform::kApplicationTitle)}},
       8,
       "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    notifications.clear();
    notifiedOnMainThread = false;
    window.status.SetTag(99);  // none of the run's indices
    window.size.Show();
    window.speed.Show();
    // Enabled before the run: the run must disable them itself.
    window.startButton.SetEnabled(true);
    window.fullCheckButton.SetEnabled(true);
    window.fileBar.SetPosition(0);
    window.totalBar.SetPosition(0);
    taskbarRecorder.states.clear();
    std::string address = "http://127.0.0.1:" + std::to_string(testing_support::HttpTestServer::UnusedPort()) + "/";
    if (c.list) {
      server.Serve("/files.xml", *c.list, c.status);
      address = server.BaseUrl();
    }

    RunOnce(address);

    EXPECT_FALSE(fatal);
    EXPECT_EQ(notifications, std::vector<unsigned>{platform::kUpdateRunEndedMessage});
    EXPECT_TRUE(notifiedOnMainThread);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), c.boxes.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const std::string& cause = c.boxes[i].causeStart;
      if (c.boxes[i].text && cause.empty()) { EXPECT_EQ(shown[i].text, *c.boxes[i].text); }
      if (!cause.empty()) { EXPECT_TRUE(shown[i].text.starts_with(*c.boxes[i].text + "\n" + cause)) << shown[i].text; }
      EXPECT_EQ(shown[i].caption, c.boxes[i].caption);
      EXPECT_EQ(shown[i].icon, MessageIcon::Error);
    }
    EXPECT_EQ(window.status.Tag(), c.statusIndex);
    EXPECT_EQ(window.status.Caption(), c.statusText);
    // Once the list has arrived the transfer labels are hidden, whatever follows.
    EXPECT_FALSE(window.size.Visible());
    EXPECT_FALSE(window.speed.Visible());
    EXPECT_EQ(window.startButton.Enabled(), c.endSteps);
    EXPECT_EQ(window.fullCheckButton.Enabled(), c.endSteps);
    EXPECT_EQ(buttonsAtNotification, c.endSteps);
    EXPECT_EQ(fileBarFullAtNotification, c.endSteps);
    if (c.endSteps) {
      EXPECT_EQ(window.fileBar.Position(), 1);
      EXPECT_EQ(window.fileBar.Max(), 1);
      EXPECT_EQ(window.totalBar.Position(), 1);
      EXPECT_EQ(window.totalBar.Max(), 1);
      EXPECT_EQ(window.size.Caption(), "");
      EXPECT_EQ(window.speed.Caption(), "");
      EXPECT_EQ(taskbarRecorder.states, std::vector{platform::TaskbarProgressState::NoProgress});
    } else {
      EXPECT_TRUE(taskbarRecorder.states.empty());
    }
    EXPECT_EQ(storedTime, 5.0);
    EXPECT_FALSE(std::filesystem::exists(folder / "data.dat"));
  }
}

TEST_F(UpdateRunTest, TheListsLengthAndSizeReachTheWindowWhileItArrives) {
  const std::string list = "<files />";
  server.Serve("/files.xml", list);
  RunOnce(server.BaseUrl());

  // Content-Length sets the total bar's maximum before the body raises its
  // position; the taskbar follows the bar.
  const auto length = static_cast<std::uint64_t>(list.size());
  bool seen = false;
  for (const auto& value : taskbarRecorder.values) seen |= value.completed == length && value.total == length;
  EXPECT_TRUE(seen);
  EXPECT_EQ(server.RequestCount(), 1);
}

TEST_F(UpdateRunTest, AServerAddressWithoutItsFinalSlashEndsTheProcessBeforeAnyRequest) {
  const std::string without_slash = server.BaseUrl().substr(0, server.BaseUrl().size() - 1);
  for (const std::string& address : {without_slash, std::string()}) {
    SCOPED_TRACE(address);
    boxes.Clear();
    try {
      TDownloaderThread run(&storedTime, &taskbar, window.Settings(address));
      ADD_FAILURE() << "the process was not ended";
    } catch (const platform::ProcessExitIntercepted& exit) {
      EXPECT_EQ(exit.reason, platform::ExitReason::StartupFailure);
      EXPECT_EQ(exit.status, 1);
    }
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Address is not ending with \"/\"! (Did you use Packsmith?)");
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].icon, MessageIcon::Error);
  }
  EXPECT_EQ(server.RequestCount(), 0);
}

}  // namespace
