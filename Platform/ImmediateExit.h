#pragma once
// Ending the process at once, from any thread, while other threads may still run.

namespace platform {

// Ends the process with `status` without running destructors, exit handlers or
// (on Windows) the libraries' detach code: threads still working must not meet
// the libraries tearing themselves down. Streams must be flushed before. Any
// thread.
[[noreturn]] void ImmediateExit(int status);

}  // namespace platform
