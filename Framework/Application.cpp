#include "Framework/Application.h"

#include <atomic>

#include "Framework/MainThread.h"

namespace platform {
namespace {

std::atomic<bool> g_termination_requested{false};
std::vector<std::string> g_program_arguments;

}  // namespace

void RequestTermination() {
  g_termination_requested = true;
  // Wake a loop that waits for its queue.
  MainThreadQueue::Instance().Post([] {});
}

bool TerminationRequested() { return g_termination_requested; }

void ClearTerminationRequest() { g_termination_requested = false; }

void SetProgramArguments(std::vector<std::string> arguments) { g_program_arguments = std::move(arguments); }

const std::vector<std::string>& ProgramArguments() { return g_program_arguments; }

}  // namespace platform
