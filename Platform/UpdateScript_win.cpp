// update.bat: the launcher's replacement script on Windows, line for line as the
// launcher has always written it (CR LF, the console switched to UTF-8 first), with
// every name quoted and "%" doubled so that cmd reads it as a name.
#include <windows.h>

#include "Platform/Exception.h"
#include "Platform/Files.h"
#include "Platform/UpdateBatch.h"
#include "Platform/UpdateScript.h"
#include "Platform/win/ProcessStart.h"
#include "Platform/win/Wide.h"

namespace platform {
namespace {

constexpr const char* kScriptName = "update.bat";

}  // namespace

const char* UpdateScriptName() { return kScriptName; }

std::string UpdateScriptText(const UpdateScriptPlan& plan) { return UpdateBatchText(plan); }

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
