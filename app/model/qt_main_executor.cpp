#include "app/model/qt_main_executor.h"

#include <algorithm>

#include <QMetaObject>
#include <QObject>
#include <QTimer>

namespace larkwell {

QtMainExecutor::QtMainExecutor() : context_(std::make_unique<QObject>()) {}

QtMainExecutor::~QtMainExecutor() = default;

void QtMainExecutor::post(Task task) {
  // Queued to the context object: it runs on the context's thread, and not at
  // all once the context is gone.
  QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

TimerId QtMainExecutor::postAfter(std::chrono::milliseconds delay, Task task) {
  const auto due = std::chrono::steady_clock::now() + delay;
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = nextTimer_++;
    timers_.emplace(id, std::move(task));
  }
  // A timer starts on its own thread: hop there first, counting the hop's time.
  post([this, id, due] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        due - std::chrono::steady_clock::now());
    QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)), context_.get(),
                       [this, id] { fire(id); });
  });
  return id;
}

void QtMainExecutor::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

void QtMainExecutor::fire(TimerId id) {
  Task task;
  {
    std::lock_guard lock(mutex_);
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;
    task = std::move(found->second);
    timers_.erase(found);
  }
  task();
}

}  // namespace larkwell
