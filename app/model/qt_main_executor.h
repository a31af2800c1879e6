#pragma once
// The application's main thread as the framework's MainExecutor: tasks and
// timers run on the Qt event loop of the thread that made the executor (the
// QCoreApplication's). post, postAfter and cancel may be called from any
// thread. Destroy it on its own thread; tasks and timers not run by then are
// dropped.

#include <map>
#include <memory>
#include <mutex>

#include "core/foundation/executors.h"

class QObject;

namespace larkwell {

class QtMainExecutor final : public MainExecutor {
 public:
  QtMainExecutor();
  ~QtMainExecutor() override;
  QtMainExecutor(const QtMainExecutor&) = delete;
  QtMainExecutor& operator=(const QtMainExecutor&) = delete;

  void post(Task task) override;
  TimerId postAfter(std::chrono::milliseconds delay, Task task) override;
  void cancel(TimerId id) override;

 private:
  // Runs the timer's task unless it was cancelled.
  void fire(TimerId id);

  std::unique_ptr<QObject> context_;
  std::mutex mutex_;
  std::map<TimerId, Task> timers_;
  TimerId nextTimer_ = 1;
};

}  // namespace larkwell
