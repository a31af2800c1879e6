#pragma once
// The framework's one concurrency model:
// - WorkerPool runs background tasks. It starts another thread whenever a task
//   arrives and no thread is idle, so tasks that wait on each other (or on the
//   engine) never deadlock for want of a thread; idle extra threads retire.
// - SerialQueue runs tasks one at a time in order, with timers.
// - MainExecutor is the application's main thread (the Qt event loop); tests use
//   ManualMainExecutor, which runs nothing until told and keeps virtual time.
// Every executor stops and joins its threads when destroyed; tasks not yet
// started then are dropped, and nothing runs after its owner is gone.
// A task's closure, run or dropped, is freed with none of the executor's locks
// held: it may own the last reference to something whose destructor waits for
// another task or posts more work.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace larkwell {

using Task = std::function<void()>;
using TimerId = uint64_t;

class Executor {
 public:
  virtual ~Executor() = default;
  virtual void post(Task task) = 0;
};

class WorkerPool final : public Executor {
 public:
  // Threads beyond `keepThreads` retire after `idleTimeout` without work. With
  // `maxThreads` the pool never runs more threads than that: further tasks wait
  // in the queue, so a flood of work cannot start a flood of threads. Only tasks
  // that do not wait on each other may share a capped pool.
  explicit WorkerPool(size_t keepThreads = 2,
                      std::chrono::milliseconds idleTimeout = std::chrono::seconds(30),
                      size_t maxThreads = SIZE_MAX);
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(Task task) override;
  size_t threadCount() const;

 private:
  void run();

  const size_t keepThreads_;
  const std::chrono::milliseconds idleTimeout_;
  const size_t maxThreads_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> retired_;
  size_t idle_ = 0;
  size_t live_ = 0;
  bool stopping_ = false;
};

// Runs tasks in the order posted (timers in order of their due time) on one thread.
class SerialQueue final : public Executor {
 public:
  SerialQueue();
  ~SerialQueue() override;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(Task task) override;
  TimerId postAfter(std::chrono::milliseconds delay, Task task);
  void cancel(TimerId id);
  // True when called from this queue's own thread.
  bool isCurrent() const;

 private:
  void run();

  struct Timer {
    std::chrono::steady_clock::time_point due;
    Task task;
  };
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
  std::map<std::pair<std::chrono::steady_clock::time_point, TimerId>, Task> timers_;
  std::map<TimerId, std::chrono::steady_clock::time_point> timerDue_;
  TimerId nextTimer_ = 1;
  bool stopping_ = false;
  std::thread thread_;
};

// The application's main thread.
class MainExecutor : public Executor {
 public:
  virtual TimerId postAfter(std::chrono::milliseconds delay, Task task) = 0;
  virtual void cancel(TimerId id) = 0;
};

// A main executor for tests: tasks run only inside runUntilIdle() or advance(),
// on the calling thread, and timers follow virtual time.
class ManualMainExecutor final : public MainExecutor {
 public:
  void post(Task task) override;
  TimerId postAfter(std::chrono::milliseconds delay, Task task) override;
  void cancel(TimerId id) override;

  // Runs posted tasks (and tasks they post) until none is left; returns how many ran.
  size_t runUntilIdle();
  // Moves virtual time forward, running due timers in order of due time.
  void advance(std::chrono::milliseconds by);
  std::chrono::milliseconds now() const;
  size_t pendingTimers() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
  std::map<std::pair<std::chrono::milliseconds, TimerId>, Task> timers_;
  std::map<TimerId, std::chrono::milliseconds> timerDue_;
  TimerId nextTimer_ = 1;
  std::chrono::milliseconds now_{0};
};

}  // namespace larkwell
