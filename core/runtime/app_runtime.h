#pragma once
// AppRuntime: the composition root of the framework. A process creates exactly
// one and keeps it for its life. Construction builds every long-lived part in
// one fixed order and wires the callbacks between them, but starts nothing:
// no socket listens, no engine runs and no loop turns until start().
//
// Construction order: the data folder's single-instance lock (before anything
// else, so a second instance builds nothing and touches nothing), the data
// folders, the database, the event hub, the core service, the install token,
// the analytics client, the engine supervisor, the adapter updater, the
// scheduler, the media fitter, the agent socket with its dispatcher, and
// finally the telemetry settings file "telemetry.json".
//
// start() brings the parts up in order (the core's caches read in the
// background, socket, discovery file, engine, scheduler loop, maintenance
// loop); stop() takes them down in order
// (maintenance loop, scheduler loop, socket, discovery file, engine, a last
// analytics flush). The destructor stops a runtime still running and then
// releases the parts so that nothing of them runs afterwards.
//
// The parts handed out by the accessors belong to the runtime: callers may use
// them while the runtime lives and must not keep them beyond it.
//
// Threads: construction, start(), stop() and the destructor run on the owner's
// thread (start and stop once each); applyPreferences() on any thread.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/agents/dispatch_handler.h"
#include "core/agents/instance_lock.h"
#include "core/agents/peer_check.h"
#include "core/agents/socket_server.h"
#include "core/analytics/analytics_client.h"
#include "core/analytics/analytics_config.h"
#include "core/contract/api_server.h"
#include "core/contract/engine_protocol_startup.h"
#include "core/contract/updaters.h"
#include "core/engine/engine_supervisor.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/clock.h"
#include "core/foundation/executors.h"
#include "core/foundation/locked.h"
#include "core/foundation/secret_store.h"
#include "core/scheduler/scheduler.h"
#include "core/service/core_service.h"
#include "core/store/app_database.h"
#include "core/store/transaction.h"
#include "core/updates/adapter_updater.h"

namespace larkwell {

class PreviewHost;

// What the application's build configuration hands to the runtime.
struct GrowthSetup {
  // The product server client; the adapter updater asks its feed and the
  // service sends feedback through it. Required.
  std::shared_ptr<ApiServer> server;
  // The initial analytics settings; the runtime sets the install identifier
  // and the user's choices on top.
  AnalyticsConfig analytics;
  // Which socket peers are served.
  PeerPolicy peerPolicy = PeerPolicy::sameUser();
  // The application's own updater, or none in builds without an update feed
  // (the service then reports a NoAppUpdater). When it also implements
  // AppUpdateReporting, its words become "update_event" analytics.
  std::shared_ptr<AppUpdating> appUpdater;
};

class AppRuntime {
 public:
  struct Options {
    AppPaths paths{""};  // the data folder (AppPaths::resolve for the default)
    std::string appVersion;
    // Development builds only: the fixture network is allowed and the engine
    // starts with its fixture switch.
    bool allowFixture = false;
    // The engine's executable; absent: the supervisor's default
    // (LW_ENGINE_PATH, else "larkwell-engine" beside this executable).
    std::optional<std::filesystem::path> engineExecutable;
    GrowthSetup growth;
    DisplayMode display = DisplayMode::window;
    std::optional<double> timingScale;  // passed to the engine's configuration
    // Every time, deadline and sleep of the framework; absent: the system clock.
    std::shared_ptr<const AppClock> clock;
    // Where developer-app secrets are kept; absent: the keyring.
    std::shared_ptr<SecretStore> secrets;
    // Where accepted analytics go: the application passes the telemetry
    // kit's TelvarSink; absent: a sink that sends nothing.
    std::shared_ptr<AnalyticsSink> analyticsSink;
    // A process without a user interface sets it, so that previews can be
    // drawn (offscreen); the application has its own.
    bool previewHost = false;
  };

