#pragma once
// Time, read in one place. Code reads the time only through an injected AppClock:
// now() for instants (Timestamp, wall clock) and monotonic() for durations,
// deadlines, timeouts and backoff. Durations at every interface are
// std::chrono durations.
//
// The monotonic reading is BootClock's: it never jumps and, unlike
// CLOCK_MONOTONIC, keeps counting while the computer sleeps, so a deadline set
// before a suspend has passed after a long one.

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/foundation/timestamp.h"

namespace larkwell {

// CLOCK_BOOTTIME as a std::chrono clock.
struct BootClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<BootClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};

// A monotonic reading.
using MonotonicTime = BootClock::time_point;

class AppClock {
 public:
  virtual ~AppClock() = default;
  virtual Timestamp now() const = 0;
  virtual MonotonicTime monotonic() const = 0;

  // The monotonic reading `after` from now; a negative duration counts as none and
  // a huge one is cut to a century, so deadline arithmetic cannot overflow.
  MonotonicTime deadlineAfter(std::chrono::nanoseconds after) const;
};

class SystemClock final : public AppClock {
 public:
  Timestamp now() const override;
  MonotonicTime monotonic() const override { return BootClock::now(); }
};

// A clock that stands still until told to move; safe to use from several threads.
// Its monotonic reading starts at an arbitrary origin and moves only forward,
// with advance(); set() moves the wall clock alone, as a clock change does.
class ManualClock final : public AppClock {
 public:
  explicit ManualClock(Timestamp start) : current_(start) {}
  Timestamp now() const override;
  MonotonicTime monotonic() const override;
  // Moves the wall clock by `by` (may be negative; finer than a millisecond is
  // dropped) and the monotonic reading by `by` when positive.
  void advance(std::chrono::milliseconds by);
  void set(Timestamp t);

 private:
  mutable std::mutex mutex_;
  Timestamp current_;
  MonotonicTime monotonic_{std::chrono::hours(1)};
};

// Waits on `cv` until `ready()` holds or the clock's monotonic reading reaches
// `deadline`; returns ready(). The lock is released while waiting, as with
// condition_variable::wait. A condition variable waits on CLOCK_MONOTONIC, which
// stops during suspend (and a manual clock moves only when told), so the wait is
// cut into short slices and the clock read again after each.
template <class Pred>
bool waitUntil(const AppClock& clock, std::condition_variable& cv,
               std::unique_lock<std::mutex>& lock, MonotonicTime deadline, Pred ready) {
  constexpr auto kSlice = std::chrono::milliseconds(500);
  while (!ready()) {
    const auto now = clock.monotonic();
    if (now >= deadline) return ready();
    const auto left = deadline - now;
    cv.wait_for(lock, left < kSlice ? std::chrono::duration_cast<std::chrono::nanoseconds>(left)
                                    : std::chrono::nanoseconds(kSlice));
  }
  return true;
}

}  // namespace larkwell
