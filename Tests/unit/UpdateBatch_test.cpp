// update.bat, the Windows update script: plain ASCII lines ended by CR LF that take
// every file name from the environment (so that neither "%" nor the console's code
// page can change one), replace the running launcher in one move that is checked,
// never start a launcher that was not replaced, and run the new one last.
#include <gtest/gtest.h>

#include "Platform/windows/UpdateBatch.h"

namespace {

using platform::BatchVariable;

TEST(UpdateBatch, ReplacesTheRunningLauncherInOneCheckedMoveAndStartsOnlyTheNewOne) {
  const platform::UpdateScriptPlan plan{.launcherProcessId = 4242,
                                        .runningFileName = "LAUNCHER.EXE",
                                        .entryPath = "launcher.exe",
                                        .replaceRunningFile = true,
                                        .arguments = {"--headless", "--jobs", "2"}};
  EXPECT_EQ(platform::UpdateBatchText(plan),
            "@echo off\r\n"
            "rem Written by the launcher to put its new version in place; deletes itself when done.\r\n"
            "rem The file names come from the environment: LAUNCHER_RUNNING_NAME and LAUNCHER_NEW_NAME.\r\n"
            "chcp 65001 > nul\r\n"
            "if not defined LAUNCHER_NEW_NAME exit\r\n"
            "taskkill /PID 4242 > nul 2>&1\r\n"
            "set attempts=0\r\n"
            ":replace\r\n"
            "ping 127.0.0.1 -n 3 > nul\r\n"
            "set /a attempts+=1\r\n"
            "attrib -r \"%LAUNCHER_NEW_NAME%\" > nul 2>&1\r\n"
            "move /y \"%LAUNCHER_NEW_NAME%.new\" \"%LAUNCHER_NEW_NAME%\" > update.failed 2>&1\r\n"
            "if exist \"%LAUNCHER_NEW_NAME%.new\" if %attempts% lss 10 goto replace\r\n"
            "if exist \"%LAUNCHER_NEW_NAME%.new\" (del update.bat & exit)\r\n"
            "del update.failed\r\n"
            "del update.bat & set \"LAUNCHER_RUNNING_NAME=\" & set \"LAUNCHER_NEW_NAME=\" & "
            "\".\\%LAUNCHER_NEW_NAME%\" \"--headless\" \"--jobs\" \"2\" & exit\r\n");
  EXPECT_EQ(platform::UpdateBatchVariables(plan),
            (std::vector<BatchVariable>{{"LAUNCHER_RUNNING_NAME", "LAUNCHER.EXE"}, {"LAUNCHER_NEW_NAME", "launcher.exe"}}));
}

// Whatever the names hold, none of it reaches the script's text: they travel as
// the variables' values ("/" as "\"), and the script stays ASCII.
TEST(UpdateBatch, NamesTravelOnlyInTheEnvironmentAndTheTextStaysAscii) {
  const struct {
    const char* name;
    platform::UpdateScriptPlan plan;
    std::vector<BatchVariable> variables;
  } cases[] = {
      {"non-ASCII letters",
       {.launcherProcessId = 1, .runningFileName = "L\xC3\xA4nder.exe", .entryPath = "L\xC3\xA4nder.exe",
        .replaceRunningFile = true},
       {{"LAUNCHER_RUNNING_NAME", "L\xC3\xA4nder.exe"}, {"LAUNCHER_NEW_NAME", "L\xC3\xA4nder.exe"}}},
      {"a defined variable's name, an ampersand, a quote-ending option",
       {.launcherProcessId = 7, .runningFileName = "100%PATH% & more.exe", .entryPath = "bin/new %OS%.exe",
        .replaceRunningFile = false, .arguments = {"%PATH%", "a\"&calc", "gr\xC3\xBC\xC3\x9F" "e", "two words"}},
       {{"LAUNCHER_RUNNING_NAME", "100%PATH% & more.exe"}, {"LAUNCHER_NEW_NAME", "bin\\new %OS%.exe"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = platform::UpdateBatchText(c.plan);
    EXPECT_EQ(platform::UpdateBatchVariables(c.plan), c.variables);
    for (const char byte : text) EXPECT_LT(static_cast<unsigned char>(byte), 0x80);
    EXPECT_EQ(text.find(c.plan.runningFileName), std::string::npos);
    EXPECT_EQ(text.find("Nder"), std::string::npos);
    EXPECT_EQ(text.find("more"), std::string::npos);
    EXPECT_EQ(text.find("calc"), std::string::npos);
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) EXPECT_EQ(text[at - 1], '\r');
  }
  const std::string renamed = platform::UpdateBatchText(cases[1].plan);
  // A launcher published under a new name: no move; the old one is deleted, the
  // new one started with the options a quote can carry, "%" doubled.
  EXPECT_EQ(renamed.find("move"), std::string::npos);
  EXPECT_NE(renamed.find("\r\ndel \"%LAUNCHER_RUNNING_NAME%\" > nul 2>&1\r\n"), std::string::npos);
  EXPECT_NE(renamed.find("\".\\%LAUNCHER_NEW_NAME%\" \"%%PATH%%\" \"two words\" & exit\r\n"), std::string::npos)
      << renamed;
}

}  // namespace
