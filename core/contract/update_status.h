#pragma once
// The status of the two updatable parts of the system, the application and the
// engine's network adapters, and the "update.status" method's parameters and
// result. Snake-case keys. (The adapter feed's own outcome, AdapterFeedOutcome,
// sits with the feed's records.)

#include <optional>
#include <string>

#include "core/foundation/json.h"

namespace larkwell {

LW_ENUM(UpdateComponent, app, adapters);

// up_to_date: no newer version is known; checking: a check of the feed is under
// way; available: a newer version is on offer (`available` names it);
// downloading; ready_to_install; installing; blocked: installing waits for
// something else (`detail` says what); unavailable: this build has no update
// feed; failed: the last check or install failed (`detail` says why).
LW_ENUM(UpdateState, upToDate, checking, available, downloading, readyToInstall, installing,
        blocked, unavailable, failed);  // the last check or install failed; `detail` says why

struct UpdateComponentStatus {
  UpdateComponent component = UpdateComponent::app;
  std::string current{};  // installed version; "built-in" adapters when the engine reports none
  std::optional<std::string> available{};
  UpdateState state = UpdateState::upToDate;
  std::optional<std::string> blockedBy{};  // why an install cannot start now
  std::optional<std::string> detail{};     // a sentence for the user
  LW_RECORD_KEYS(UpdateComponentStatus, LW_KEY(component, "component"), LW_KEY(current, "current"),
                 LW_KEY(available, "available"), LW_KEY(state, "state"),
                 LW_KEY(blockedBy, "blocked_by"), LW_KEY(detail, "detail"));
};

struct UpdateStatus {
  UpdateComponentStatus app{};
  UpdateComponentStatus adapters{};
  std::optional<Timestamp> lastCheckedAt{};
  bool automaticChecks = false;
  std::string message{};  // one or more sentences for the caller
  LW_RECORD_KEYS(UpdateStatus, LW_KEY(app, "app"), LW_KEY(adapters, "adapters"),
                 LW_KEY(lastCheckedAt, "last_checked_at"),
                 LW_KEY(automaticChecks, "automatic_checks"), LW_KEY(message, "message"));
};

// Absent counts as false for both.
struct UpdateStatusParams {
  std::optional<bool> check{};
  std::optional<bool> install{};
  LW_RECORD(UpdateStatusParams, check, install);
  LW_FIELD_NOTES(LW_NOTE(check, "true checks for updates now."),
                 LW_NOTE(install, "true installs an update that is ready."));
};

}  // namespace larkwell
