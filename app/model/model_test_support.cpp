/*
 * Puts main-thread work under a test's control. Posted tasks wait in a queue and timers in a map
 * sorted by virtual due time, until the test calls runUntil(), runPending() or advance(). The
 * mutex guards both, but is released before a task runs, so a task may itself post, set or cancel
 * without deadlock. The harness supplies a model's setup around this executor, and the recorder
 * collects what the model announces.
 */
#include "app/model/model_test_support.h"

#include <algorithm>

#include "app/model/build_config.h"
#include "core/engine/engine_test_support.h"
#include "core/foundation/secret_store.h"

namespace larkwell::testing {

// ---- TestMainExecutor ----

void TestMainExecutor::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
}

TimerId TestMainExecutor::postAfter(std::chrono::milliseconds delay, Task task) {
  std::lock_guard lock(mutex_);
  const TimerId id = nextTimer_++;
  // The id breaks ties: two timers due at 150 ms get the keys (150, 1) and (150, 2), so both are
  // kept and run in the order they were set.
  timers_.emplace(std::make_pair(now_ + delay, id), std::move(task));
  return id;
}

void TestMainExecutor::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  // The map is sorted by due time, so finding an id takes a full scan. An id that has already
  // fired matches nothing.
  std::erase_if(timers_, [id](const auto& entry) { return entry.first.second == id; });
}

std::optional<Task> TestMainExecutor::takeTask(std::unique_lock<std::mutex>& lock,
                                               std::chrono::steady_clock::time_point deadline) {
  // The caller must hold the lock. The wait releases it so that post() can add a task, and holds
  // it again on return.
  if (!posted_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return std::nullopt;
  Task task = std::move(tasks_.front());
  tasks_.pop_front();
  return task;
}

bool TestMainExecutor::runUntil(const std::function<bool()>& done) {
  // One deadline serves the whole call and does not restart with each task. Timers are not run
  // here; only advance() fires them.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    std::unique_lock lock(mutex_);
    std::optional<Task> task = takeTask(lock, deadline);
    lock.unlock();
    // Asked once more, because another thread may have met the condition without posting a task.
    if (!task) return done();
    (*task)();
  }
  return true;
}

void TestMainExecutor::runPending() {
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void TestMainExecutor::advance(std::chrono::milliseconds by) {
  std::chrono::milliseconds target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + by;
  }
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (timers_.empty() || timers_.begin()->first.first > target) {
        now_ = target;
        break;
      }
      // The clock stops at each due time, so a timer set by the task counts from there. With a
      // timer at 10 ms that sets another for 10 ms later, advance(30) runs them at 10, 20 and 30.
      now_ = timers_.begin()->first.first;
      task = std::move(timers_.begin()->second);
      timers_.erase(timers_.begin());
    }
    task();
    // Work posted by this timer finishes before the clock moves on to the next one.
    runPending();
  }
  runPending();
}

// ---- ModelHarness ----

ModelHarness::ModelHarness() : secrets(std::make_shared<MemorySecretStore>()) {
  std::filesystem::create_directories(home());
  environment = {
      {"LW_DATA_DIR", dataDir().string()},
      {"HOME", home().string()},
      {"LW_ENGINE_PATH", standinPath().string()},
      {"LW_TEST", "1"},
  };
}

AppModel::Setup ModelHarness::setup() const {
  AppModel::Setup setup;
  setup.environment = environment;
  // A copy, so the server address set below does not alter the build's shared map.
  setup.buildInfo = BuildConfig::builtInfo();
  // Nothing listens there: a test that reaches the server fails fast.
  setup.buildInfo["LWServerURL"] = "http://127.0.0.1:9";
  setup.main = main;
  setup.defaults = defaults;
  setup.calendar = std::make_shared<const CalendarContext>("America/New_York");
  setup.applicationExecutable = dir_.path() / "bin" / "larkwell";
  setup.secrets = secrets;
  setup.display = DisplayMode::headless;
  return setup;
}

// ---- PropertyRecorder ----

PropertyRecorder::PropertyRecorder(AppModel& model) : model_(model) {
  key_ = model_.observe([this](ModelProperty p) { seen_.push_back(p); });
}

PropertyRecorder::~PropertyRecorder() {
  // The callback writes to seen_, which is declared after key_ and so destroyed before it.
  // Dropping the subscription here ends it while seen_ still exists.
  key_.reset();
}

size_t PropertyRecorder::count(ModelProperty property) const {
  return std::count(seen_.begin(), seen_.end(), property);
}

}  // namespace larkwell::testing
