#include "core/foundation/clock.h"

#include <algorithm>

namespace larkwell {

MonotonicTime AppClock::deadlineAfter(std::chrono::nanoseconds after) const {
  constexpr auto kCentury = std::chrono::hours(24 * 365 * 100);
  return monotonic() +
         std::clamp<std::chrono::nanoseconds>(after, std::chrono::nanoseconds(0), kCentury);
}

Timestamp SystemClock::now() const {
  return Timestamp::fromSystem(std::chrono::system_clock::now());
}

Timestamp ManualClock::now() const {
  std::lock_guard guard(mutex_);
  return current_;
}

MonotonicTime ManualClock::monotonic() const {
  std::lock_guard guard(mutex_);
  return monotonic_;
}

void ManualClock::advance(std::chrono::milliseconds by) {
  std::lock_guard guard(mutex_);
  current_ += by;
  if (by.count() > 0) monotonic_ += by;
}

void ManualClock::set(Timestamp t) {
  std::lock_guard guard(mutex_);
  current_ = t;
}

}  // namespace larkwell
