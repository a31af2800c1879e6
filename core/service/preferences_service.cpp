// The user's preferences: one stored record under "preferences", read with
// defaults and changed by partial updates.

#include "core/foundation/unicode.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"

namespace larkwell {

namespace {

constexpr size_t kHeardFromMax = 200;

AppPreferences defaultPreferences() {
  AppPreferences p;
  p.askBeforeFeedback = false;
  p.analyticsOptOut = false;
  p.internalInstall = false;
  p.automaticUpdateChecks = true;
  return p;
}

}  // namespace

AppPreferences CoreService::preferencesGet() {
  AppPreferences prefs = defaultPreferences();
  try {
    if (auto stored = db_.read([](const ReadTx& tx) {
          return Docs::getValue<AppPreferences>(tx, KvKeys::preferences);
        }))
      prefs = std::move(*stored);
  } catch (const std::exception&) {
    // A store error or a value that no longer decodes reads as the defaults.
  }
  if (internalInstallFlag()) prefs.internalInstall = true;
  return prefs;
}

AppPreferences CoreService::preferencesUpdate(const PreferencesUpdateParams& params, Actor actor) {
  return boundary([&] {
    // A stored value that does not decode fails the transaction and stays as it is.
    const AppPreferences merged = db_.write([&](WriteTx& tx) {
      AppPreferences p =
          Docs::getValue<AppPreferences>(tx, KvKeys::preferences).value_or(defaultPreferences());
      if (params.askBeforeFeedback) p.askBeforeFeedback = *params.askBeforeFeedback;
      if (params.analyticsOptOut) p.analyticsOptOut = *params.analyticsOptOut;
      if (params.internalInstall) p.internalInstall = *params.internalInstall;
      if (params.automaticUpdateChecks) p.automaticUpdateChecks = *params.automaticUpdateChecks;
      if (params.heardFrom) p.heardFrom = Unicode::graphemePrefix(*params.heardFrom, kHeardFromMax);
      Docs::setValue(tx, p, KvKeys::preferences);
      logOperation(tx, actor, "preferences.update", "Updated preferences");
      return p;
    });
    if (params.automaticUpdateChecks) {
      if (auto updater = growth_.current().appUpdater)
        updater->setAutomaticChecks(*params.automaticUpdateChecks);
    }
    events_.emit(CoreEventKind::feedbackChanged, {}, clock_.now());
    AppPreferences answer = merged;
    answer.internalInstall = merged.internalInstall || preferencesGet().internalInstall;
    return answer;
  });
}

}  // namespace larkwell
