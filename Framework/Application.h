#pragma once

#include <string>
#include <vector>
// The application's request to end, our stand-in for TApplication::Terminate: the
// message loop (the window's or the headless one) ends at its next turn, and the
// program leaves through its normal exit path.

namespace platform {

// Asks the message loop to end. Any thread.
void RequestTermination();
// True once RequestTermination was called. Any thread.
bool TerminationRequested();
// Test helper: forgets an earlier request. Main thread.
void ClearTerminationRequest();

// The options the program was started with (argv[1] on), kept so that a launcher
// that replaces itself starts the new one the same way. Set once at start (main
// thread); read from any thread after that.
void SetProgramArguments(std::vector<std::string> arguments);
const std::vector<std::string>& ProgramArguments();

}  // namespace platform
