#pragma once
// The status of one updatable part of the system, the application itself or the
// engine's network adapters, as the updaters report it. Keys are snake case.

#include <optional>
#include <string>

#include "core/foundation/json.h"

namespace larkwell {

LW_ENUM(UpdateComponent, app, adapters);

LW_ENUM(UpdateState, upToDate, checking, available, downloading, readyToInstall, installing,
        blocked, unavailable, failed);

struct UpdateComponentStatus {
  UpdateComponent component = UpdateComponent::app;
  std::string current;                   // the installed version; adapters: "built-in" when none
  std::optional<std::string> available;  // the version on offer
  UpdateState state = UpdateState::upToDate;
  std::optional<std::string> blockedBy;  // why an install cannot start now
  std::optional<std::string> detail;     // a sentence for the user
  LW_RECORD_KEYS(UpdateComponentStatus, LW_KEY(component, "component"), LW_KEY(current, "current"),
                 LW_KEY(available, "available"), LW_KEY(state, "state"),
                 LW_KEY(blockedBy, "blocked_by"), LW_KEY(detail, "detail"));
};

}  // namespace larkwell
