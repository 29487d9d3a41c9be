// The processes' shared half: the tests' recorder of starts, which each system's
// start consults first.
#include "Platform/Process.h"

#include <atomic>
#include <mutex>

#include "Platform/SystemParts.h"

namespace platform {
namespace {

std::atomic<ProcessStartRecorder*> g_recorder{nullptr};

}  // namespace

ProcessStartRecorder* ActiveProcessStartRecorder() { return g_recorder; }

ProcessStartRecorder::ProcessStartRecorder() { g_recorder = this; }

ProcessStartRecorder::~ProcessStartRecorder() { g_recorder = nullptr; }

std::vector<ProcessStartRecorder::Request> ProcessStartRecorder::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::optional<std::string> ReadProcessOutput(const std::string& program, const std::vector<std::string>& arguments) {
  auto result = RunForOutput(program, arguments);
  if (!result || result->status != 0) return std::nullopt;
  return std::move(result->output);
}

}  // namespace platform
