#pragma once
// Helpers for the model's tests: a main executor that the test thread drives
// (tasks as they arrive, timers in virtual time), and a harness that builds
// a model on a temporary data folder and home, with the stand-in engine, an
// in-memory secret store and user defaults, New York's calendar and no watch
// of the computer's wakes.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "app/model/app_model.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell::testing {

class TestMainExecutor final : public MainExecutor {
 public:
  void post(Task task) override;
  TimerId postAfter(std::chrono::milliseconds delay, Task task) override;
  void cancel(TimerId id) override;

  // Runs tasks as they are posted, on this thread, until `done()` holds or
  // kPatience has passed; returns done().
  bool runUntil(const std::function<bool()>& done);
  // Runs the tasks posted so far and those they post.
  void runPending();
  // Moves virtual time forward, running due timers in order.
  void advance(std::chrono::milliseconds by);

 private:
  std::optional<Task> takeTask(std::unique_lock<std::mutex>& lock,
                               std::chrono::steady_clock::time_point deadline);

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
  std::map<std::pair<std::chrono::milliseconds, TimerId>, Task> timers_;
  std::chrono::milliseconds now_{0};
  TimerId nextTimer_ = 1;
};

// A model's setup on its own folders. The data folder is dataDir(), the home
// folder home(); the product server address points at nothing that answers.
class ModelHarness {
 public:
  ModelHarness();

  AppModel::Setup setup() const;
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path dataDir() const { return dir_.path() / "data"; }
  std::filesystem::path home() const { return dir_.path() / "home"; }

  std::shared_ptr<TestMainExecutor> main = std::make_shared<TestMainExecutor>();
  std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
  std::shared_ptr<SecretStore> secrets;
  std::map<std::string, std::string> environment;

 private:
  TempDir dir_;
};

// Records which properties a model announced, in order.
class PropertyRecorder {
 public:
  explicit PropertyRecorder(AppModel& model);
  ~PropertyRecorder();
  const std::vector<ModelProperty>& seen() const { return seen_; }
  size_t count(ModelProperty property) const;
  void clear() { seen_.clear(); }

 private:
  AppModel& model_;
  AppModel::Subscription key_;
  std::vector<ModelProperty> seen_;
};

}  // namespace larkwell::testing
