#include "core/foundation/clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>

#include "core/foundation/unique_fd.h"

namespace larkwell {

MonotonicTime AppClock::deadlineAfter(std::chrono::nanoseconds after) const {
  constexpr auto kCentury = std::chrono::hours(24 * 365 * 100);
  return monotonic() +
         std::clamp<std::chrono::nanoseconds>(after, std::chrono::nanoseconds(0), kCentury);
}

AppClock::Registration::Registration(const AppClock& clock, Waiter& waiter)
    : clock_(clock), waiter_(waiter) {
  {
    std::lock_guard guard(clock_.waitersMutex_);
    clock_.waiters_.push_back(&waiter_);
  }
  clock_.waiterAdded();
}

AppClock::Registration::~Registration() {
  std::lock_guard guard(clock_.waitersMutex_);
  auto& list = clock_.waiters_;
  // The latest registration of this waiter: registrations nest.
  const auto it = std::find(list.rbegin(), list.rend(), &waiter_);
  if (it != list.rend()) list.erase(std::next(it).base());
}

void AppClock::wakeWaiters() const {
  // The list stays locked while waking, so no waiter can unregister (and go
  // away) in the middle of its wake().
  std::lock_guard guard(waitersMutex_);
  for (Waiter* waiter : waiters_) waiter->wake();
}

size_t AppClock::waiterCount() const {
  std::lock_guard guard(waitersMutex_);
  return waiters_.size();
}

namespace {

UniqueFd makeEventFd() {
  return UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

void signalEventFd(const UniqueFd& fd) {
  const uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(fd.get(), &one, sizeof one);
}

void drain(const UniqueFd& fd) {
  uint64_t value = 0;
  [[maybe_unused]] const auto n = ::read(fd.get(), &value, sizeof value);
}

}  // namespace

// One thread, blocked in poll() with no timeout until the wall clock is set, a
// change is simulated, or the clock goes away. The kernel reports a set clock
// by cancelling a wall-clock timer armed with TFD_TIMER_CANCEL_ON_SET: its read
// fails with ECANCELED. The timer itself is armed far in the future and never
// fires.
class SystemClock::ChangeWatcher {
 public:
  explicit ChangeWatcher(const SystemClock& clock)
      : clock_(clock),
        timer_(::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK)),
        simulated_(makeEventFd()),
        stop_(makeEventFd()) {
    if (!simulated_ || !stop_) throw std::system_error(errno, std::generic_category());
    if (timer_ && !arm()) timer_.reset();
    thread_ = std::thread([this] { run(); });
  }
  ~ChangeWatcher() {
    signalEventFd(stop_);
    thread_.join();
  }
  ChangeWatcher(const ChangeWatcher&) = delete;
  ChangeWatcher& operator=(const ChangeWatcher&) = delete;

  void simulateChange() { signalEventFd(simulated_); }

 private:
  bool arm() {
    constexpr time_t kCenturySeconds = time_t(100) * 365 * 24 * 3600;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    itimerspec when{};
    when.it_value.tv_sec = now.tv_sec + kCenturySeconds;
    return ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when,
                             nullptr) == 0;
  }

  void run() {
    for (;;) {
      pollfd fds[3] = {{stop_.get(), POLLIN, 0},
                       {simulated_.get(), POLLIN, 0},
                       {timer_.get(), POLLIN, 0}};  // a negative descriptor is skipped
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents != 0) return;
      bool changed = false;
      if (fds[1].revents != 0) {
        drain(simulated_);
        changed = true;
      }
      if (fds[2].revents != 0) {
        uint64_t expirations = 0;
        const auto n = ::read(timer_.get(), &expirations, sizeof expirations);
        if (n < 0 && errno == ECANCELED) changed = true;
        // Cancelled or (a century on) expired: either way armed again.
        if ((n >= 0 || errno == ECANCELED) && !arm()) timer_.reset();
      }
      if (changed) clock_.wakeWaiters();
    }
  }

  const SystemClock& clock_;
  UniqueFd timer_;
  UniqueFd simulated_;
  UniqueFd stop_;
  std::thread thread_;
};

SystemClock::SystemClock() = default;

SystemClock::~SystemClock() {
  watcher_.reset();
}

Timestamp SystemClock::now() const {
  return Timestamp::fromSystem(std::chrono::system_clock::now());
}

void SystemClock::waiterAdded() const {
  startWatcher();
}

void SystemClock::startWatcher() const {
  std::call_once(watcherStarted_, [this] {
    try {
      watcher_ = std::make_unique<ChangeWatcher>(*this);
    } catch (const std::exception&) {
      // Without descriptors or a thread, waits still end at their deadlines;
      // only a change of the wall clock goes unseen until then.
    }
  });
}

void SystemClock::simulateClockChange() const {
  startWatcher();
  if (watcher_) watcher_->simulateChange();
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
  {
    std::lock_guard guard(mutex_);
    current_ += by;
    if (by.count() > 0) monotonic_ += by;
  }
  wakeWaiters();
}

void ManualClock::set(Timestamp t) {
  {
    std::lock_guard guard(mutex_);
    current_ = t;
  }
  wakeWaiters();
}

}  // namespace larkwell
