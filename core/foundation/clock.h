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

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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
  // Something blocked until a monotonic deadline. Its blocking call cannot see
  // every move of the clock by itself: a condition variable or poll() times out
  // on CLOCK_MONOTONIC, which stops while the computer sleeps, and knows nothing
  // of a manual clock or of the wall clock being set. The clock calls wake()
  // on each of these moves, so the waiter reads the clock again at once.
  class Waiter {
   public:
    // Called on the thread that moved the clock, with the clock's list of
    // waiters locked: it must not wait for anything that registers a waiter.
    virtual void wake() = 0;

   protected:
    ~Waiter() = default;
  };

  // Keeps `waiter` on the clock's list while it lives. Take it without holding
  // a lock that a Waiter::wake() of this clock takes.
  class Registration {
   public:
    Registration(const AppClock& clock, Waiter& waiter);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

   private:
    const AppClock& clock_;
    Waiter& waiter_;
  };

  AppClock() = default;
  AppClock(const AppClock&) = delete;
  AppClock& operator=(const AppClock&) = delete;
  virtual ~AppClock() = default;
  virtual Timestamp now() const = 0;
  virtual MonotonicTime monotonic() const = 0;

  // The monotonic reading `after` from now; a negative duration counts as none and
  // a huge one is cut to a century, so deadline arithmetic cannot overflow.
  MonotonicTime deadlineAfter(std::chrono::nanoseconds after) const;

  // Makes every registered waiter read the clock again: after a resume from
  // sleep, when deadlines on the monotonic reading may have passed unseen, and
  // whenever the clock moves.
  void wakeWaiters() const;

  // How many waiters are registered (for tests that must know a wait has begun).
  size_t waiterCount() const;

 protected:
  // Called as a waiter registers, before it reads the clock.
  virtual void waiterAdded() const {}

 private:
  mutable std::mutex waitersMutex_;
  mutable std::vector<Waiter*> waiters_;
};

// The computer's clocks. A change of the wall clock (set by hand, or stepped by
// time synchronisation) wakes every waiter, since schedules are computed from
// wall-clock times: a watcher thread, started by the first wait, learns of it
// from a timer descriptor that the kernel cancels when the clock is set.
class SystemClock final : public AppClock {
 public:
  SystemClock();
  ~SystemClock() override;
  Timestamp now() const override;
  MonotonicTime monotonic() const override { return BootClock::now(); }

  // Reports a wall-clock change through the watcher, as the kernel would: tests
  // cannot set the computer's clock.
  void simulateClockChange() const;

 protected:
  void waiterAdded() const override;

 private:
  class ChangeWatcher;
  void startWatcher() const;

  mutable std::once_flag watcherStarted_;
  mutable std::unique_ptr<ChangeWatcher> watcher_;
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
  // Both wake every waiter.
  void advance(std::chrono::milliseconds by);
  void set(Timestamp t);

 private:
  mutable std::mutex mutex_;
  Timestamp current_;
  MonotonicTime monotonic_{std::chrono::hours(1)};
};

namespace clock_detail {

// A waitUntil() on a condition variable. wake() takes the waiter's mutex
// before notifying: the waiter holds it from reading the clock until it is
// inside the wait, so a notification cannot fall between the two and be lost.
class ConditionWaiter final : public AppClock::Waiter {
 public:
  ConditionWaiter(std::condition_variable& cv, std::mutex& mutex) : cv_(cv), mutex_(mutex) {}
  void wake() override {
    { std::lock_guard guard(mutex_); }
    cv_.notify_all();
  }

 private:
  std::condition_variable& cv_;
  std::mutex& mutex_;
};

// The registration of a waitUntil(), taken and dropped with the caller's lock
// released: the clock's list is locked before a waiter's mutex, never after.
class UnlockedRegistration {
 public:
  UnlockedRegistration(const AppClock& clock, AppClock::Waiter& waiter,
                       std::unique_lock<std::mutex>& lock)
      : lock_(lock) {
    lock_.unlock();
    try {
      registration_.emplace(clock, waiter);
    } catch (...) {
      lock_.lock();
      throw;
    }
    lock_.lock();
  }
  ~UnlockedRegistration() {
    if (lock_.owns_lock()) lock_.unlock();
    registration_.reset();
    lock_.lock();
  }
  UnlockedRegistration(const UnlockedRegistration&) = delete;
  UnlockedRegistration& operator=(const UnlockedRegistration&) = delete;

 private:
  std::unique_lock<std::mutex>& lock_;
  std::optional<AppClock::Registration> registration_;
};

// The longest single wait on a condition variable: a century, as deadlineAfter()
// allows, keeps the condition variable's own deadline arithmetic in range.
inline constexpr std::chrono::nanoseconds kLongestWait = std::chrono::hours(24 * 365 * 100);

}  // namespace clock_detail

// Waits on `cv` until `ready()` holds or the clock's monotonic reading reaches
// `deadline`; returns ready(). The lock is released while waiting, as with
// condition_variable::wait, and also briefly when the wait begins and ends.
// One wait covers the whole time left; the clock wakes it early when it moves
// in a way the condition variable cannot see (a suspend, a manual clock, a
// wall-clock change), and the time left is then read again.
template <class Pred>
bool waitUntil(const AppClock& clock, std::condition_variable& cv,
               std::unique_lock<std::mutex>& lock, MonotonicTime deadline, Pred ready) {
  if (ready()) return true;
  if (clock.monotonic() >= deadline) return false;
  clock_detail::ConditionWaiter waiter(cv, *lock.mutex());
  {
    clock_detail::UnlockedRegistration registered(clock, waiter, lock);
    while (!ready()) {
      const auto now = clock.monotonic();
      if (now >= deadline) break;
      cv.wait_for(lock,
                  std::min<std::chrono::nanoseconds>(deadline - now, clock_detail::kLongestWait));
    }
  }
  return ready();
}

}  // namespace larkwell
