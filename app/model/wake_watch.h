#pragma once
// A subscription to the computer's wakes from sleep (SleepWatcher on Linux).

#include <functional>
#include <memory>

namespace larkwell {

// Dropping the watch ends the subscription.
class WakeWatch {
 public:
  virtual ~WakeWatch() = default;
};

// Makes the watch that calls `onWake` at every wake.
using WakeWatchFactory = std::function<std::unique_ptr<WakeWatch>(std::function<void()> onWake)>;

}  // namespace larkwell
