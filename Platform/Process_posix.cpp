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

int StartProcess(const std::string& program, const std::vector<std::string>& arguments, ProcessSession session) {
  if (ProcessStartRecorder* recorder = g_recorder) {
    std::lock_guard lock(recorder->mutex_);
    recorder->requests_.push_back({program, arguments, session});
    return 999'999;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (session == ProcessSession::Detached) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  pid_t pid = -1;
  const int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return pid;
}

int WaitForProcess(int process_id) {
  int status = 0;
  while (::waitpid(process_id, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int CurrentProcessId() { return static_cast<int>(::getpid()); }

}  // namespace platform
