// Processes on Windows: CreateProcessW without a shell, the arguments quoted for
// the child's own parser; GetCurrentProcessId; waiting with WaitForSingleObject.
#include <windows.h>

#include <atomic>
#include <utility>
#include <vector>

#include "Platform/Process.h"
#include "Platform/SystemParts.h"
#include "Platform/windows/ProcessStart.h"
#include "Platform/windows/Wide.h"

namespace platform {
namespace {

// A handle that is closed with the object.
struct OwnedHandle {
  HANDLE handle = nullptr;
  ~OwnedHandle() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// An inheritable copy of `handle`; null when there is none to copy.
HANDLE InheritableCopy(HANDLE handle) {
  // Nothing to copy is not an error: the null passes through, and StartCommandLine then leaves
  // that stream out of the handle list.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  // TRUE makes only the copy inheritable; the launcher's own handle keeps its setting, so other
  // process starts are not affected. The caller owns the copy and must close it.
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

}  // namespace

// Converts between a Win32 HANDLE and the integer a ProcessHandle stores. Make passes ownership
// on: from then on the ProcessHandle's destructor closes the process handle. Native only lends it,
// so its callers must not close it.
class ProcessHandleAccess {
 public:
  static ProcessHandle Make(HANDLE process, DWORD id) {
    return ProcessHandle(reinterpret_cast<std::intptr_t>(process), static_cast<ProcessId>(id));
  }
  static HANDLE Native(const ProcessHandle& process) { return reinterpret_cast<HANDLE>(process.native_); }
};

ProcessHandle::~ProcessHandle() {
  if (native_ != 0) CloseHandle(reinterpret_cast<HANDLE>(native_));
}

// The source is left with 0, which the destructor skips, so one object closes the handle.
ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : native_(std::exchange(other.native_, 0)), id_(std::exchange(other.id_, 0)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  // Without this check a self-move would close the handle and then store the closed value again.
  if (this != &other) {
    if (native_ != 0) CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = std::exchange(other.native_, 0);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

namespace win {

std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  for (auto at = argument.begin();; ++at) {
    std::size_t backslashes = 0;
    while (at != argument.end() && *at == L'\\') {
      ++at;
      ++backslashes;
    }
    if (at == argument.end()) {
      // Doubled, so that the closing quote stays a quote.
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    if (*at == L'"') {
      // Doubling keeps the backslashes literal and the extra one escapes the quote: two before a
      // quote become five.
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted.push_back(*at);
  }
  quoted.push_back(L'"');
  return quoted;
}

ErrorOr<ProcessHandle> StartCommandLine(const std::wstring& application, const std::wstring& command_line,
                                        ConsoleWindow console, void* output, const std::wstring& folder) {
  // Standard input from NUL; output and error as asked. Only these three handles
  // reach the child (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), nothing else the launcher
  // has open.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  OwnedHandle input{CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                0, nullptr)};
  OwnedHandle out{InheritableCopy(output != nullptr ? static_cast<HANDLE>(output) : GetStdHandle(STD_OUTPUT_HANDLE))};
  OwnedHandle error{InheritableCopy(GetStdHandle(STD_ERROR_HANDLE))};
  // The attribute list stores a pointer to this array, not a copy, so the vector must stay alive
  // and unchanged until the list is deleted.
  std::vector<HANDLE> handles;
  for (HANDLE handle : {input.handle, out.handle, error.handle}) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) handles.push_back(handle);
  }

  // The first call is expected to fail; it only reports how many bytes a list with one attribute
  // needs.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return LastSystemError();
  // With nothing to pass on, CreateProcessW is told not to inherit; a handle list works only
  // together with inheritance.
  const bool inherit = !handles.empty();
  if (inherit && !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                            handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
    const SystemError failure = LastSystemError();
    DeleteProcThreadAttributeList(attributes);
    return failure;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.handle;
  startup.StartupInfo.hStdOutput = out.handle;
  startup.StartupInfo.hStdError = error.handle;
  startup.lpAttributeList = attributes;
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  if (console == ConsoleWindow::Hidden) flags |= CREATE_NO_WINDOW;
  if (console == ConsoleWindow::None) flags |= DETACHED_PROCESS;

  std::wstring line = command_line;  // CreateProcessW may write into it
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessW(application.empty() ? nullptr : application.c_str(), line.data(), nullptr, nullptr,
                                 inherit ? TRUE : FALSE, flags, nullptr, folder.empty() ? nullptr : folder.c_str(),
                                 &startup.StartupInfo, &started);
  // Read before the list is deleted, because a later system call may replace the last error.
  const SystemError failure = ok ? SystemError{} : LastSystemError();
  DeleteProcThreadAttributeList(attributes);
  if (!ok) return failure;
  CloseHandle(started.hThread);
  return ProcessHandleAccess::Make(started.hProcess, started.dwProcessId);
}

}  // namespace win

ErrorOr<ProcessHandle> StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                                    ProcessSession session) {
  // While a recorder is active nothing is started: the request is stored under its lock and the
  // caller gets a default-constructed handle.
  if (ProcessStartRecorder* recorder = ActiveProcessStartRecorder()) {
    std::lock_guard lock(recorder->mutex_);
    recorder->requests_.push_back({program, arguments, session});
    return ProcessHandle();
  }
  // The program is also the first word of the line, the child's argv[0]: tool with the arguments a
  // b and x gives tool "a b" x.
  std::wstring line = win::QuoteArgument(win::Wide(program));
  for (const std::string& argument : arguments) line += L" " + win::QuoteArgument(win::Wide(argument));
  // A name without a folder is searched for as Windows does (".exe" added); a
  // path is started as it is.
  const bool has_folder = program.find_first_of("\\/") != std::string::npos;
  const std::wstring application = has_folder ? win::FilePath(program) : std::wstring();
  // A detached child (the game, the browser) gets no console of its own; one that
  // shares the session shares the launcher's console.
  return win::StartCommandLine(application, line,
                               session == ProcessSession::Detached ? win::ConsoleWindow::None
                                                                   : win::ConsoleWindow::Inherited);
}

std::optional<ProcessOutput> RunForOutput(const std::string& program, const std::vector<std::string>& arguments) {
  // Created without security attributes, so neither end is inheritable; StartCommandLine passes on
  // its own inheritable copy of the write end. Only standard output is captured; standard error
  // goes where the launcher's goes.
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return std::nullopt;
  std::wstring line = win::QuoteArgument(win::Wide(program));
  for (const std::string& argument : arguments) line += L" " + win::QuoteArgument(win::Wide(argument));
  const bool has_folder = program.find_first_of("\\/") != std::string::npos;
  auto process = win::StartCommandLine(has_folder ? win::FilePath(program) : std::wstring(), line,
                                       win::ConsoleWindow::Hidden, write_end);
  // The child has its own copy; without ours the pipe ends when the child does.
  CloseHandle(write_end);
  std::string output;
  // The pipe is read to its end before the wait below. A child that fills the pipe blocks until
  // someone reads, so waiting first could leave both stuck.
  if (process) {
    char buffer[512];
    DWORD count = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &count, nullptr) && count > 0) output.append(buffer, count);
  }
  CloseHandle(read_end);
  if (!process) return std::nullopt;
  return ProcessOutput{WaitForProcess(*process), std::move(output)};
}

int WaitForProcess(ProcessHandle& process) {
  const HANDLE native = ProcessHandleAccess::Native(process);
  if (native == nullptr) return -1;
  if (WaitForSingleObject(native, INFINITE) != WAIT_OBJECT_0) return -1;
  DWORD status = 0;
  if (!GetExitCodeProcess(native, &status)) return -1;
  // A status above the int range turns negative: 0xC0000005 gives -1073741819. The -1 returned
  // above means there was no handle, or the wait or the query failed.
  return static_cast<int>(status);
}

ProcessId CurrentProcessId() { return static_cast<ProcessId>(GetCurrentProcessId()); }

}  // namespace platform
