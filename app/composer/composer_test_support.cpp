/*
 * Builds accounts and adapters with fixed defaults, so that a test states only what matters to it.
 */
#include "app/composer/composer_test_support.h"

namespace larkwell::testing {

Account composerAccount(std::string id, Network network, std::string handle, AccountStatus status,
                        bool developerApp) {
  Account account;
  account.id = std::move(id);
  account.network = network;
  account.handle = std::move(handle);
  // Copied from the account, since the parameter was moved from above and may no longer hold the
  // handle.
  account.displayName = account.handle;
  account.status = status;
  account.rateCaps = RateCaps{1000, 1000, 0};
  if (developerApp) {
    account.api = AccountApi{};
    account.api->enabled = true;
  }
  return account;
}

AdapterInfo composerAdapter(Network network, Route route, std::optional<AdapterApiPrice> price) {
  AdapterInfo adapter;
  adapter.network = network;
  MethodCapability capability;
  capability.method =
      route == Route::officialApi ? ConnectionMethod::officialApi : ConnectionMethod::webUi;
  capability.operations = {AdapterOperation::publish, AdapterOperation::nativeSchedule};
  // The offered operations are the same for every route; only the implemented ones vary.
  // Route::none implements neither, webUiNative both.
  if (route != Route::none) capability.implemented = {AdapterOperation::publish};
  if (route == Route::webUiNative)
    capability.implemented.push_back(AdapterOperation::nativeSchedule);
  adapter.capabilities = {capability};
  if (price) {
    adapter.api = AdapterApiInfo{};
    adapter.api->price = price;
  }
  return adapter;
}

}  // namespace larkwell::testing
