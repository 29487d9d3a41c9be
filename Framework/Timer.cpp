#include "Framework/Timer.h"

#include <algorithm>
#include <vector>

#include "Platform/Clock.h"
#include "Framework/MainThread.h"

namespace platform {
namespace {

// Every live timer, with a serial number so that a timer destroyed during a round
// and another created at the same address are told apart.
struct Registered {
  TTimer* timer;
  std::uint64_t serial;
};
std::vector<Registered>& Registry() {
  static std::vector<Registered> registry;
  return registry;
}
std::uint64_t g_next_serial = 1;

bool IsRegistered(const Registered& entry) {
  const auto& registry = Registry();
  return std::any_of(registry.begin(), registry.end(), [&](const Registered& r) {
    return r.timer == entry.timer && r.serial == entry.serial;
  });
}

}  // namespace

TTimer::TTimer() : serial_(g_next_serial++) {
  CheckMainThread("TTimer");
  Registry().push_back(Registered{this, serial_});
  Restart();
}

TTimer::~TTimer() {
  CheckMainThread("TTimer");
  auto& registry = Registry();
  registry.erase(std::remove_if(registry.begin(), registry.end(), [this](const Registered& r) { return r.timer == this; }),
                 registry.end());
}

void TTimer::SetInterval(std::uint32_t milliseconds) {
  interval_ms_ = milliseconds;
  Restart();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Restart();
}

void TTimer::Restart() {
  CheckMainThread("TTimer");
  next_due_ns_ = ReadPerformanceCounter() + std::int64_t{interval_ms_} * 1'000'000;
}

void TTimer::Tick() {
  if (on_timer_) on_timer_(this);
}

std::int64_t TTimer::RunDueTimers(std::int64_t now_ns) {
  CheckMainThread("TTimer::RunDueTimers");
  std::vector<Registered> due;
  for (const Registered& entry : Registry())
    if (entry.timer->Running() && entry.timer->next_due_ns_ <= now_ns) due.push_back(entry);
  for (const Registered& entry : due) {
    // A handler that ran before may have destroyed or stopped this timer.
    if (!IsRegistered(entry) || !entry.timer->Running()) continue;
    // Scheduled before the handler runs, so a nested loop (a modal box opened by the
    // handler) does not fire it again at once.
    entry.timer->next_due_ns_ = now_ns + std::int64_t{entry.timer->interval_ms_} * 1'000'000;
    entry.timer->Tick();
  }
  std::int64_t next = -1;
  for (const Registered& entry : Registry()) {
    if (!entry.timer->Running()) continue;
    const std::int64_t wait = std::max<std::int64_t>(entry.timer->next_due_ns_ - now_ns, 0);
    if (next < 0 || wait < next) next = wait;
  }
  return next;
}

}  // namespace platform
