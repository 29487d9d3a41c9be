#pragma once
// Starting other programs without a shell: the game, the update script, the
// browser. Arguments travel as they are, so no name can run as a command.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class ProcessSession {
  Inherited,  // stays in the launcher's session (ends with its terminal)
  Detached,   // a session of its own: it outlives the launcher
};

// Starts `program` (a path; a name without "/" is looked up in PATH) with
// `arguments` (argv[1] on) in the current folder, standard input from /dev/null,
// standard output and error inherited. Returns the process id, or -1 with errno set
// when it cannot be started. The child is not waited for: it is reaped by the
// system once the launcher has ended, or by WaitForProcess. Any thread.
int StartProcess(const std::string& program, const std::vector<std::string>& arguments, ProcessSession session);

// Runs `program` with `arguments` to its end, standard input from /dev/null, and
// returns what it wrote on standard output; empty when it cannot be started or
// does not exit with status 0. Blocks the calling thread; any thread.
std::optional<std::string> ReadProcessOutput(const std::string& program, const std::vector<std::string>& arguments);

// Waits for a process this one started and returns its exit status (-1 when it
// did not exit normally). Any thread.
int WaitForProcess(int process_id);

// This process's id.
int CurrentProcessId();

// Test helper: while alive, StartProcess records what it was asked to start,
// starts nothing and answers a made-up process id. Thread-safe.
class ProcessStartRecorder {
 public:
  struct Request {
    std::string program;
    std::vector<std::string> arguments;
    ProcessSession session;
  };
  ProcessStartRecorder();
  ~ProcessStartRecorder();
  ProcessStartRecorder(const ProcessStartRecorder&) = delete;
  ProcessStartRecorder& operator=(const ProcessStartRecorder&) = delete;

  std::vector<Request> Requests() const;

 private:
  friend int StartProcess(const std::string&, const std::vector<std::string>&, ProcessSession);
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
};

}  // namespace platform
