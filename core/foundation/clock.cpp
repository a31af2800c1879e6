#include "core/foundation/clock.h"

#include <chrono>

namespace larkwell {

Timestamp SystemClock::now() const {
  return Timestamp::fromSystem(std::chrono::system_clock::now());
}

Timestamp ManualClock::now() const {
  std::lock_guard guard(mutex_);
  return current_;
}

void ManualClock::advance(double seconds) {
  std::lock_guard guard(mutex_);
  current_ = current_.plusSeconds(seconds);
}

void ManualClock::set(Timestamp t) {
  std::lock_guard guard(mutex_);
  current_ = t;
}

}  // namespace larkwell
