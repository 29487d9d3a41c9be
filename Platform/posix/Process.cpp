/*
 * Starts child programs with posix_spawnp, without a shell, and collects their exit codes or
 * output. StartProcess and RunForOutput share one spawning helper; RunForOutput also gives it a
 * pipe and reads that to the end before waiting. A ProcessHandle carries the process id from the
 * start to WaitForProcess, and an id of 0 stands for no process.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "Platform/Process.h"
#include "Platform/SystemParts.h"

extern char** environ;

namespace platform {
class ProcessHandleAccess {
 public:
  static ProcessHandle Make(pid_t pid) { return ProcessHandle(pid, static_cast<ProcessId>(pid)); }
  static pid_t Pid(const ProcessHandle& process) { return static_cast<pid_t>(process.native_); }
};

// Neither ends the child nor waits for it; only WaitForProcess collects its exit status.
ProcessHandle::~ProcessHandle() = default;

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : native_(std::exchange(other.native_, 0)), id_(std::exchange(other.id_, 0)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  native_ = std::exchange(other.native_, 0);
  id_ = std::exchange(other.id_, 0);
  return *this;
}

namespace {

// Starts `program` with standard input from /dev/null and, when `output` is a
// descriptor, standard output into it.
ErrorOr<ProcessHandle> Spawn(const std::string& program, const std::vector<std::string>& arguments, ProcessSession session,
          int output) {
  // These pointers borrow the caller's strings, which must stay unchanged until the spawn call
  // returns. The list needs the closing null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A new session detaches the child from the launching terminal, so Ctrl+C there does not reach
  // it.
  if (session == ProcessSession::Detached) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  pid_t pid = -1;
  // The error is the return value, not errno. A program name without a slash is looked up in PATH.
  const int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return SystemErrorFromCode(error);
  return ProcessHandleAccess::Make(pid);
}

}  // namespace

ErrorOr<ProcessHandle> StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                                    ProcessSession session) {
  // With a recorder active nothing is started: the request is stored under its lock and the caller
  // gets an empty handle. RunForOutput does not pass through here.
  if (ProcessStartRecorder* recorder = ActiveProcessStartRecorder()) {
    std::lock_guard lock(recorder->mutex_);
    recorder->requests_.push_back({program, arguments, session});
    return ProcessHandle();
  }
  return Spawn(program, arguments, session, -1);
}

// Empty only when the pipe or the start fails; a program that exits with an error still yields its
// output and code.
std::optional<ProcessOutput> RunForOutput(const std::string& program, const std::vector<std::string>& arguments) {
  // Close-on-exec, so that no other child started meanwhile keeps the pipe open;
  // the child's own copy is its standard output, which dup2 leaves open.
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  auto process = Spawn(program, arguments, ProcessSession::Inherited, pipe_ends[1]);
  ::close(pipe_ends[1]);
  std::string output;
  if (process) {
    char buffer[512];
    // Zero means that every write end is closed. The parent's own copy had to be closed first, or
    // this loop would never end.
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pipe_ends[0]);
  if (!process) return std::nullopt;
  // Waiting comes after the reading: a child blocked on a full pipe would never exit.
  return ProcessOutput{WaitForProcess(*process), std::move(output)};
}

int WaitForProcess(ProcessHandle& process) {
  const pid_t pid = ProcessHandleAccess::Pid(process);
  if (pid <= 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // An exit with code 3 gives 3; a child ended by a signal gives -1, as does a failed wait.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProcessId CurrentProcessId() { return static_cast<ProcessId>(::getpid()); }

}  // namespace platform
