// The text of update.bat, shared so that every build can test it.
#include "Platform/windows/UpdateBatch.h"

#include <algorithm>

namespace platform {
namespace {

// "text" for cmd: inside double quotes & | < > ^ are plain; "%" still expands in a
// batch file unless doubled.
std::string BatchQuote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '%' ? std::string("%%") : std::string(1, c);
  return quoted + "\"";
}

// An option fit for the start line: one that no quoting can carry (a double quote,
// a control character) is left out rather than let it end the quotes, and so is
// one with non-ASCII letters, which cmd might read in another code page.
bool CanQuote(std::string_view argument) {
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || byte < 0x20 || byte >= 0x80) return false;
  }
  return true;
}

// A variable's value inside double quotes, as cmd expands it.
std::string Quoted(const char* variable, std::string_view suffix = "") {
  return "\"%" + std::string(variable) + "%" + std::string(suffix) + "\"";
}

}  // namespace

std::vector<BatchVariable> UpdateBatchVariables(const UpdateScriptPlan& plan) {
  std::string entry = plan.entryPath;
  std::replace(entry.begin(), entry.end(), '/', '\\');
  return {{kRunningNameVariable, plan.runningFileName}, {kNewNameVariable, entry}};
}

std::string UpdateBatchText(const UpdateScriptPlan& plan) {
  const std::string running = Quoted(kRunningNameVariable);
  const std::string entry = Quoted(kNewNameVariable);
  const std::string downloaded = Quoted(kNewNameVariable, ".new");
  const std::string failed = std::string(kUpdateFailedName);
  std::string script;
  const auto line = [&script](const std::string& text) { script += text + "\r\n"; };
  line("@echo off");
  line("rem Written by the launcher to put its new version in place; deletes itself when done.");
  line(std::string("rem The file names come from the environment: ") + kRunningNameVariable + " and " +
       kNewNameVariable + ".");
  line("chcp 65001 > nul");
  line(std::string("if not defined ") + kNewNameVariable + " exit");
  line("taskkill /PID " + std::to_string(plan.launcherProcessId) + " > nul 2>&1");
  line("set attempts=0");
  line(":replace");
  line("ping 127.0.0.1 -n 3 > nul");
  line("set /a attempts+=1");
  if (plan.replaceRunningFile) {
    // One move: the old launcher stays whole until the new one is in its place.
    line("attrib -r " + entry + " > nul 2>&1");
    line("move /y " + downloaded + " " + entry + " > " + failed + " 2>&1");
    line("if exist " + downloaded + " if %attempts% lss " + std::to_string(kUpdateAttempts) + " goto replace");
    // Never start a launcher that was not replaced: the next start says why.
    line("if exist " + downloaded + " (del update.bat & exit)");
    line("del " + failed);
  } else {
    // Published under a new name, which is in place already: the old launcher goes.
    line("attrib -r " + running + " > nul 2>&1");
    line("del " + running + " > nul 2>&1");
    line("if exist " + running + " if %attempts% lss " + std::to_string(kUpdateAttempts) + " goto replace");
  }
  // One line, its variables expanded as it is read: the script is gone before the
  // new launcher runs, the names stay out of the launcher's environment, and cmd
  // ends with the launcher without reading on.
  std::string start = std::string("del update.bat & set \"").append(kRunningNameVariable) + "=\" & set \"" +
                      kNewNameVariable + "=\" & \".\\%" + kNewNameVariable + "%\"";
  for (const std::string& argument : plan.arguments) {
    if (CanQuote(argument)) start += " " + BatchQuote(argument);
  }
  line(start + " & exit");
  return script;
}

}  // namespace platform
