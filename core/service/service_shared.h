#pragma once
// ServiceShared: what every area of the core service shares, and the base of
// CoreService. It holds the store, the paths, the clock, the event hub and the
// options, the collaborators attached at start-up (engine, secret store,
// analytics, updaters, settings), the one pattern of a change (change()), the
// service boundary (boundary()), the audit record helpers and the service's
// background work. Each area receives it explicitly at construction; nothing
// here knows about posts, accounts or any other area.
//
// The class has no thread of its own and is called from many at once. Its
// mutable state sits in Locked boxes, each held only to copy a value in or out.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/contract/analytics_catalog.h"
#include "core/contract/analytics_sending.h"
#include "core/contract/api_server.h"
#include "core/contract/audit.h"
#include "core/contract/core_error.h"
#include "core/contract/enums.h"
#include "core/contract/events.h"
#include "core/contract/feedback.h"
#include "core/contract/updaters.h"
#include "core/engine/engine_controlling.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/cancellable_sleep.h"
#include "core/foundation/clock.h"
#include "core/foundation/event_hub.h"
#include "core/foundation/executors.h"
#include "core/foundation/locked.h"
#include "core/foundation/secret_store.h"
#include "core/store/app_database.h"

namespace larkwell {

// The properties of an analytics event (text, number or flag each).
using AnalyticsProperties = std::map<std::string, AnalyticsValue>;

// The collaborators attached at start-up that are not fixed at construction.
struct GrowthParts {
  std::shared_ptr<AppUpdating> appUpdater;
  std::shared_ptr<AdapterUpdating> adapterUpdater;
  std::shared_ptr<AnalyticsSending> analytics;
  // Answers true while publishing work is under way; any thread may call it.
  std::function<bool()> operationsRunning;
  // Asks the application to open its Send Feedback window with a waiting report.
  std::function<void(const FeedbackDraft&)> onFeedbackWindowRequest;
};

// The optional fields of an audit record the service writes; those an
// operation does not set stay absent.
struct OperationSubject {
  std::optional<std::string> accountId = {};
  std::optional<std::string> postId = {};
  std::optional<ConnectionMethod> method = {};
  std::optional<OutcomeClass> outcome = {};
};

// What a change announces once its transaction has committed: events (in the
// order added, each stamped with the clock at emission), analytics events and
// a scheduler kick. A change that rolls back does none of them.
class AfterCommit {
 public:
  void emit(CoreEventKind kind, std::vector<std::string> ids) {
    events_.emplace_back(kind, std::move(ids));
  }
  void capture(AnalyticsEvent event, AnalyticsProperties properties) {
    analytics_.emplace_back(event, std::move(properties));
  }
  void kickScheduler() { kick_ = true; }

 private:
  friend class ServiceShared;
  std::vector<std::pair<CoreEventKind, std::vector<std::string>>> events_;
  std::vector<std::pair<AnalyticsEvent, AnalyticsProperties>> analytics_;
  bool kick_ = false;
};

class ServiceShared {
 public:
  struct Options {
    std::string appVersion;
    bool allowFixture = false;  // when false the fixture network is refused wherever named
  };

  // The keyring service under which developer-app secrets are kept by default.
  static constexpr std::string_view kSecretsService = "app.larkwell.developer-apps";

  // Reads and emits nothing. The database, clock and hub must outlive the
  // service. Without `secrets` the service keeps its secrets in the keyring
  // under kSecretsService.
  ServiceShared(AppDatabase& db, AppPaths paths, const AppClock& clock, EventHub& events,
                Options options, std::shared_ptr<SecretStore> secrets);
  // Stops the background work if the owner has not already.
  ~ServiceShared();
  ServiceShared(const ServiceShared&) = delete;
  ServiceShared& operator=(const ServiceShared&) = delete;

  // ---- Attachment ----

  // Replaces (and releases) the attached engine.
  void attach(std::shared_ptr<EngineControlling> engine);
  // Replaces the secret store.
  void attach(std::shared_ptr<SecretStore> secrets);
  // Replaces the analytics sender.
  void attach(std::shared_ptr<AnalyticsSending> analytics);

  // Replaces the application's self-updater; without one, update status uses a
  // NoAppUpdater of the application version.
  void attach(std::shared_ptr<AppUpdating> appUpdater);
  // Replaces the engine adapters' updater.
  void attach(std::shared_ptr<AdapterUpdating> adapterUpdater);
  // Installs the closure that starts one scheduler tick, replacing any earlier one.
  void setSchedulerKick(std::function<void()> kick);
  // Installs the probe that answers true while publishing work is under way.
  void setOperationsRunning(std::function<bool()> probe);
  // Installs the application's request to open its Send Feedback window with a
  // report that waits for the user.
  void setFeedbackWindowRequest(std::function<void(const FeedbackDraft&)> request);

  // The start-up settings the runtime hands in, read at the moment of each call.
  // `baseURL` is the HTTP client's base address; a server without one (a test
  // double) gives no media host.
  void setProductServer(std::shared_ptr<ApiServer> server,
                        std::optional<std::string> baseURL = std::nullopt);
  void setInstallId(std::string installId);
  void setDeviceId(std::string deviceId);
  // The user default that marks an internal installation (the application reads
  // it from its settings); none reads as false.
  void setInternalInstallFlag(std::function<bool()> flag);
  // The user's home folder for "~" in attachment paths and for scrubbing
  // reports; by default $HOME.
  void setHomeFolder(std::string home);

  // ---- What the areas share ----

