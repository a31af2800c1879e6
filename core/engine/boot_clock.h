#pragma once
// A monotonic clock that keeps counting while the computer sleeps
// (CLOCK_BOOTTIME), for engine timeouts and restart delays, and waits against it.
// A condition variable waits on CLOCK_MONOTONIC, which stops during suspend, so
// waits are cut into short slices and the boot clock is read again after each.

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace larkwell {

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

  // A deadline `seconds` from now; huge or negative values are clamped.
  static time_point after(double seconds) {
    if (!(seconds > 0)) return now();
    constexpr double kMax = 100.0 * 365 * 24 * 3600;
    if (seconds > kMax) seconds = kMax;
    return now() + std::chrono::duration_cast<duration>(std::chrono::duration<double>(seconds));
  }
};

// Waits on `cv` until `ready()` holds or the boot-clock deadline passes; returns
// ready(). The lock is released while waiting, as with condition_variable::wait.
template <class Pred>
bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
               BootClock::time_point deadline, Pred ready) {
  constexpr auto kSlice = std::chrono::milliseconds(500);
  while (!ready()) {
    const auto now = BootClock::now();
    if (now >= deadline) return ready();
    const auto left = deadline - now;
    cv.wait_for(lock, left < kSlice ? std::chrono::duration_cast<std::chrono::nanoseconds>(left)
                                    : std::chrono::nanoseconds(kSlice));
  }
  return true;
}

}  // namespace larkwell
