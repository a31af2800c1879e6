#pragma once
// Injectable sources of the current time (wall clock). Timeouts and backoff use
// std::chrono::steady_clock instead, which never jumps.

#include <mutex>

#include "core/foundation/timestamp.h"

namespace larkwell {

class AppClock {
 public:
  virtual ~AppClock() = default;
  virtual Timestamp now() const = 0;
};

class SystemClock final : public AppClock {
 public:
  Timestamp now() const override;
};

// A clock that stands still until told to move; safe to use from several threads.
class ManualClock final : public AppClock {
 public:
  explicit ManualClock(Timestamp start) : current_(start) {}
  Timestamp now() const override;
  // Moves by seconds (may be negative); fractions finer than a millisecond are dropped.
  void advance(double seconds);
  void set(Timestamp t);

 private:
  mutable std::mutex mutex_;
  Timestamp current_;
};

}  // namespace larkwell
