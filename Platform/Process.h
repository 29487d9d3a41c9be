#pragma once
// Starting other programs without a shell: the game, the update script, the
// browser. Arguments travel as they are, so no name can run as a command.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SystemError.h"

namespace platform {

// A process's id as the system numbers it (a pid; a Windows process id).
using ProcessId = std::uint32_t;

// One process this one started. Move-only; dropping it neither ends nor waits for
// the process (on Windows it closes the process handle). Made by StartProcess.
class ProcessHandle {
 public:
  ProcessHandle() = default;
  ~ProcessHandle();
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  ProcessId Id() const { return id_; }

 private:
  friend class ProcessHandleAccess;  // the system's backend
  using Native = std::intptr_t;      // the pid on Linux, a HANDLE's bits on Windows
  ProcessHandle(Native native, ProcessId id) : native_(native), id_(id) {}

  Native native_ = 0;
  ProcessId id_ = 0;
};

enum class ProcessSession {
  Inherited,  // stays in the launcher's session (ends with its terminal)
  Detached,   // a session of its own: it outlives the launcher
};

// Starts `program` (a path; a name without a folder is looked up in PATH) with
// `arguments` (argv[1] on) in the current folder, no standard input (/dev/null,
// NUL), standard output and error inherited; on Windows the arguments are quoted
// for the program's own command-line parser and no shell sees them. The child is
// not waited for: it is reaped by the system once the launcher has ended, or by
// WaitForProcess. Any thread.
ErrorOr<ProcessHandle> StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                                    ProcessSession session);

// Runs `program` with `arguments` to its end, without standard input, and
// returns what it wrote on standard output; empty when it cannot be started or
// does not exit with status 0. Blocks the calling thread; any thread.
std::optional<std::string> ReadProcessOutput(const std::string& program, const std::vector<std::string>& arguments);

// What a finished program wrote on standard output and its exit status (-1 when
// it did not exit normally).
struct ProcessOutput {
  int status = -1;
  std::string output;
};

// Runs `program` as ReadProcessOutput does, whatever its exit status; nothing when
// it cannot be started. Blocks the calling thread; any thread.
std::optional<ProcessOutput> RunForOutput(const std::string& program, const std::vector<std::string>& arguments);

// Waits for a process this one started and returns its exit status (-1 when it
// did not exit normally or cannot be waited for). Any thread.
int WaitForProcess(ProcessHandle& process);

// This process's id.
ProcessId CurrentProcessId();

// Test helper: while alive, StartProcess records what it was asked to start,
// starts nothing and answers an empty handle. Thread-safe.
class ProcessStartRecorder {
 public:
  struct Request {
    std::string program{};
    std::vector<std::string> arguments{};
    ProcessSession session{};
  };
  ProcessStartRecorder();
  ~ProcessStartRecorder();
  ProcessStartRecorder(const ProcessStartRecorder&) = delete;
  ProcessStartRecorder& operator=(const ProcessStartRecorder&) = delete;

  std::vector<Request> Requests() const;

 private:
  friend ErrorOr<ProcessHandle> StartProcess(const std::string&, const std::vector<std::string>&, ProcessSession);
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
};

}  // namespace platform
