// The stop signal of a background loop: the loop sleeps on it between passes
// and wakes at once when it is cancelled.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/foundation/clock.h"

namespace larkwell {

class CancellableSleep {
 public:
  void cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    wake_.notify_all();
  }
  bool isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }
  // Sleeps for `interval` on the clock's monotonic reading unless cancelled
  // meanwhile.
  void sleep(const AppClock& clock, std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    waitUntil(clock, wake_, lock, clock.deadlineAfter(interval), [&] { return cancelled_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;
};

}  // namespace larkwell
