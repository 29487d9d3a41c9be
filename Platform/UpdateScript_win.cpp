// update.bat: the launcher's replacement script on Windows, line for line as the
// launcher has always written it (CR LF, the console switched to UTF-8 first), with
// every name quoted and "%" doubled so that cmd reads it as a name.
#include <windows.h>

#include "Platform/Exception.h"
#include "Platform/Files.h"
#include "Platform/UpdateScript.h"
#include "Platform/win/ProcessStart.h"
#include "Platform/win/Wide.h"

namespace platform {
namespace {

constexpr const char* kScriptName = "update.bat";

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

const char* UpdateScriptName() { return kScriptName; }

std::string UpdateScriptText(const UpdateScriptPlan& plan) {
  const std::string entry = NativePath(plan.entryPath);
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
  line(std::string("del ") + kScriptName);
  return script;
}

void StartUpdateScript(const std::string& folder, const UpdateScriptPlan& plan) {
  const std::string text = UpdateScriptText(plan);
  const std::string script_path = JoinPath(folder, kScriptName);
  if (const Status written = WriteFileAtomically(script_path, text.data(), text.size(), FileAccess::ProgramForOwner);
      !written) {
    throw Exception("Cannot create file \"" + script_path + "\". " + written.Error().text);
  }
  // cmd from the system folder (not whatever ComSpec names), AutoRun off (/d), the
  // quoted script path kept as it is (/s /c "..."), in a console never shown.
  wchar_t system_folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) throw Exception("Cannot start \"" + script_path + "\". " + LastSystemError().text);
  const std::wstring cmd = std::wstring(system_folder, length) + L"\\cmd.exe";
  const std::wstring command_line = L"cmd.exe /d /s /c \"\"" + win::Wide(script_path) + L"\"\"";
  if (const auto started = win::StartCommandLine(cmd, command_line, win::ConsoleWindow::Hidden); !started)
    throw Exception("Cannot start \"" + script_path + "\". " + started.Error().text);
}

}  // namespace platform
