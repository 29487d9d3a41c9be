// update.bat: the launcher's replacement script on Windows (Platform/windows/UpdateBatch.h).
// It is started in the launcher's folder with a command line that holds no path,
// and finds the file names in its environment, so that neither cmd's expansion of
// "%" on its command line nor the console's code page can change a name.
#include <windows.h>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Platform/windows/UpdateBatch.h"
#include "Platform/UpdateScript.h"
#include "Platform/windows/ProcessStart.h"
#include "Platform/windows/Wide.h"

namespace platform {
namespace {

constexpr const char* kScriptName = "update.bat";

}  // namespace

const char* UpdateScriptName() { return kScriptName; }

std::string UpdateScriptText(const UpdateScriptPlan& plan) { return UpdateBatchText(plan); }

void StartUpdateScript(const std::string& folder, const UpdateScriptPlan& plan) {
  const std::string text = UpdateScriptText(plan);
  const std::string script_path = JoinPath(folder, kScriptName);
  const auto cannot_start = [&script_path](const SystemError& error) {
    return Exception("Cannot start \"" + script_path + "\". " + error.text);
  };
  if (const Status written = WriteFileAtomically(script_path, text.data(), text.size(), FileAccess::ProgramForOwner);
      !written) {
    throw Exception("Cannot create file \"" + script_path + "\". " + written.Error().text);
  }
  // The names, in the launcher's own environment, which the script inherits (the
  // launcher ends right after).
  for (const BatchVariable& variable : UpdateBatchVariables(plan)) {
    if (!SetEnvironmentVariableW(win::Wide(variable.name).c_str(), win::Wide(variable.value).c_str()))
      throw cannot_start(LastSystemError());
  }
  // cmd from the system folder (not whatever ComSpec names), AutoRun off (/d), in a
  // console never shown; the script by its name in the folder it starts in.
  wchar_t system_folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) throw cannot_start(LastSystemError());
  const std::wstring cmd = std::wstring(system_folder, length) + L"\\cmd.exe";
  const std::wstring command_line = L"cmd.exe /d /c .\\" + win::Wide(kScriptName);
  if (const auto started =
          win::StartCommandLine(cmd, command_line, win::ConsoleWindow::Hidden, nullptr, win::Wide(folder));
      !started)
    throw cannot_start(started.Error());
}

}  // namespace platform
