#pragma once
// A value and the lock that guards it. Every piece of shared mutable state of the
// framework sits in one of these. The lock is held only while a value is copied
// in or out or changed by a short synchronous function, never across a wait.
// It is not re-entrant: a withLock function must not touch the same box again.

#include <mutex>
#include <type_traits>
#include <utility>

namespace larkwell {

template <class T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T initial) : value_(std::move(initial)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // A copy of the value, taken under the lock.
  T current() const {
    std::lock_guard guard(mutex_);
    return value_;
  }

  // Runs body on the value in place under the lock and returns its result. If
  // body throws, the lock is released and the value keeps whatever body wrote.
  template <class F>
  decltype(auto) withLock(F&& body) {
    std::lock_guard guard(mutex_);
    return std::forward<F>(body)(value_);
  }

  template <class F>
  decltype(auto) withLock(F&& body) const {
    std::lock_guard guard(mutex_);
    return std::forward<F>(body)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace larkwell
