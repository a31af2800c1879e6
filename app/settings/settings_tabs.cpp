/*
 * Turns failures into error toasts and carries a preference change from the service to the model.
 */
#include "app/settings/settings_tabs.h"

namespace larkwell {

void toastError(AppModel& model, const std::exception& error) {
  model.showToast(error.what(), true);
}

void writePreference(AppModel& model, const PreferencesUpdateParams& params) {
  AppRuntime* runtime = model.runtime();
  if (!runtime) return;
  try {
    model.setPreferences(runtime->service()->preferencesUpdate(params, Actor::user));
  } catch (const std::exception& e) {
    toastError(model, e);
    return;
  }
  // Reached only after the service accepted the change, so a refusal leaves the runtime alone.
  runtime->applyPreferences();
}

}  // namespace larkwell
