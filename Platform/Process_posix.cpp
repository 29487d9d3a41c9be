/*
 * Starts child processes with posix_spawnp and collects their exit status. StartProcess and
 * ReadProcessOutput both go through Spawn, which reports failure as -1 with errno set; the second
 * also gives the child a pipe as standard output, reads it to its end and then reaps the child
 * through WaitForProcess. While a recorder is registered, StartProcess stores the request in it
 * under its mutex and starts nothing.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "Platform/Process.h"

extern char** environ;

namespace platform {
namespace {

std::atomic<ProcessStartRecorder*> g_recorder{nullptr};

}  // namespace

ProcessStartRecorder::ProcessStartRecorder() { g_recorder = this; }

ProcessStartRecorder::~ProcessStartRecorder() { g_recorder = nullptr; }

std::vector<ProcessStartRecorder::Request> ProcessStartRecorder::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

namespace {

// Starts `program` with standard input from /dev/null and, when `output` is a
// descriptor, standard output into it. The process id, or -1 with errno set.
int Spawn(const std::string& program, const std::vector<std::string>& arguments, ProcessSession session,
          int output) {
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
  if (session == ProcessSession::Detached) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  pid_t pid = -1;
  const int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    // posix_spawnp returns its error instead of setting errno, so it is stored here, after the
    // cleanup calls that might change errno.
    errno = error;
    return -1;
  }
  return pid;
}

}  // namespace

int StartProcess(const std::string& program, const std::vector<std::string>& arguments, ProcessSession session) {
  if (ProcessStartRecorder* recorder = g_recorder) {
    std::lock_guard lock(recorder->mutex_);
    recorder->requests_.push_back({program, arguments, session});
    return 999'999;
  }
  return Spawn(program, arguments, session, -1);
}

std::optional<std::string> ReadProcessOutput(const std::string& program, const std::vector<std::string>& arguments) {
  // Close-on-exec, so that no other child started meanwhile keeps the pipe open;
  // the child's own copy is its standard output, which dup2 leaves open.
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  // The parent's write end must be closed straight after this, or the read loop would never see
  // end of file.
  const int pid = Spawn(program, arguments, ProcessSession::Inherited, pipe_ends[1]);
  ::close(pipe_ends[1]);
  std::string output;
  if (pid >= 0) {
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pipe_ends[0]);
  // Waiting comes after reading, since a child that fills the pipe blocks until it is drained. The
  // pid test comes first because waitpid with -1 would reap any child.
  if (pid < 0 || WaitForProcess(pid) != 0) return std::nullopt;
  return output;
}

int WaitForProcess(int process_id) {
  int status = 0;
  while (::waitpid(process_id, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // Exit status 3 gives 3; a child killed by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int CurrentProcessId() { return static_cast<int>(::getpid()); }

}  // namespace platform
