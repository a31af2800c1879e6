#pragma once
// EngineSupervisor: owns the framework's one publishing-engine process. It
// launches the engine through an EngineClient, greets it ("engine.hello"),
// configures it ("engine.configure"), pings it, restarts it with an exponential
// backoff when it dies or fails to start, and stops it on request. It keeps the
// engine's health and adapter list, reports every change through its callbacks,
// and implements EngineControlling on the current client.
//
// start() returns after the first launch attempt; later attempts run in the
// background executor, so the runtime never waits on a broken engine. Crashes
// count as failures like failed launches: the backoff keeps growing while the
// engine keeps dying soon after it starts, and starts again from 1 second only
// after a run that lasted `stableUptime`.
//
// Created through create() and held by shared_ptr; the ping loop and the restart
// tasks hold it weakly (the loop never holds it while it sleeps), so the owner's
// release ends it. The client's handlers run on the client's own threads, which
// nobody joins on the owner's behalf; they never hold the supervisor at all but
// pass through a gate that stop() and the destructor drain. So once stop() or
// the owner's release has returned, no handler of the supervisor is still
// running, and the owner may destroy `background` right after it. The
// callbacks run on background threads; they must not release the supervisor.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/engine_protocol_events.h"
#include "core/contract/engine_protocol_health.h"
#include "core/contract/engine_protocol_startup.h"
#include "core/contract/network_adapter.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_controlling.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/clock.h"
#include "core/foundation/executors.h"
#include "core/foundation/locked.h"

