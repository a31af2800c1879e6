#pragma once
// NetworkCatalog: the fixed facts about each network, compiled in. Names shown
// to people, whether a network is offered at all, whether it has a developer
// app, whether its posts need media, its default rate caps, its text limit,
// the metric tracked accounts are measured by, and the methods the system
// declares for it when the engine has reported no adapter. Pure functions.

#include <cstdint>
#include <string>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/enums.h"
#include "core/contract/network.h"
#include "core/contract/rate.h"
#include "core/contract/research_accounts.h"

namespace larkwell::NetworkCatalog {

std::string displayName(Network network);
// Known to the model and the engine but not offered: no accounts, no posts.
bool isServerOnly(Network network);
// An account on the network can publish through the user's own developer app.
bool hasDeveloperApp(Network network);
// Every post to the network needs at least one photo or video.
bool requiresMedia(Network network);
Stability stability(Network network);
BaselineMetric baselineMetric(Network network);
// The most characters a post's text may have on the network.
int64_t characterLimit(Network network);
// The caps a new account starts with.
RateCaps defaultRateCaps(Network network);
// The methods the system declares for the network, in order; a new list per
// call. Only the test network's are implemented.
std::vector<MethodCapability> declaredCapabilities(Network network);
// "In-page", "Web UI" or "Official API".
std::string methodLabel(ConnectionMethod method);
// How messages name the account's official-interface connection.
std::string apiConnectionName(const Account& account);
// Where in the settings the account's connection is managed.
std::string apiSettingsPlace(const Account& account);

}  // namespace larkwell::NetworkCatalog
