/*
 * Turns the application's launch, activation and quitting into events and breadcrumbs. Lifecycle
 * runs on the caller's thread and only posts work; the Client methods defined here do that work on
 * the client's queue, where they use its state. Launch events go out at once or are parked in
 * pendingLaunch, which either a timer or appBackground empties.
 */
#include "telemetry/lifecycle.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "telemetry/device_context.h"
#include "telemetry/kit_client.h"

namespace larkwell::telvar {

namespace {

Json lifecycleCrumb(const char* message) {
  return Json{{"type", "navigation"}, {"category", "app.lifecycle"}, {"message", message}};
}

}  // namespace

Lifecycle::Lifecycle(Client& client) : client_(client) {
  client_.post([version = Context::version(), build = Context::build()](Client& c) {
    c.scheduleLaunchEvents(version, build);
  });
}

void Lifecycle::didBecomeActive() {
  client_.post([](Client& c) { c.addBreadcrumb(lifecycleCrumb("active")); });
}

void Lifecycle::willResignActive() {
  client_.post([](Client& c) { c.addBreadcrumb(lifecycleCrumb("inactive")); });
}

void Lifecycle::willTerminate(std::chrono::milliseconds limit) {
  // Waiting on the queue's own thread would block the very work that sets finished.
  assert(!client_.isCurrent() && "termination waits for the kit's queue");
  struct Signal {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  // Shared: the completion may run after this wait has given up.
  auto signal = std::make_shared<Signal>();
  // The background step comes before flush so that its event is queued when the upload starts.
  client_.post([signal](Client& c) {
    c.appBackground();
    c.flush([signal] {
      std::lock_guard lock(signal->mutex);
      signal->finished = true;
      signal->done.notify_all();
    });
  });
  std::unique_lock lock(signal->mutex);
  // The predicate covers a completion that came before the wait as well as spurious wakeups.
  signal->done.wait_for(lock, limit, [&] { return signal->finished; });
}

void Client::scheduleLaunchEvents(const std::string& version, const std::string& build) {
  if (!config_.captureLifecycleEvents) return;
  const bool noSuperProperties =
      !config_.superProperties.is_object() || config_.superProperties.empty();
  // The cap of 86400 seconds keeps the conversion to whole milliseconds in range; a wait of 2.5
  // gives 2500.
  if (noSuperProperties && config_.launchEventsWait > 0) {
    pendingLaunch = [this, version, build] { appLaunched(version, build); };
    q_.postAfter(std::chrono::milliseconds(
                     static_cast<int64_t>(std::min(config_.launchEventsWait, 86400.0) * 1000.0)),
                 [this] {
                   // appBackground may have run the parked call already. exchange empties the slot
                   // before calling, so the events are sent once.
                   if (pendingLaunch) std::exchange(pendingLaunch, nullptr)();
                 });
    return;
  }
  appLaunched(version, build);
}

void Client::appLaunched(const std::string& version, const std::string& build) {
  if (!config_.captureLifecycleEvents) return;
  // No stored version means a first run. Otherwise a change in either value counts: 1.2 build 40
  // followed by 1.2 build 41 sends "Application Updated".
  if (!state.version) {
    event("Application Installed", Json{{"version", version}, {"build", build}}, std::nullopt,
          std::nullopt);
  } else if (!state.build || *state.build != build || *state.version != version) {
    event("Application Updated",
          Json{{"version", version},
               {"build", build},
               {"previous_version", *state.version},
               {"previous_build", state.build.value_or("")}},
          std::nullopt, std::nullopt);
  }
  // Overwritten only after the comparison and the previous_ values above have used the old state.
  state.version = version;
  state.build = build;
  saveState();
  event("Application Opened",
        Json{{"version", version}, {"build", build}, {"from_background", false}}, std::nullopt,
        std::nullopt);
}

void Client::appBackground() {
  addBreadcrumb(lifecycleCrumb("background"));
  // Sends launch events still waiting for their timer, so that they precede "Application
  // Backgrounded".
  if (pendingLaunch) std::exchange(pendingLaunch, nullptr)();
  if (config_.captureLifecycleEvents)
    event("Application Backgrounded", Json::object(), std::nullopt, std::nullopt);
  saveState();
}

}  // namespace larkwell::telvar
