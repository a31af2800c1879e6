#include "core/runtime/app_runtime.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/analytics/analytics_gate.h"
#include "core/analytics/telemetry_settings.h"
#include "core/contract/core_error.h"
#include "core/dispatch/core_dispatcher.h"
#include "core/foundation/cancellable_sleep.h"
#include "core/foundation/discovery_file.h"
#include "core/foundation/ids.h"
#include "core/preview/preview_host.h"
#include "core/runtime/install_identity.h"
#include "core/service/library_media.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"
#include "core/store/storage_error.h"
#include "core/updates/api_server_client.h"

namespace larkwell {

// The maintenance loop's stop signal. The loop sleeps on it and holds neither
// the runtime nor a lock while it flushes.
struct AppRuntime::Maintenance : CancellableSleep {};

std::string AppRuntime::installToken(WriteTx& tx) {
  if (auto stored = Docs::getValue<std::string>(tx, KvKeys::installToken)) return *stored;
  std::string bytes;
  try {
    bytes = Ids::randomBytes(32);
  } catch (const std::exception&) {
    throw CoreError(RpcErrorCode::internalError, "Could not create the install token.");
  }
  std::string token;
  token.reserve(64);
  for (const unsigned char byte : bytes) token += fmt::format("{:02x}", byte);
  Docs::setValue(tx, token, KvKeys::installToken);
  return token;
}

AppRuntime::AppRuntime(Options options)
    : paths_(std::move(options.paths)),
      appVersion_(std::move(options.appVersion)),
      clock_(options.clock ? std::move(options.clock) : std::make_shared<SystemClock>()) {
  GrowthSetup& growth = options.growth;
  if (!growth.server) throw std::invalid_argument("The runtime needs a product server client.");

  // The lock file lies in the data root, so the root is made first; nothing
  // else is touched before the lock is held.
  StorageErrors::prepareDataFolder(paths_);
  instanceLock_ = InstanceLock::acquire(paths_.root());
  // Every part built from here on is released in order by release().
  try {
    if (options.previewHost) previewHost_ = std::make_unique<PreviewHost>();
    db_ = std::make_unique<AppDatabase>(paths_.store());
    events_ = std::make_unique<EventHub>();
    service_ = std::make_shared<CoreService>(
        *db_, paths_, *clock_, *events_, CoreService::Options{appVersion_, options.allowFixture},
        std::move(options.secrets));
    token_ = db_->write([](WriteTx& tx) { return installToken(tx); });

    tasks_ = std::make_unique<WorkerPool>();
    analytics_ = std::make_shared<AnalyticsClient>(
        growth.analytics, kAnalyticsFlushDelay, AnalyticsClient::Transport{},
        options.analyticsSink ? options.analyticsSink : std::make_shared<DiscardingAnalyticsSink>(),
        *tasks_, *clock_);
    service_->attach(std::shared_ptr<AnalyticsSending>(analytics_));
    wireAppUpdater(growth.appUpdater);

    // The install identity names this install everywhere: analytics, the
    // engine's telemetry, feedback uploads, and the device identifier of the
    // adapter feed and the media host.
    const std::string installId = InstallIdentity::installId(*db_);
    const AppPreferences preferences = service_->preferencesGet();
    analytics_->update([&](AnalyticsConfig& c) {
      c.installId = installId;
      c.optOut = preferences.analyticsOptOut;
      c.internalInstall = preferences.internalInstall;
    });
    service_->setInstallId(installId);
    service_->setDeviceId(installId);

    EngineSupervisor::Configuration engine;
    engine.executable =
        options.engineExecutable
            ? options.engineExecutable
            : EngineSupervisor::Configuration::defaultExecutable(AppPaths::processEnvironment());
    engine.appVersion = appVersion_;
    engine.paths = paths_;
    engine.display = options.display;
    engine.fixture = options.allowFixture;
    engine.timingScale = options.timingScale;
    engine.pingInterval = std::chrono::seconds(30);
    engine.maxBackoff = std::chrono::seconds(60);

    // The callbacks hold the service weakly: events after it is gone are
    // dropped. They hold the analytics client weakly too, so that nothing
    // they leave behind keeps it (and its use of the task pool) alive.
    const std::weak_ptr<CoreService> weakService = service_;
    const std::weak_ptr<AnalyticsClient> weakAnalytics = analytics_;
    const auto clock = clock_;
    EngineSupervisor::Callbacks callbacks;
    callbacks.onEvent = [weakService](const EngineEvent& event) {
      const auto service = weakService.lock();
      if (!service) return;
      service->recordEngineEvent(event);
      if (event.kind != EngineEventKind::signInClosed || !event.accountId) return;
      // The window closed on an account: check its session, acting as the
      // engine, without holding up the engine's reader.
      service->runInBackground([weakService, accountId = *event.accountId] {
        if (const auto service = weakService.lock()) {
          try {
            service->accountsCheckSession(AccountsCheckSessionParams{accountId}, Actor::engine);
          } catch (const std::exception&) {
            // The check's own outcome is recorded on the account; nothing to add.
          }
        }
      });
    };
    callbacks.onHealthChange = [weakService, clock](const EngineHealth&) {
      if (const auto service = weakService.lock())
        service->events().emit(CoreEventKind::engineChanged, {}, clock->now());
    };
    callbacks.onUnexpectedExit = [weakAnalytics](const EngineSupervisor::UnexpectedExit& exit) {
      if (const auto analytics = weakAnalytics.lock())
        analytics->captureError("UnexpectedExit", exit.description(), exit.diagnostics(), true);
    };
    supervisor_ =
        EngineSupervisor::create(std::move(engine), std::move(callbacks), *tasks_, *clock_);
    supervisor_->updateConfiguration(
        [telemetry = engineTelemetry()](EngineSupervisor::Configuration& c) {
          c.telemetry = telemetry;
        });
    service_->attach(std::shared_ptr<EngineControlling>(supervisor_));

    AdapterUpdater::Settings updaterSettings;
    updaterSettings.appVersion = appVersion_;
    updaterSettings.deviceId = installId;
    adapterUpdater_ = std::make_shared<AdapterUpdater>(
        growth.server, paths_, updaterSettings,
        [weakService]() -> std::shared_ptr<EngineControlling> {
          const auto service = weakService.lock();
          return service ? service->engine() : nullptr;
        },
        clock_);
    service_->attach(std::shared_ptr<AdapterUpdating>(adapterUpdater_));
    // The service derives its media relay from the base address of the HTTP
    // client; any other server gives none.
    const auto* client = dynamic_cast<const ApiServerClient*>(growth.server.get());
    service_->setProductServer(
        growth.server, client ? std::optional<std::string>(client->baseURL()) : std::nullopt);

    scheduler_ = Scheduler::create(*service_, *tasks_, /*autoKick=*/true);
    service_->setOperationsRunning([scheduler = scheduler_, supervisor = supervisor_] {
      return scheduler->isRunningOperations() || supervisor->isBusy();
    });

    auto media = std::make_shared<LibraryMedia>();
    service_->attach(std::shared_ptr<MediaProbing>(media));
    service_->attach(std::shared_ptr<MediaFitting>(media));

    handler_ = std::make_unique<DispatchRequestHandler>(
        CoreDispatcher(*service_, CoreDispatcher::Exposure::agent));
    CoreSocketServer::Settings socket;
    socket.socketPath = paths_.socket();
    socket.token = token_;
    socket.appVersion = appVersion_;
    socket.peerPolicy = growth.peerPolicy;
    socket.onPeerRejected = [weakAnalytics] {
      if (const auto analytics = weakAnalytics.lock())
        analytics->capture(AnalyticsEvent::integrityFailed, {{"check", "peer"}});
    };
    // The runtime already holds the data folder's lock.
    socket.takeInstanceLock = false;
    socketServer_ = std::make_unique<CoreSocketServer>(std::move(socket), *handler_, *events_);

    writeTelemetry();
  } catch (...) {
    release();
    throw;
  }
}

AppRuntime::~AppRuntime() {
  if (started_) stop();
  release();
}

void AppRuntime::release() noexcept {
  // Nothing may call into a part after it goes: the socket and its calls
  // first, then the service's links to the other parts, then those parts,
  // then the pool their tasks run on, and the service and store last.
  socketServer_.reset();
  handler_.reset();
  if (service_) {
    service_->setOperationsRunning({});
    service_->attach(std::shared_ptr<EngineControlling>());
    service_->attach(std::shared_ptr<AdapterUpdating>());
    service_->attach(std::shared_ptr<AnalyticsSending>());
    service_->attach(std::shared_ptr<MediaProbing>());
    service_->attach(std::shared_ptr<MediaFitting>());
  }
  scheduler_.reset();
  adapterUpdater_.reset();
  supervisor_.reset();
  // Its destructor waits for its flush tasks, which run on the pool.
  analytics_.reset();
  tasks_.reset();
  service_.reset();
  events_.reset();
  db_.reset();
  previewHost_.reset();
  instanceLock_.release();
}

void AppRuntime::wireAppUpdater(const std::shared_ptr<AppUpdating>& appUpdater) {
  if (!appUpdater) return;
  service_->attach(appUpdater);
  if (auto* reporting = dynamic_cast<AppUpdateReporting*>(appUpdater.get())) {
    reporting->setUpdateReporter(
        [weakAnalytics = std::weak_ptr<AnalyticsClient>(analytics_)](const std::string& word) {
          if (const auto analytics = weakAnalytics.lock())
            analytics->capture(AnalyticsEvent::updateEvent, {{"component", "app"}, {"kind", word}});
        });
  }
}

EngineTelemetry AppRuntime::engineTelemetry() const {
  return EngineTelemetry{installId(), analytics_->isEnabled()};
}

std::string AppRuntime::installId() const {
  return InstallIdentity::installId(*db_);
}

void AppRuntime::writeTelemetry() const {
  TelemetrySettings::write(paths_, *analytics_, installId());
}

// ---- Start, stop, maintenance ----

void AppRuntime::start(std::chrono::milliseconds schedulerInterval,
                       std::chrono::milliseconds maintenanceInterval) {
  started_ = true;
  // First, so that an agent's first check through the socket finds the
  // caches' read under way rather than making it inside its write.
  service_->seedCachesAtStart();
  socketServer_->start();
  CoreAPIInfo info;
  info.socketPath = paths_.socket().string();
  info.token = token_;
  info.pid = static_cast<int32_t>(::getpid());
  info.appVersion = appVersion_;
  try {
    info.write(paths_.coreAPIInfo());
  } catch (const std::system_error& error) {
    StorageErrors::rethrow(error, paths_.coreAPIInfo(), paths_.root());
  }
  // Returns after the first launch attempt, whatever its outcome.
  supervisor_->start();
  scheduler_->start(schedulerInterval);
  startMaintenance(maintenanceInterval);
}

void AppRuntime::startMaintenance(std::chrono::milliseconds interval) {
  auto task = std::make_shared<Maintenance>();
  tasks_->post([task, service = service_, analytics = analytics_, clock = clock_, interval] {
    for (int64_t pass = 0;; ++pass) {
      if (task->isCancelled()) return;
      if (pass % kMaintenanceFlushEvery == 0) {
        // Feedback queued while offline, then analytics; neither throws.
        service->flushFeedbackOutbox();
        analytics->flush();
      }
      task->sleep(*clock, interval);
    }
  });
  auto previous = maintenance_.withLock([&](auto& box) { return std::exchange(box, task); });
  if (previous) previous->cancel();
}

void AppRuntime::stop() {
  if (!started_ || stopped_) return;
  stopped_ = true;
  if (auto task = maintenance_.withLock([](auto& box) { return std::exchange(box, nullptr); }))
    task->cancel();
  scheduler_->stop();
  socketServer_->stop();
  CoreAPIInfo::remove(paths_.coreAPIInfo());
  supervisor_->stop();
  try {
    analytics_->flush();
  } catch (const std::exception&) {
    // Delivery failures are the sink's to keep or drop.
  }
}

void AppRuntime::applyPreferences() {
  try {
    const AppPreferences preferences = service_->preferencesGet();
    analytics_->update([&](AnalyticsConfig& c) {
      c.optOut = preferences.analyticsOptOut;
      c.internalInstall = preferences.internalInstall;
    });
    // The running engine keeps its settings; its next launch gets these.
    supervisor_->updateConfiguration(
        [telemetry = engineTelemetry()](EngineSupervisor::Configuration& c) {
          c.telemetry = telemetry;
        });
    writeTelemetry();
  } catch (const std::exception&) {
    // The previous "telemetry.json" stays.
  }
}

}  // namespace larkwell
