// update.sh: the POSIX shell form of the launcher's replacement script.
#include "Platform/UpdateScript.h"

#include "Framework/Exception.h"
#include "Platform/Files.h"

namespace platform {
namespace {

constexpr const char* kScriptName = "update.sh";

// 'text' for the shell: inside single quotes nothing is special but the quote,
// which is closed, escaped and reopened.
std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A listed path as the shell runs it from the launcher's folder.
std::string RunnablePath(std::string_view listed_path) { return "./" + NativePath(listed_path); }

}  // namespace

const char* UpdateScriptName() { return kScriptName; }

std::string UpdateScriptText(const UpdateScriptPlan& plan) {
  const std::string pid = std::to_string(plan.launcherProcessId);
  const std::string entry = NativePath(plan.entryPath);
  const std::string lock = ShellQuote(plan.lockFileName);
  std::string script =
      "#!/bin/sh\n"
      "# Written by the launcher to replace itself; deletes itself when done.\n"
      "pid=" + pid + "\n"
      "failed=1\n"
      "swap() {\n";
  const std::string failed = kUpdateFailedName;
  if (plan.replaceRunningFile) {
    const std::string quoted = ShellQuote(entry);
    // A folder in the launcher's place would take the new launcher inside it.
    script += "  if [ -d " + quoted + " ]; then\n"
              "    printf '%s is a folder\\n' " + ShellQuote("\"" + entry + "\"") + " > " + failed + "\n"
              "    return\n"
              "  fi\n"
              "  mv -f -- " + ShellQuote(entry + ".new") + " " + quoted + " 2> " + failed + " || return\n"
              "  rm -f -- " + failed + "\n";
  } else {
    // Published under a new name, which is in place already: the old launcher goes.
    script += "  rm -f -- " + ShellQuote(plan.runningFileName) + "\n";
  }
  script += "  chmod +x -- " + ShellQuote(entry) + "\n  failed=0\n}\n";
  script +=
      "# The launcher holds " + lock + " for its whole life; the system releases it\n"
      "# when the launcher ends, also while nobody has reaped the ended process. Wait\n"
      "# for it to end by itself, then ask it to (never by force), and keep the lock\n"
      "# while swapping, so that no other launcher starts in between.\n"
      "if command -v flock >/dev/null 2>&1 && [ -r " + lock + " ]; then\n"
      "  {\n"
      "    flock -w 2 9 || { kill -TERM \"$pid\" 2>/dev/null; flock 9; }\n"
      "    swap\n"
      "  } 9<" + lock + "\n"
      "else\n"
      "  # No flock(1) or no lock file: watch the process id instead.\n"
      "  tries=0\n"
      "  while kill -0 \"$pid\" 2>/dev/null && [ \"$tries\" -lt 20 ]; do sleep 0.1; tries=$((tries + 1)); done\n"
      "  kill -TERM \"$pid\" 2>/dev/null\n"
      "  while kill -0 \"$pid\" 2>/dev/null; do sleep 0.1; done\n"
      "  swap\n"
      "fi\n";
  script.append("rm -f -- ").append(kScriptName).append("\n");
  // Never start a launcher that was not replaced: it would fetch the new one and
  // start this script again, without end. Its next start reads the note.
  script.append("[ \"$failed\" = 0 ] || exit 1\n");
  // The lock is closed with the block above: the new launcher takes it itself.
  script.append("exec ").append(ShellQuote(RunnablePath(plan.entryPath)));
  for (const std::string& argument : plan.arguments) script.append(" ").append(ShellQuote(argument));
  script.append("\n");
  return script;
}

void StartUpdateScript(const std::string& folder, const UpdateScriptPlan& plan) {
  const std::string text = UpdateScriptText(plan);
  const std::string script_path = folder + kScriptName;
  if (const Status written = WriteFileAtomically(script_path, text.data(), text.size(), FileAccess::ProgramForOwner);
      !written) {
    throw Exception("Cannot create file \"" + script_path + "\". " + written.Error().text);
  }
  if (const auto started = StartProcess(script_path, {}, ProcessSession::Detached); !started)
    throw Exception("Cannot start \"" + script_path + "\". " + started.Error().text);
}

}  // namespace platform
