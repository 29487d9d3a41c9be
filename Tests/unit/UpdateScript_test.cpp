// update.sh as the shell runs it, and the launcher's own download URL. The script
// is run for real in a temporary folder, with names that a careless script would
// split or expand.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "Platform/InstanceLock.h"
#include "Platform/Process.h"
#include "Platform/UpdateScript.h"
#include "Tests/support/TempFolder.h"
#include "Engine/SelfUpdate.h"
#include "Core/LauncherLock.h"

namespace {

namespace fs = std::filesystem;
using platform::UpdateScriptPlan;
using platform::UpdateScriptText;

std::string Read(const std::string& path) {
  const auto bytes = testing_support::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A process id that has ended (and been reaped), so the script need not wait.
platform::ProcessId EndedProcessId() {
  auto process = platform::StartProcess("true", {}, platform::ProcessSession::Inherited);
  platform::WaitForProcess(*process);
  return process->Id();
}

TEST(UpdateScript, ReplacesTheLauncherAndStartsItWithTheSameOptionsWhateverTheNames) {
  const struct {
    const char* name;
    std::string running;
    std::string entry;
    bool replace;
  } cases[] = {
      {"own name with spaces, quotes and $", "my 'launcher' $HOME \"x\"", "my 'launcher' $HOME \"x\"", true},
      {"published under a new name", "old launcher", "new $(touch pwned) launcher", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder folder;
    testing_support::ScopedCurrentFolder current(folder.Path());
    // The new launcher records how it was started.
    const std::string new_launcher = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > started.txt\n";
    testing_support::WriteBytes(folder / c.running, "old");
    testing_support::WriteBytes(folder / (c.replace ? c.entry + ".new" : c.entry), new_launcher);
    UpdateScriptPlan plan;
    plan.launcherProcessId = EndedProcessId();
    plan.runningFileName = c.running;
    plan.entryPath = c.entry;
    plan.replaceRunningFile = c.replace;
    plan.arguments = {"--headless", "two words", "$PATH", "it's"};
    testing_support::WriteBytes(folder / "update.sh", UpdateScriptText(plan));

    auto script = platform::StartProcess("sh", {"update.sh"}, platform::ProcessSession::Inherited);
    ASSERT_TRUE(script);
    ASSERT_EQ(platform::WaitForProcess(*script), 0);

    EXPECT_EQ(Read(folder / "started.txt"), "--headless\ntwo words\n$PATH\nit's\n");
    EXPECT_EQ(Read(folder / c.entry), new_launcher);
    EXPECT_FALSE(fs::exists(folder / (c.entry + ".new")));
    EXPECT_EQ(fs::exists(folder / c.running), c.replace);  // replaced in place, or the old one removed
    EXPECT_FALSE(fs::exists(folder / "update.sh"));
    EXPECT_FALSE(fs::exists(folder / "pwned"));
    EXPECT_NE(fs::status(folder / c.entry).permissions() & fs::perms::owner_exec, fs::perms::none);
  }
}

// Waits for `pid` at most `limit`; kills it when it overruns. Its exit status, or
// -1 when it had to be killed.
int WaitAtMost(platform::ProcessId pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UpdateScript, WaitsForTheLauncherLockAndNotForAnUnreapedProcess) {
  testing_support::TempFolder folder;
  testing_support::ScopedCurrentFolder current(folder.Path());
  testing_support::WriteBytes(folder / "launcher", "old");
  testing_support::WriteBytes(folder / "launcher.new", "#!/bin/sh\ntouch started\n");
  // The old launcher: it still holds the lock, and its process id is one that has
  // ended but that nobody reaps (a zombie), as when its parent does not wait.
  auto held = std::make_optional(platform::InstanceLock::TryTake(folder / kLauncherLockName));
  ASSERT_EQ(held->State(), platform::InstanceLockState::Held);
  auto zombie = platform::StartProcess("true", {}, platform::ProcessSession::Inherited);
  ASSERT_TRUE(zombie);
  UpdateScriptPlan plan{.launcherProcessId = zombie->Id(), .runningFileName = "launcher", .entryPath = "launcher",
                        .replaceRunningFile = true, .lockFileName = kLauncherLockName};
  testing_support::WriteBytes(folder / "update.sh", UpdateScriptText(plan));
  auto script = platform::StartProcess("sh", {"update.sh"}, platform::ProcessSession::Inherited);
  ASSERT_TRUE(script);

  // Nothing is swapped while the lock is held, even past the polite wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(Read(folder / "launcher"), "old");
  EXPECT_TRUE(fs::exists(folder / "update.sh"));

  // The launcher ends (the system drops its lock); its process is still a zombie.
  held.reset();
  EXPECT_EQ(WaitAtMost(script->Id(), std::chrono::seconds(10)), 0) << "update.sh did not finish";
  EXPECT_TRUE(fs::exists(folder / "started"));
  EXPECT_EQ(Read(folder / "launcher"), "#!/bin/sh\ntouch started\n");
  EXPECT_FALSE(fs::exists(folder / "update.sh"));
  // The new launcher could take the lock: the script kept none for itself.
  EXPECT_EQ(platform::InstanceLock::TryTake(folder / kLauncherLockName).State(),
            platform::InstanceLockState::Held);
  platform::WaitForProcess(*zombie);
}

TEST(UpdateScript, WithoutALockFileWaitsForTheProcessToEnd) {
  testing_support::TempFolder folder;
  testing_support::ScopedCurrentFolder current(folder.Path());
  testing_support::WriteBytes(folder / "launcher.new", "#!/bin/sh\ntouch started\n");
  // A stand-in for the launcher that ends by itself a moment later.
  auto launcher = platform::StartProcess("sleep", {"1"}, platform::ProcessSession::Inherited);
  ASSERT_TRUE(launcher);
  UpdateScriptPlan plan{.launcherProcessId = launcher->Id(), .runningFileName = "launcher", .entryPath = "launcher",
                        .replaceRunningFile = true};
  testing_support::WriteBytes(folder / "update.sh", UpdateScriptText(plan));
  auto script = platform::StartProcess("sh", {"update.sh"}, platform::ProcessSession::Inherited);
  ASSERT_TRUE(script);
  // The script cannot reap the launcher; this test does, as the system would.
  platform::WaitForProcess(*launcher);
  ASSERT_EQ(WaitAtMost(script->Id(), std::chrono::seconds(10)), 0);
  EXPECT_TRUE(fs::exists(folder / "started"));
}

// A swap that fails leaves what stood in the way in update.failed and starts no
// launcher: the old one would only fetch the new one again and start the script
// again, without end.
TEST(UpdateScript, AFailedSwapLeavesANoteAndStartsNothing) {
  const struct {
    const char* name;
    bool folderAtEntry;   // a folder stands where the launcher goes
    bool newLauncherGone; // something took "<entry>.new" away before the swap
  } cases[] = {
      {"a folder in the launcher's place", true, false},
      {"the new launcher is gone", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder folder;
    testing_support::ScopedCurrentFolder current(folder.Path());
    const std::string old_launcher = "#!/bin/sh\ntouch old-started\n";
    const std::string new_launcher = "#!/bin/sh\ntouch new-started\n";
    if (c.folderAtEntry) {
      fs::create_directory(folder / "launcher");
    } else {
      testing_support::WriteBytes(folder / "launcher", old_launcher);
      fs::permissions(folder / "launcher", fs::perms::owner_all);
    }
    if (!c.newLauncherGone) testing_support::WriteBytes(folder / "launcher.new", new_launcher);
    UpdateScriptPlan plan{.launcherProcessId = EndedProcessId(), .runningFileName = "launcher",
                          .entryPath = "launcher", .replaceRunningFile = true};
    testing_support::WriteBytes(folder / "update.sh", UpdateScriptText(plan));

    auto script = platform::StartProcess("sh", {"update.sh"}, platform::ProcessSession::Inherited);
    ASSERT_TRUE(script);
    platform::WaitForProcess(*script);

    EXPECT_FALSE(fs::exists(folder / "old-started"));
    EXPECT_FALSE(fs::exists(folder / "new-started"));
    ASSERT_TRUE(fs::exists(folder / platform::kUpdateFailedName));
    EXPECT_FALSE(Read(folder / platform::kUpdateFailedName).empty());
    EXPECT_FALSE(fs::exists(folder / "update.sh"));
    if (c.folderAtEntry) {
      // The new launcher stays where it was for the next start, not inside the folder.
      EXPECT_TRUE(fs::is_empty(folder / "launcher"));
      EXPECT_EQ(Read(folder / "launcher.new"), new_launcher);
    } else {
      EXPECT_EQ(Read(folder / "launcher"), old_launcher);
    }
  }
}

// A swap that succeeds removes the note an earlier one left.
TEST(UpdateScript, ASuccessfulSwapRemovesAnEarlierNote) {
  testing_support::TempFolder folder;
  testing_support::ScopedCurrentFolder current(folder.Path());
  testing_support::WriteBytes(folder / "launcher", "old");
  testing_support::WriteBytes(folder / "launcher.new", "#!/bin/sh\ntouch started\n");
  testing_support::WriteBytes(folder / platform::kUpdateFailedName, "mv: cannot move\n");
  UpdateScriptPlan plan{.launcherProcessId = EndedProcessId(), .runningFileName = "launcher",
                        .entryPath = "launcher", .replaceRunningFile = true};
  testing_support::WriteBytes(folder / "update.sh", UpdateScriptText(plan));
  auto script = platform::StartProcess("sh", {"update.sh"}, platform::ProcessSession::Inherited);
  ASSERT_TRUE(script);
  ASSERT_EQ(platform::WaitForProcess(*script), 0);
  EXPECT_TRUE(fs::exists(folder / "started"));
  EXPECT_FALSE(fs::exists(folder / platform::kUpdateFailedName));
}

TEST(LauncherUrl, EncodesThePathWholeWithTheFolderSeparator) {
  EXPECT_EQ(LauncherUrl("http://h/u/", "launcher"), "http://h/u/launcher.bz2");
  EXPECT_EQ(LauncherUrl("http://h/", "bin\\my launcher"), "http://h/bin%2Fmy%20launcher.bz2");
  EXPECT_EQ(LauncherUrl("http://h/", "l\xC3\xA4uncher~1"), "http://h/l%C3%A4uncher~1.bz2");
}

}  // namespace
