// The one-launcher-per-folder lock: exclusive between open files (also within one
// process, as between two launchers), released with its object, never inherited
// by started programs, and a refusal that names the folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

#include "Platform/InstanceLock.h"
#include "Framework/MessageBox.h"
#include "Platform/Process.h"
#include "Tests/support/TempFolder.h"
#include "Core/LauncherLock.h"

namespace {

using platform::InstanceLock;
using platform::InstanceLockState;

TEST(InstanceLock, IsExclusiveUntilReleased) {
  testing_support::TempFolder folder;
  const std::string path = folder / "launcher.lock";
  // An optional lets the test destroy the lock at a chosen point with reset(), ahead of the end of
  // the scope.
  std::optional<InstanceLock> first = InstanceLock::TryTake(path);
  ASSERT_EQ(first->State(), InstanceLockState::Held);
  EXPECT_EQ(InstanceLock::TryTake(path).State(), InstanceLockState::HeldElsewhere);
  // Moving the lock keeps it held.
  InstanceLock moved = std::move(*first);
  // This destroys the moved-from object, which must not release the lock that now belongs to
  // moved; the next line would get Held if it did.
  first.reset();
  EXPECT_EQ(InstanceLock::TryTake(path).State(), InstanceLockState::HeldElsewhere);
  { InstanceLock released = std::move(moved); }
  EXPECT_EQ(InstanceLock::TryTake(path).State(), InstanceLockState::Held);
}

TEST(InstanceLock, IsNotPassedOnToStartedPrograms) {
  testing_support::TempFolder folder;
  const std::string path = folder / "launcher.lock";
  std::optional<InstanceLock> lock = InstanceLock::TryTake(path);
  ASSERT_EQ(lock->State(), InstanceLockState::Held);
  // A program started while the lock is held (the game, the update script) lives on.
  auto child = platform::StartProcess("sleep", {"3"}, platform::ProcessSession::Inherited);
  ASSERT_TRUE(child);
  // The lock goes while sleep still runs. If the child had inherited the open lock file, it could
  // go on holding the lock, and the next line would get HeldElsewhere until the child ended.
  lock.reset();
  EXPECT_EQ(InstanceLock::TryTake(path).State(), InstanceLockState::Held);
  platform::WaitForProcess(*child);
}

TEST(InstanceLock, AFileThatCannotBeCreatedFailsWithTheSystemError) {
  testing_support::TempFolder folder;
  // The folder named missing does not exist and TryTake must not make it, so the creation fails
  // with ENOENT and the object keeps that code and a text for it.
  const InstanceLock lock = InstanceLock::TryTake(folder / "missing/launcher.lock");
  EXPECT_EQ(lock.State(), InstanceLockState::Failed);
  EXPECT_EQ(lock.SystemError(), ENOENT);
  EXPECT_FALSE(lock.SystemErrorText().empty());
}

TEST(InstanceLock, OnlyARegularFileIsLockedAndNoLinkIsFollowed) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    std::function<void(const fs::path& lock, const fs::path& elsewhere)> make;
    const char* says;
  } cases[] = {
      {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }, "folder"},
      // Opening a FIFO to read waits for a writer: the lock must not wait.
      {"a FIFO", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); },
       "not a regular file"},
      {"a link to nothing",
       [](const fs::path& lock, const fs::path& elsewhere) { fs::create_symlink(elsewhere / "created", lock); },
       "symbolic link"},
      {"a link to a file",
       [](const fs::path& lock, const fs::path& elsewhere) {
         testing_support::WriteBytes((elsewhere / "file").string(), "");
         fs::create_symlink(elsewhere / "file", lock);
       },
       "symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder folder;
    // The links lead to a second folder, so a file created through one would turn up there and not
    // beside the lock.
    testing_support::TempFolder elsewhere;
    c.make(folder.Path() / "launcher.lock", elsewhere.Path());
    const InstanceLock lock = InstanceLock::TryTake(folder / "launcher.lock");
    EXPECT_EQ(lock.State(), InstanceLockState::Failed);
    EXPECT_NE(lock.SystemErrorText().find(c.says), std::string::npos) << lock.SystemErrorText();
    // Opening a dangling link with O_CREAT would make its target, so for that row the absence of
    // the file shows that the link was not followed.
    EXPECT_FALSE(fs::exists(elsewhere.Path() / "created"));
  }
}

TEST(LauncherLock, ALockThatCannotBeTakenStopsTheLauncherWithTheFileNamed) {
  testing_support::TempFolder folder;
  // TakeLauncherLock is given no path and looks in the current folder, so the test has to move
  // there before the call.
  testing_support::ScopedCurrentFolder current(folder.Path());
  // A folder under the lock's own name gives a failure that does not depend on file permissions,
  // which root would get past.
  std::filesystem::create_directory(folder.Path() / kLauncherLockName);
  platform::MessageBoxRecorder boxes;
  EXPECT_EQ(TakeLauncherLock(), LauncherLockResult::NotLockable);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find(kLauncherLockName), std::string::npos) << boxes.Boxes()[0].text;
  EXPECT_NE(boxes.Boxes()[0].text.find("it is a folder"), std::string::npos) << boxes.Boxes()[0].text;
}

TEST(LauncherLock, ASecondLauncherIsToldThatTheFirstRuns) {
  testing_support::TempFolder folder;
  testing_support::ScopedCurrentFolder current(folder.Path());
  // This lock plays the first launcher from within the same process. It must stay in scope past
  // TakeLauncherLock, as its destruction would free the file.
  const InstanceLock first = InstanceLock::TryTake(folder / kLauncherLockName);
  ASSERT_EQ(first.State(), InstanceLockState::Held);
  platform::MessageBoxRecorder boxes;
  EXPECT_EQ(TakeLauncherLock(), LauncherLockResult::AlreadyRunning);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("already running"), std::string::npos) << boxes.Boxes()[0].text;
}

}  // namespace
