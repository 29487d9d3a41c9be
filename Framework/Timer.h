#pragma once
// TTimer: a main-thread timer, served by the message loop.
//
// A timer fires its OnTimer handler every Interval milliseconds while it is
// enabled; an Interval of 0 never fires. The message loop calls
// TTimer::RunDueTimers with the performance counter; tests call Tick directly.
// Timers are main-thread objects: create, change, destroy and serve them there.

#include <cstdint>
#include <functional>

namespace platform {

class TTimer {
 public:
  using TimerHandler = std::function<void(TTimer* sender)>;

  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  std::uint32_t Interval() const { return interval_ms_; }
  // Sets the period and restarts the count from now.
  void SetInterval(std::uint32_t milliseconds);

  bool Enabled() const { return enabled_; }
  // Starts (counting from now) or stops the timer.
  void SetEnabled(bool enabled);

  void SetOnTimer(TimerHandler handler) { on_timer_ = std::move(handler); }

  // Runs the handler now, as the loop does when the timer is due. Exceptions from
  // the handler pass to the caller.
  void Tick();

  // Message loop: fires every enabled timer whose period has passed at `now_ns`
  // (performance counter), each at most once, and schedules its next tick one
  // Interval after `now_ns`. Timers created or destroyed by a handler (also from a
  // nested loop inside a modal box) are handled safely. Returns the nanoseconds
  // until the next timer is due, or -1 when no timer is running. Exceptions from a
  // handler pass to the caller; the other due timers then fire on the next call.
  static std::int64_t RunDueTimers(std::int64_t now_ns);

 private:
  void Restart();
  bool Running() const { return enabled_ && interval_ms_ > 0; }

  std::uint32_t interval_ms_ = 1000;
  bool enabled_ = true;
  std::int64_t next_due_ns_ = 0;
  std::uint64_t serial_;
  TimerHandler on_timer_;
};

}  // namespace platform