  // The application's intervals: a scheduler tick and a maintenance pass.
  static constexpr std::chrono::seconds kSchedulerInterval{20};
  static constexpr std::chrono::seconds kMaintenanceInterval{30};
  // The analytics client's delay before a quiet spell's events are flushed.
  static constexpr std::chrono::seconds kAnalyticsFlushDelay{5};
  // Maintenance passes between two flushes of the feedback outbox and analytics.
  static constexpr int64_t kMaintenanceFlushEvery = 20;

  // Builds the runtime; throws what fails: AlreadyRunning when another
  // instance holds the data folder, std::filesystem::filesystem_error for the
  // folders or "telemetry.json", the store's error, CoreError internalError
  // "Could not create the install token.", std::invalid_argument without a
  // product server. A failed construction leaves nothing running.
  explicit AppRuntime(Options options);
  // Stops a runtime that was started and not stopped, then releases every
  // part, background work first.
  ~AppRuntime();
  AppRuntime(const AppRuntime&) = delete;
  AppRuntime& operator=(const AppRuntime&) = delete;

  // Starts the socket server and writes the discovery file (either error is
  // thrown, and what was started before keeps running until stop()), then
  // starts the engine and waits for its first launch attempt only (a failed
  // launch shows in the supervisor's health; its restart policy takes over),
  // then the scheduler's loop and the maintenance loop.
  void start(std::chrono::milliseconds schedulerInterval = kSchedulerInterval,
             std::chrono::milliseconds maintenanceInterval = kMaintenanceInterval);
  // Takes everything down; never throws, and a second call does nothing. The
  // socket and discovery file are gone and the engine has exited (or was
  // killed) when it returns.
  void stop();
  // Carries the stored privacy preferences into analytics, the engine's next
  // configuration and "telemetry.json"; never throws.
  void applyPreferences();
  // Rewrites "telemetry.json" with the gate's verdict and the install
  // identifier; throws the file system's error.
  void writeTelemetry() const;

  // The stored install token, or a new one (64 lower-case hexadecimal digits
  // from 32 secure random bytes) stored in the caller's transaction.
  static std::string installToken(WriteTx& tx);

  const AppPaths& paths() const { return paths_; }
  const std::string& appVersion() const { return appVersion_; }
  const std::string& token() const { return token_; }
  // The install identity, read from the store (stable for the store's life).
  std::string installId() const;
  AppDatabase& database() const { return *db_; }
  EventHub& events() const { return *events_; }
  const AppClock& clock() const { return *clock_; }
  const std::shared_ptr<CoreService>& service() const { return service_; }
  const std::shared_ptr<EngineSupervisor>& supervisor() const { return supervisor_; }
  const std::shared_ptr<Scheduler>& scheduler() const { return scheduler_; }
  CoreSocketServer& socketServer() const { return *socketServer_; }
  const std::shared_ptr<AnalyticsClient>& analytics() const { return analytics_; }
  const std::shared_ptr<AdapterUpdater>& adapterUpdater() const { return adapterUpdater_; }

 private:
  struct Maintenance;

  void startMaintenance(std::chrono::milliseconds interval);
  void wireAppUpdater(const std::shared_ptr<AppUpdating>& appUpdater);
  EngineTelemetry engineTelemetry() const;
  void release() noexcept;

  const AppPaths paths_;
  const std::string appVersion_;
  const std::shared_ptr<const AppClock> clock_;
  // Taken first, given up last.
  InstanceLock instanceLock_;
  std::unique_ptr<PreviewHost> previewHost_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<EventHub> events_;
  std::shared_ptr<CoreService> service_;
  std::string token_;
  // Runs analytics flushes, engine restarts and pings, scheduler ticks and the
  // maintenance loop; stopped before the service goes.
  std::unique_ptr<WorkerPool> tasks_;
  std::shared_ptr<AnalyticsClient> analytics_;
  std::shared_ptr<EngineSupervisor> supervisor_;
  std::shared_ptr<AdapterUpdater> adapterUpdater_;
  std::shared_ptr<Scheduler> scheduler_;
  std::unique_ptr<DispatchRequestHandler> handler_;
  std::unique_ptr<CoreSocketServer> socketServer_;

  Locked<std::shared_ptr<Maintenance>> maintenance_;
  bool started_ = false;
  bool stopped_ = false;
};

}  // namespace larkwell
