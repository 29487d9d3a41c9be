// The text of update.bat, shared so that every build can test it.
#include "Platform/UpdateBatch.h"

#include <algorithm>

namespace platform {
namespace {

// "text" for cmd: inside double quotes & | < > ^ are plain; "%" still expands in a
// batch file unless doubled. A double quote cannot be written inside one (Windows
// names never hold one; the launcher's path refuses it before the download).
std::string BatchQuote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '%' ? std::string("%%") : std::string(1, c);
  return quoted + "\"";
}

// An option fit for the start line: one that no quoting can carry (a double quote,
// a control character) is left out rather than let it end the quotes.
bool CanQuote(std::string_view argument) {
  for (const char c : argument) {
    if (c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

std::string UpdateBatchText(const UpdateScriptPlan& plan) {
  std::string entry = plan.entryPath;
  std::replace(entry.begin(), entry.end(), '/', '\\');
  std::string script;
  const auto line = [&script](const std::string& text) { script += text + "\r\n"; };
  line("@echo off");
  line("chcp 65001");
  line("taskkill /PID " + std::to_string(plan.launcherProcessId));
  line("ping 127.0.0.1 -n 3 > nul");
  line("del " + BatchQuote(plan.runningFileName));
  // Only the launcher's own name went to ".new"; a launcher published under a new
  // name was written under that name directly.
  if (plan.replaceRunningFile) line("ren " + BatchQuote(entry + ".new") + " " + BatchQuote(entry));
  std::string start = "start \"\" " + BatchQuote(entry);
  for (const std::string& argument : plan.arguments) {
    if (CanQuote(argument)) start += " " + BatchQuote(argument);
  }
  line(start);
  line("del update.bat");
  return script;
}

}  // namespace platform
