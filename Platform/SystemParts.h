#pragma once
// What each system's own files (posix/, windows/) define for the halves that every
// system shares (Platform/*.cpp): the raw system calls behind an interface whose
// portable part is written once. Only the platform layer includes this.

#include <cstdint>
#include <string>

namespace platform {

// The system's monotonic counter in nanoseconds (Platform/Clock.h without the
// tests' source). Any thread.
std::int64_t ReadSystemCounter();

// The running executable's full path as the system gives it (Platform/Files.h
// without a test's). Any thread.
std::string SystemExecutablePath();

// The first 64 bytes of a target's name, cut at a character boundary: the start
// of its temporary file's name (Platform/SafeWrite.h), so that the temporary name
// stays within the file system's 255 for a target name of any length. Any thread.
std::string TemporaryStem(const std::string& name);

// The system's code for a write that failed without a cause of its own (EIO,
// ERROR_WRITE_FAULT): what WriteFileAtomically reports then. Any thread.
int WriteFaultCode();

class ProcessStartRecorder;
// The test's recorder of process starts while one lives, else null
// (Platform/Process.h). Any thread.
ProcessStartRecorder* ActiveProcessStartRecorder();

}  // namespace platform
