// "update.status": where the application and the engine's network adapters
// stand, with an optional check of both update sources and an install of what
// is ready. Works only through the attached updaters; stores nothing.

#include "core/contract/engine_protocol_health.h"
#include "core/service/core_service.h"
#include "core/service/no_app_updater.h"

namespace larkwell {

namespace {

constexpr std::string_view kUpToDate = "Everything is up to date.";
constexpr std::string_view kUpdateAvailable =
    "Update available: call update_status with install=true.";
constexpr std::string_view kNothingToInstall = "Nothing to install.";
constexpr std::string_view kInstallRefused =
    "An operation is running; nothing was installed. Try again when it finishes.";
constexpr std::string_view kBlockedByOperation = "An operation is running.";
constexpr std::string_view kBuiltInAdapters = "Adapters update with the app in this build.";

// Decides in one place what counts as a waiting update, so the install, the blocked mark and the
// message agree.
bool installable(const UpdateComponentStatus& status) {
  return status.state == UpdateState::available || status.state == UpdateState::readyToInstall;
}

}  // namespace

// Runs in a fixed order: check, install, then read the statuses, so the answer describes the state
// after both.
UpdateStatus CoreService::updateStatus(const UpdateStatusParams& params) {
  const GrowthParts parts = growth_.current();
  const std::shared_ptr<AppUpdating> app =
      parts.appUpdater ? parts.appUpdater : std::make_shared<NoAppUpdater>(options_.appVersion);
  const std::shared_ptr<AdapterUpdating>& adapters = parts.adapterUpdater;

  UpdateStatus result;
  // Checking comes before installing so that one call can find an update and install it.
  if (params.check.value_or(false)) {
    app->check();
    if (adapters) adapters->check();
    if (parts.analytics)
      parts.analytics->capture(AnalyticsEvent::updateEvent,
                               {{"component", "app"}, {"kind", "check"}});
  }

  const bool install = params.install.value_or(false);
  if (install) {
    // Asked once before either install, so a running operation holds back both components. The
    // checks above have already run by then.
    if (operationsRunning(parts)) {
      result.message = std::string(kInstallRefused);
    } else {
      std::vector<std::string> answers;
      // The adapters go first: they must match the application that runs them.
      if (adapters && installable(adapters->status())) answers.push_back(adapters->install());
      if (installable(app->status())) answers.push_back(app->install());
      if (answers.empty()) {
        result.message = std::string(kNothingToInstall);
      } else {
        for (const auto& answer : answers) {
          if (!result.message.empty()) result.message += ' ';
          result.message += answer;
        }
      }
    }
  }

  // Read only now, since an install may have changed it.
  result.app = app->status();
  if (adapters) {
    result.adapters = adapters->status();
  } else {
    result.adapters.component = UpdateComponent::adapters;
    result.adapters.current = "built-in";
    // The engine's own version replaces "built-in" when an engine is attached and reports one.
    if (const auto engine = this->engine()) {
      if (auto version = engine->health().adaptersVersion) result.adapters.current = *version;
    }
    result.adapters.state = UpdateState::upToDate;
    result.adapters.detail = std::string(kBuiltInAdapters);
  }

  // Asked again because an operation may have started since the first test, and because a call
  // without install has not asked yet. Only a component with an update waiting is marked.
  if (operationsRunning(parts)) {
    for (UpdateComponentStatus* status : {&result.app, &result.adapters})
      if (installable(*status)) status->blockedBy = std::string(kBlockedByOperation);
  }
  // An install has already set its message, which must not be overwritten here.
  if (!install)
    result.message = std::string(
        installable(result.app) || installable(result.adapters) ? kUpdateAvailable : kUpToDate);

  // The later of the two times wins; a side that has never checked is ignored, and with neither
  // the value stays empty.
  result.lastCheckedAt = app->lastCheckedAt();
  if (adapters) {
    if (auto at = adapters->lastCheckedAt();
        at && (!result.lastCheckedAt || *at > *result.lastCheckedAt))
      result.lastCheckedAt = at;
  }
  result.automaticChecks = app->automaticChecks();
  return result;
}

}  // namespace larkwell
