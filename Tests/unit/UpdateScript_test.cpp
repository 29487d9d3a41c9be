// update.sh as the shell runs it, and the launcher's own download URL. The script
// is run for real in a temporary folder, with names that a careless script would
// split or expand.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Process.h"
#include "Platform/UpdateScript.h"
#include "Tests/support/TempFolder.h"
#include "Units/DownloaderThread/SelfUpdate.h"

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

TEST(UpdateScript, WaitsForTheLauncherToEnd) {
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
  ASSERT_EQ(platform::WaitForProcess(*script), 0);
  EXPECT_TRUE(fs::exists(folder / "started"));
}

TEST(LauncherUrl, EncodesThePathWholeWithTheFolderSeparator) {
  EXPECT_EQ(LauncherUrl("http://h/u/", "launcher"), "http://h/u/launcher.bz2");
  EXPECT_EQ(LauncherUrl("http://h/", "bin\\my launcher"), "http://h/bin%2Fmy%20launcher.bz2");
  EXPECT_EQ(LauncherUrl("http://h/", "l\xC3\xA4uncher~1"), "http://h/l%C3%A4uncher~1.bz2");
}

}  // namespace
