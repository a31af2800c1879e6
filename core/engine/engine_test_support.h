#pragma once
// Helpers for the engine tests: where the stand-in engine is, and a recorder of
// what a client reports, with generous waits (no test asserts a time).

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/engine_client.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/clock.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell::testing {

// The real clock, for tests that run real engine processes.
inline const SystemClock kClock;

inline std::filesystem::path standinPath() {
  const char* dir = std::getenv("LW_BUILD_DIR");
  return std::filesystem::path(dir ? dir : ".") / "bin" / "larkwell-engine";
}

// The stand-in's environment: the test's own plus the script.
inline std::map<std::string, std::string> standinEnvironment(const Json& script) {
  auto env = AppPaths::processEnvironment();
  env["LW_ENGINE_SCRIPT"] = JSONCoding::dump(script);
  return env;
}

class Recorder {
 public:
  EngineClient::Handlers handlers() {
    EngineClient::Handlers h;
    h.onNotification = [this](const Json& params) {
      std::lock_guard lock(mutex_);
      notifications_.push_back(params);
      changed_.notify_all();
    };
    h.onLog = [this](const std::string& line, Timestamp) {
      std::lock_guard lock(mutex_);
      logs_.push_back(line);
      changed_.notify_all();
    };
    h.onExit = [this](const EngineClient::Exit& exit) {
      std::lock_guard lock(mutex_);
      exits_.push_back(exit);
      changed_.notify_all();
    };
    return h;
  }

  // `pred` runs under the recorder's lock: it reads the members directly.
  template <class Pred>
  bool waitFor(Pred pred, std::chrono::seconds patience = kPatience) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return pred(); });
  }
  bool waitForExit() {
    return waitFor([&] { return !exits_.empty(); });
  }
  // `patience` beyond the usual for output that takes long to read (megabytes
  // of it on a busy machine).
  bool waitForLogs(size_t n, std::chrono::seconds patience = kPatience) {
    return waitFor([&] { return logs_.size() >= n; }, patience);
  }
  bool waitForNotifications(size_t n) {
    return waitFor([&] { return notifications_.size() >= n; });
  }

  std::vector<std::string> logs() const {
    std::lock_guard lock(mutex_);
    return logs_;
  }
  std::vector<Json> notifications() const {
    std::lock_guard lock(mutex_);
    return notifications_;
  }
  std::vector<EngineClient::Exit> exits() const {
    std::lock_guard lock(mutex_);
    return exits_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> logs_;
  std::vector<Json> notifications_;
  std::vector<EngineClient::Exit> exits_;
};

}  // namespace larkwell::testing
