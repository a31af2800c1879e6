#include "core/foundation/executors.h"

#include <algorithm>

namespace larkwell {

// ---- WorkerPool ----

WorkerPool::WorkerPool(size_t keepThreads, std::chrono::milliseconds idleTimeout, size_t maxThreads)
    : keepThreads_(std::max<size_t>(keepThreads, 1)),
      idleTimeout_(idleTimeout),
      maxThreads_(std::max<size_t>(maxThreads, 1)) {}

WorkerPool::~WorkerPool() {
  std::vector<std::thread> threads;
  std::deque<Task> dropped;
  {
    std::lock_guard g(mutex_);
    stopping_ = true;
    dropped.swap(tasks_);
    threads.swap(threads_);
  }
  cv_.notify_all();
  // Freed unlocked, as a finished task's closure is.
  dropped.clear();
  for (auto& t : threads) t.join();
}

void WorkerPool::post(Task task) {
  std::lock_guard g(mutex_);
  if (stopping_) return;
  tasks_.push_back(std::move(task));
  // Join threads that retired since the last post so their handles do not pile up.
  if (!retired_.empty()) {
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (std::find(retired_.begin(), retired_.end(), it->get_id()) != retired_.end()) {
        it->join();
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
    retired_.clear();
  }
  if (idle_ < tasks_.size() && live_ < maxThreads_) {
    ++live_;
    threads_.emplace_back([this] { run(); });
  } else {
    cv_.notify_one();
  }
}

size_t WorkerPool::threadCount() const {
  std::lock_guard g(mutex_);
  return live_;
}

void WorkerPool::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) break;
    if (tasks_.empty()) {
      ++idle_;
      const auto ready = [&] { return stopping_ || !tasks_.empty(); };
      // A thread the pool keeps anyway sleeps until there is work: a timeout
      // would only wake it to find nothing to do.
      const bool surplus = live_ > keepThreads_;
      bool woke = true;
      if (surplus)
        woke = cv_.wait_for(lock, idleTimeout_, ready);
      else
        cv_.wait(lock, ready);
      --idle_;
      if (!woke && live_ > keepThreads_) {
        // Retire: the thread's handle is joined by a later post or the destructor.
        retired_.push_back(std::this_thread::get_id());
        break;
      }
      continue;
    }
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    // The closure goes before the lock is taken again: it may hold the last
    // reference to something whose destructor waits for another task of this
    // pool, and that task needs the lock to finish.
    task = nullptr;
    lock.lock();
  }
  --live_;
}

// ---- SerialQueue ----

SerialQueue::SerialQueue() : thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
  std::deque<Task> dropped;
  std::map<std::pair<std::chrono::steady_clock::time_point, TimerId>, Task> droppedTimers;
  {
    std::lock_guard g(mutex_);
    stopping_ = true;
    dropped.swap(tasks_);
    droppedTimers.swap(timers_);
    timerDue_.clear();
  }
  cv_.notify_all();
  // Freed unlocked: a closure's destructor may post here or wait on someone who does.
  dropped.clear();
  droppedTimers.clear();
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();  // destroyed from its own task; the loop sees stopping_ and ends
  else
    thread_.join();
}

void SerialQueue::post(Task task) {
  {
    std::lock_guard g(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  cv_.notify_one();
}

TimerId SerialQueue::postAfter(std::chrono::milliseconds delay, Task task) {
  TimerId id;
  {
    std::lock_guard g(mutex_);
    id = nextTimer_++;
    if (stopping_) return id;
    const auto due = std::chrono::steady_clock::now() + delay;
    timers_.emplace(std::make_pair(due, id), std::move(task));
    timerDue_.emplace(id, due);
  }
  cv_.notify_one();
  return id;
}

void SerialQueue::cancel(TimerId id) {
  Task cancelled;  // freed unlocked, after the guard
  std::lock_guard g(mutex_);
  if (auto it = timerDue_.find(id); it != timerDue_.end()) {
    const auto timer = timers_.find(std::make_pair(it->second, id));
    cancelled = std::move(timer->second);
    timers_.erase(timer);
    timerDue_.erase(it);
  }
}

bool SerialQueue::isCurrent() const {
  return std::this_thread::get_id() == thread_.get_id();
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = std::chrono::steady_clock::now();
    Task task;
    if (!timers_.empty() && timers_.begin()->first.first <= now) {
      auto it = timers_.begin();
      task = std::move(it->second);
      timerDue_.erase(it->first.second);
      timers_.erase(it);
    } else if (!tasks_.empty()) {
      task = std::move(tasks_.front());
      tasks_.pop_front();
    } else if (!timers_.empty()) {
      // A copy: cancel() or the destructor may free the timer while this waits.
      const auto due = timers_.begin()->first.first;
      cv_.wait_until(lock, due);
      continue;
    } else {
      cv_.wait(lock);
      continue;
    }
    lock.unlock();
    task();
    task = nullptr;  // unlocked, as in WorkerPool::run()
    lock.lock();
  }
}

// ---- ManualMainExecutor ----

void ManualMainExecutor::post(Task task) {
  std::lock_guard g(mutex_);
  tasks_.push_back(std::move(task));
}

TimerId ManualMainExecutor::postAfter(std::chrono::milliseconds delay, Task task) {
  std::lock_guard g(mutex_);
  const TimerId id = nextTimer_++;
  const auto due = now_ + std::max(delay, std::chrono::milliseconds(0));
  timers_.emplace(std::make_pair(due, id), std::move(task));
  timerDue_.emplace(id, due);
  return id;
}

void ManualMainExecutor::cancel(TimerId id) {
  Task cancelled;  // freed unlocked, after the guard
  std::lock_guard g(mutex_);
  if (auto it = timerDue_.find(id); it != timerDue_.end()) {
    const auto timer = timers_.find(std::make_pair(it->second, id));
    cancelled = std::move(timer->second);
    timers_.erase(timer);
    timerDue_.erase(it);
  }
}

size_t ManualMainExecutor::runUntilIdle() {
  size_t ran = 0;
  for (;;) {
    Task task;
    {
      std::lock_guard g(mutex_);
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
}

void ManualMainExecutor::advance(std::chrono::milliseconds by) {
  const auto target = [&] {
    std::lock_guard g(mutex_);
    return now_ + by;
  }();
  runUntilIdle();
  for (;;) {
    Task task;
    {
      std::lock_guard g(mutex_);
      if (timers_.empty() || timers_.begin()->first.first > target) {
        now_ = target;
        break;
      }
      auto it = timers_.begin();
      now_ = it->first.first;
      task = std::move(it->second);
      timerDue_.erase(it->first.second);
      timers_.erase(it);
    }
    task();
    runUntilIdle();
  }
  runUntilIdle();
}

std::chrono::milliseconds ManualMainExecutor::now() const {
  std::lock_guard g(mutex_);
  return now_;
}

size_t ManualMainExecutor::pendingTimers() const {
  std::lock_guard g(mutex_);
  return timers_.size();
}

}  // namespace larkwell
