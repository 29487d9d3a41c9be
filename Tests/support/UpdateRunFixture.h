#pragma once
// The fixture of whole update runs against the in-process server: a temporary
// installation folder holding a launcher, the window's controls, intercepted
// process exits and recorded boxes. Main thread; the run works on its own thread
// and WaitFor serves the main-thread queue meanwhile.

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <optional>

#include "Framework/Application.h"
#include "Platform/Files.h"
#include "Framework/MainForm.h"
#include "Framework/MessageBox.h"
#include "Framework/ProcessExit.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/FakeUpdateServer.h"
#include "Tests/support/TempFolder.h"
#include "Tests/support/UpdateRunWindow.h"
#include "Engine/DownloaderThread.h"
#include "Engine/Download/DownloadStream.h"

namespace testing_support {

inline std::string Read(const std::string& path) {
  const auto bytes = testing_support::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class UpdateRunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetMainFormMessageHandler([this](unsigned) { ++notifications; });
    testing_support::WriteBytes(folder / "launcher", launcherContent);
  }
  void TearDown() override {
    platform::SetMainFormMessageHandler(nullptr);
    platform::ClearTerminationRequest();
  }

  struct Outcome {
    std::optional<platform::ExitReason> exit;  // the process was asked to end
    int notifications = 0;
  };

  // One run as the window starts it; the process exit that a failed stage asks for
  // is intercepted.
  Outcome Run(bool full_check = false) {
    DownloadSettings settings = window.Settings(server.BaseUrl(), "game.exe", full_check);
    settings.limits = limits;
    settings.decoderThreads = decoderThreads;
    settings.trustedKeys = trustedKeys;
    notifications = 0;
    auto run = std::make_unique<TDownloaderThread>(&storedTime, &taskbar, settings);
    run->Start();
    Outcome outcome;
    // The process ends from the main thread (here, the one that waits), never from
    // the run's own thread.
    try {
      run->WaitFor();
    } catch (const platform::ProcessExitIntercepted& exit) {
      outcome.exit = exit.reason;
    }
    outcome.notifications = notifications;
    if (std::exception_ptr fatal = run->FatalException()) {
      try {
        std::rethrow_exception(fatal);
      } catch (const platform::ProcessExitIntercepted& exit) {
        ADD_FAILURE() << "the run's own thread ended the process";
        outcome.exit = exit.reason;
      }
    }
    return outcome;
  }

  std::optional<double> StoredOnDisk() const {
    if (!std::filesystem::exists(folder / "data.dat")) return std::nullopt;
    const std::string bytes = Read(folder / "data.dat");
    std::uint64_t pattern = 0;
    for (int i = 7; i >= 0; --i) pattern = pattern << 8 | static_cast<unsigned char>(bytes[i]);
    return std::bit_cast<double>(pattern);
  }

  void ExpectFailedStage(const Outcome& outcome) {
    EXPECT_EQ(outcome.exit, platform::ExitReason::DownloadStageFailed);
    EXPECT_EQ(outcome.notifications, 0);
    EXPECT_EQ(window.status.Tag(), 3);
    EXPECT_EQ(window.status.Caption(), testing_support::EnglishMessages()[3]);
    EXPECT_EQ(StoredOnDisk(), std::nullopt);
  }

  testing_support::TempFolder folder;
  testing_support::ScopedCurrentFolder current{folder.Path()};
  platform::ScopedExecutablePath executable{folder / "launcher"};
  platform::ProcessExitInterceptor exitInterceptor;
  platform::MessageBoxRecorder boxes;
  testing_support::FakeUpdateServer server;
  testing_support::UpdateRunWindow window;
  platform::ITaskbarProgress* taskbar = nullptr;
  // Retries wait milliseconds, not seconds.
  static TransferLimits TestLimits() {
    TransferLimits shortened;
    shortened.firstRetryPauseMilliseconds = 10;
    return shortened;
  }
  TransferLimits limits = TestLimits();
  unsigned decoderThreads = 0;  // one per logical processor, as the window runs
  TrustedKeys trustedKeys;      // none: signatures are not required
  double storedTime = 0.0;
  int notifications = 0;
  const std::string launcherContent = "the running launcher";
};

}  // namespace testing_support