namespace larkwell {

template <class P, class R>
struct EngineMethod;

class EngineSupervisor final : public EngineControlling,
                               public std::enable_shared_from_this<EngineSupervisor> {
 public:
  struct Configuration {
    std::optional<std::filesystem::path> executable;  // absent: none was found
    std::string appVersion;
    AppPaths paths{""};
    DisplayMode display = DisplayMode::window;
    bool fixture = false;
    std::optional<double> timingScale;  // passed to the engine; scales no time limit here
    std::chrono::milliseconds pingInterval = std::chrono::seconds(30);
    std::chrono::milliseconds maxBackoff = std::chrono::seconds(60);  // cap of the restart delay
    std::optional<EngineTelemetry> telemetry;
    // A run at least this long resets the count of consecutive failures.
    std::chrono::milliseconds stableUptime = std::chrono::seconds(60);

    // LW_ENGINE_PATH when set and not empty (not checked); else "larkwell-engine"
    // beside the running executable when that file exists; else absent.
    static std::optional<std::filesystem::path> defaultExecutable(
        const std::map<std::string, std::string>& environment);
  };

  // An exit of the engine that nobody asked for.
  struct UnexpectedExit {
    int32_t status = 0;
    bool signaled = false;
    std::string stderrTail;
    std::chrono::milliseconds uptime{0};
    int64_t restarts = 0;  // restarts before this exit

    UnexpectedExit() = default;
    UnexpectedExit(const EngineClient::Exit& exit, int64_t restarts);
    // "The engine exited unexpectedly (signal 9 SIGKILL)."
    std::string description() const;
    // exit, uptime, restarts before and the end of standard error, one per line.
    std::string diagnostics() const;
    // The name of a signal the report names ("SIGKILL"); "SIG" and the number
    // for any other.
    static std::string signalName(int32_t signal);
    bool operator==(const UnexpectedExit&) const = default;
  };

  struct Callbacks {
    std::function<void(const EngineEvent&)> onEvent;
    std::function<void(const EngineHealth&)> onHealthChange;
    std::function<void(const UnexpectedExit&)> onUnexpectedExit;
  };

  // `background` runs restarts and pings; it must outlive the supervisor (its
  // owner may destroy it as soon as its own reference is released).
  // `clock` gives every deadline, sleep and log time; it must outlive the
  // supervisor's clients and `background`'s tasks.
  static std::shared_ptr<EngineSupervisor> create(Configuration configuration, Callbacks callbacks,
                                                  Executor& background, const AppClock& clock);
  ~EngineSupervisor() override;
  EngineSupervisor(const EngineSupervisor&) = delete;
  EngineSupervisor& operator=(const EngineSupervisor&) = delete;

  Configuration configuration() const { return config_.current(); }
  // Changes reach the engine at its next launch.
  void updateConfiguration(const std::function<void(Configuration&)>& change) {
    config_.withLock(change);
  }

  // Clears the stop and makes the first launch attempt; never throws. Calling it
  // while an engine is held does nothing.
  void start();
  // Stops the engine for good: shutdown request (10 s), input closed, SIGTERM after
  // 3 s and SIGKILL 3 s later if needed. A launch or restart under way ends
  // without leaving a process, and the client handlers still running (other
  // than the caller's own) are waited for. Returns once the process has ended
  // or those periods have passed. Never throws.
  void stop();

  EngineHealth health() const override;
  std::vector<AdapterInfo> adapters() const override;
  bool isBusy() const override;
  std::optional<std::string> fixtureBaseUrl() const;
  std::optional<pid_t> processIdentifier() const;
  // The client to call while the engine runs; else CoreError engineUnavailable
  // "The browser engine is not running.".
  std::shared_ptr<EngineClient> runningClient() const;

  // min(2^(attempt-1) seconds, cap); attempts below 1 count as 1.
  static std::chrono::milliseconds backoff(int64_t attempt, std::chrono::milliseconds cap);

  void openSignIn(const EngineAccountParams& params) override;
  SessionCheckResult checkSession(const EngineAccountParams& params) override;
  EngineOperationResult publish(const EnginePublishParams& params) override;
  EngineReadAccountResult readAccount(const EngineReadAccountParams& params) override;
  EngineOperationResult deletePost(const EngineDeleteParams& params) override;
  void configureFixture(const FixtureSwitches& switches) override;
  EngineAdaptersInstallResult installAdapters(const std::string& sourceDir) override;
  EngineReadLatestResult readLatest(const EngineReadLatestParams& params) override;
  EngineApiAuthorizeStartResult apiAuthorizeStart(
      const EngineApiAuthorizeStartParams& params) override;
  EngineApiAuthorizeFinishResult apiAuthorizeFinish(
      const EngineApiAuthorizeFinishParams& params) override;
  EngineApiCheckResult apiCheck(const EngineApiCheckParams& params) override;
  EngineApiLimitsResult apiLimits(const EngineApiCheckParams& params) override;
  EngineApiCreatorInfoResult apiCreatorInfo(const EngineApiCheckParams& params) override;
  TargetCheck checkPost(const EnginePostCheckParams& params) override;

  // Test seams: the restart delays chosen so far, the number of launches that
  // reached the process start, and the number of ping loops not yet ended.
  std::vector<std::chrono::milliseconds> TEST_restartDelays() const;
  int64_t TEST_launches() const;
  size_t TEST_pingLoops() const;

 private:
  struct PingLoop;
  class Gate;

  struct State {
    std::shared_ptr<EngineClient> client;
    EngineHealth health;
    std::vector<AdapterInfo> adapters;
    std::optional<std::string> fixtureBaseUrl;
    bool stopping = false;
    int64_t generation = 0;
    // The ping loop of each launch that reached running, by generation, until
    // that engine's exit or stop() ends it.
    std::map<int64_t, std::shared_ptr<PingLoop>> pings;
    int64_t busy = 0;
    int64_t lastAttempt = 0;  // attempt number of the latest launch
    std::vector<std::chrono::milliseconds> restartDelays;
    int64_t launches = 0;
  };

  EngineSupervisor(Configuration configuration, Callbacks callbacks, Executor& background,
                   const AppClock& clock);

  void launch(int64_t attempt, std::optional<int64_t> claimedGeneration);
  void failLaunch(const std::shared_ptr<EngineClient>& client, const std::string& error,
                  int64_t attempt, int64_t generation);
  void startPinging(std::shared_ptr<EngineClient> client, int64_t generation);
  void handleExit(const EngineClient::Exit& exit, int64_t generation);
  void postRestart(int64_t attempt, int64_t generation,
                   std::shared_ptr<EngineClient> release = nullptr);
  void scheduleRestart(int64_t attempt, int64_t generation);
  void setHealth(const std::function<void(EngineHealth&)>& change);
  // Sleeps for `duration` or until `cancel` holds (checked under sleepMutex_).
  void sleepUnless(std::chrono::milliseconds duration, const std::function<bool()>& cancel);
  void wakeSleepers();
  static void endPingLoops(std::map<int64_t, std::shared_ptr<PingLoop>> loops);

  // One engine operation: its row's method, time limit, busy count and error rules.
  template <class P, class R>
  R invoke(const EngineMethod<P, R>& method, const P& params);

  Locked<Configuration> config_;
  Locked<State> state_;
  const Callbacks callbacks_;
  Executor& background_;
  const AppClock& clock_;
  std::mutex sleepMutex_;
  std::condition_variable sleepWake_;
  // Client handlers and restart tasks pass through it; see the class comment.
  const std::shared_ptr<Gate> gate_;
};

}  // namespace larkwell
