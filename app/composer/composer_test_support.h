#pragma once
// Helpers for the composer's tests: accounts and adapters built to order, and
// the world a composer evaluates against.

#include <optional>
#include <string>
#include <vector>

#include "app/composer/composer_state.h"

namespace larkwell::testing {

// A connected account with the given identifier; `developerApp` turns its
// developer app on.
Account composerAccount(std::string id, Network network, std::string handle,
                        AccountStatus status = AccountStatus::connected, bool developerApp = false);

// How an adapter lets a network publish.
enum class Route { webUi, webUiNative, officialApi, none };
// An adapter whose one route implements publishing (and native scheduling,
// for webUiNative), with the official interface's price when given.
AdapterInfo composerAdapter(Network network, Route route,
                            std::optional<AdapterApiPrice> price = std::nullopt);

// Lists for a ComposerWorld to refer to.
struct WorldLists {
  std::vector<Account> accounts;
  std::vector<AdapterInfo> adapters;
  std::vector<MediaItem> media;
  Timestamp now;
  ComposerWorld world() const { return ComposerWorld{accounts, adapters, media, now}; }
};

}  // namespace larkwell::testing
