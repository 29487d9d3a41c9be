// update.bat, the Windows update script, line for line: CR LF endings, the lines in
// their order, "ren" only when the running file is replaced, names quoted with "%"
// doubled so that cmd expands nothing.
#include <gtest/gtest.h>

#include "Platform/UpdateBatch.h"

namespace {

TEST(UpdateBatch, WritesTheEightLinesWithEveryNameQuoted) {
  const struct {
    const char* name;
    platform::UpdateScriptPlan plan;
    std::string text;
  } cases[] = {
      {"replacing the running file",
       {.launcherProcessId = 4242, .runningFileName = "launcher.exe", .entryPath = "launcher.exe",
        .replaceRunningFile = true, .arguments = {"--headless", "--jobs", "2"}},
       "@echo off\r\n"
       "chcp 65001\r\n"
       "taskkill /PID 4242\r\n"
       "ping 127.0.0.1 -n 3 > nul\r\n"
       "del \"launcher.exe\"\r\n"
       "ren \"launcher.exe.new\" \"launcher.exe\"\r\n"
       "start \"\" \"launcher.exe\" \"--headless\" \"--jobs\" \"2\"\r\n"
       "del update.bat\r\n"},
      {"published under a new name in a folder: no ren, the old one deleted",
       {.launcherProcessId = 7, .runningFileName = "Tarnholt 100% & more.exe", .entryPath = "bin/new launcher.exe",
        .replaceRunningFile = false, .arguments = {}},
       "@echo off\r\n"
       "chcp 65001\r\n"
       "taskkill /PID 7\r\n"
       "ping 127.0.0.1 -n 3 > nul\r\n"
       "del \"Tarnholt 100%% & more.exe\"\r\n"
       "start \"\" \"bin\\new launcher.exe\"\r\n"
       "del update.bat\r\n"},
      {"options: % doubled, one that would end the quotes left out",
       {.launcherProcessId = 1, .runningFileName = "l\xC3\xA4uncher.exe", .entryPath = "l\xC3\xA4uncher.exe",
        .replaceRunningFile = true, .arguments = {"%PATH%", "a\"&calc", "two words"}},
       "@echo off\r\n"
       "chcp 65001\r\n"
       "taskkill /PID 1\r\n"
       "ping 127.0.0.1 -n 3 > nul\r\n"
       "del \"l\xC3\xA4uncher.exe\"\r\n"
       "ren \"l\xC3\xA4uncher.exe.new\" \"l\xC3\xA4uncher.exe\"\r\n"
       "start \"\" \"l\xC3\xA4uncher.exe\" \"%%PATH%%\" \"two words\"\r\n"
       "del update.bat\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::UpdateBatchText(c.plan), c.text) << c.name;
}

}  // namespace
