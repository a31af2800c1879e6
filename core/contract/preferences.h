#pragma once
// The user's application preferences: the stored value (key "preferences"), the
// result of "preferences.get" and "preferences.update", and their parameters.
// Snake-case keys; the JSON of AppPreferences is a storage format as well.

#include <optional>
#include <string>

#include "core/foundation/json.h"

namespace larkwell {

// No defaults here: the values used when nothing is stored belong to the service.
struct AppPreferences {
  bool askBeforeFeedback = false;  // agents' reports wait for the user's Send
  bool analyticsOptOut = false;
  bool internalInstall = false;  // either of these two keeps product analytics off
  bool automaticUpdateChecks = false;
  std::optional<std::string> heardFrom{};  // where the user heard of the product
  LW_RECORD_KEYS(AppPreferences, LW_KEY(askBeforeFeedback, "ask_before_feedback"),
                 LW_KEY(analyticsOptOut, "analytics_opt_out"),
                 LW_KEY(internalInstall, "internal_install"),
                 LW_KEY(automaticUpdateChecks, "automatic_update_checks"),
                 LW_KEY(heardFrom, "heard_from"));
};

struct PreferencesGetParams {
  LW_EMPTY_RECORD(PreferencesGetParams);
};

// A partial update: an absent field leaves the preference as it is, so a stored
// heardFrom cannot be cleared back to absent through it.
struct PreferencesUpdateParams {
  std::optional<bool> askBeforeFeedback{};
  std::optional<bool> analyticsOptOut{};
  std::optional<bool> internalInstall{};
  std::optional<bool> automaticUpdateChecks{};
  std::optional<std::string> heardFrom{};
  LW_RECORD_KEYS(PreferencesUpdateParams, LW_KEY(askBeforeFeedback, "ask_before_feedback"),
                 LW_KEY(analyticsOptOut, "analytics_opt_out"),
                 LW_KEY(internalInstall, "internal_install"),
                 LW_KEY(automaticUpdateChecks, "automatic_update_checks"),
                 LW_KEY(heardFrom, "heard_from"));
};

}  // namespace larkwell