  // The attached engine or none, copied out under its lock.
  std::shared_ptr<EngineControlling> engine() const { return engineRef_.current(); }
  std::shared_ptr<SecretStore> secrets() const { return secretsRef_.current(); }
  AppDatabase& db() const { return db_; }
  const AppPaths& paths() const { return paths_; }
  const AppClock& clock() const { return clock_; }
  EventHub& events() const { return events_; }
  const Options& options() const { return options_; }

  // The one text-field check: refused (invalidParams) when nothing is left after
  // trimming white space and line breaks, or when the untrimmed text has more
  // than `max` user-perceived characters. Returns the text as given.
  static std::string requireText(const std::string& text, std::string_view field, size_t max);

  // The one check of a named network: the fixture network is refused
  // (invalidParams) unless the service takes it. Absent names none.
  void requireNetworkTaken(std::optional<Network> network) const;

  // Runs body(WriteTx&, AfterCommit&) in one write transaction and returns its
  // result. After the commit, and only then: emits the events, captures the
  // analytics events through the attached sender, kicks the scheduler. Whatever
  // body throws rolls everything back and reaches the caller unchanged.
  template <class F>
  auto change(F&& body) {
    return change(std::forward<F>(body), [] {});
  }
  // As change(body), with `committed()` run right after the commit and before
  // the announcements: a caller that undoes work of its own on a failure knows
  // that from there on the change is stored.
  template <class F, class C>
  auto change(F&& body, C&& committed) {
    AfterCommit after;
    using R = decltype(body(std::declval<WriteTx&>(), after));
    if constexpr (std::is_void_v<R>) {
      db_.write([&](WriteTx& tx) { body(tx, after); });
      committed();
      announce(after);
    } else {
      R result = db_.write([&](WriteTx& tx) { return body(tx, after); });
      committed();
      announce(after);
      return result;
    }
  }

  // Runs an operation at the service boundary: CoreError passes unchanged, any
  // other failure (a database or decoding error) becomes internalError with its
  // message, so callers see CoreError only.
  template <class F>
  static auto boundary(F&& body) -> decltype(body()) {
    try {
      return body();
    } catch (const CoreError&) {
      throw;
    } catch (const std::exception& e) {
      throw CoreError(RpcErrorCode::internalError, e.what());
    }
  }

  // A new audit record: a fresh "op" identifier and the clock's time now.
  Operation makeOperation(Actor actor, std::string action, std::string detail,
                          OperationSubject subject = {}) const;
  // Makes an audit record and saves it in the transaction; returns it.
  Operation logOperation(WriteTx& tx, Actor actor, std::string action, std::string detail,
                         OperationSubject subject = {}) const;
  // Writes one audit record in its own transaction; drops a failure.
  void logQuietly(Actor actor, std::string action, std::string detail,
                  OperationSubject subject) noexcept;

  // Runs the task on the service's own worker pool, unless the service is being
  // destroyed. Tasks check stopping() between steps that take time.
  void runInBackground(std::function<void()> task);
  bool stopping() const { return stopping_.load(); }
  // Waits until no background task is queued or running, at most `timeout`;
  // true when idle. For shutdown paths and tests.
  bool waitForBackgroundWork(std::chrono::milliseconds timeout);

  // The attached engine when it reports running; else engineUnavailable "The
  // browser engine is not running.".
  std::shared_ptr<EngineControlling> runningEngine() const;
  // An error's text fit for an audit record: secrets, addresses and home paths
  // scrubbed, at most 300 characters.
  static std::string redacted(std::string_view text);

  // The start-up settings of the system operations, copied out at each call.

  // The start-up settings of the system operations, copied out at each call.
  struct SystemSettings {
    std::shared_ptr<ApiServer> server;
    std::optional<std::string> baseURL;  // the HTTP client's; none for other servers
    std::optional<std::string> installId;
    std::optional<std::string> deviceId;
    std::function<bool()> internalInstallFlag;
    std::optional<std::string> home;
  };
  SystemSettings settings() const { return systemSettings_.current(); }
  GrowthParts growth() const { return growth_.current(); }
  bool internalInstallFlag() const;
  // The configured home folder, else $HOME; none when neither is known.
  std::optional<std::string> homeFolder() const;
  // The probe's answer, or the attached engine's busy flag.
  bool operationsRunning(const GrowthParts& parts) const;
  // Starts the scheduler's next tick, when a kick is installed.
  void kickScheduler() const;
  // Sleeps `span` on the service's clock, which keeps counting through a
  // suspend; false, at once, when the service stops meanwhile or has stopped.
  bool sleepUnlessStopping(std::chrono::milliseconds span);

 protected:
  // Stops background work: tasks not started are dropped, running ones are
  // told to stop and joined, and every sleepUnlessStopping ends. The owner calls
  // it first thing in its destructor, so nothing runs after its parts are gone.
  void stopBackgroundWork();

  AppDatabase& db_;
  const AppPaths paths_;
  const AppClock& clock_;
  EventHub& events_;
  const Options options_;

  Locked<std::shared_ptr<EngineControlling>> engineRef_;
  Locked<std::shared_ptr<SecretStore>> secretsRef_;
  Locked<std::function<void()>> schedulerKick_;
  Locked<GrowthParts> growth_;
  Locked<SystemSettings> systemSettings_;

 private:
  void announce(const AfterCommit& after);

  // Background work: stopped and joined first when the service goes.
  std::atomic<bool> stopping_{false};
  std::mutex backgroundMutex_;
  std::condition_variable backgroundIdle_;
  size_t backgroundTasks_ = 0;
  std::unique_ptr<WorkerPool> background_;
  CancellableSleep stopWaits_;
};

}  // namespace larkwell
