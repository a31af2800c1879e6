#pragma once
// NetworkCatalog: the fixed facts about each network, compiled in, one row per
// network. Names shown to people, whether a network is offered at all, whether
// it has a developer app and whether that app is a Meta app, whether its posts
// need media, its default rate caps and built-in quotas, its text limits, the
// frames it imposes on media, the metric tracked accounts are measured by, and
// the methods the system declares for it when the engine has reported no
// adapter. Pure functions.
//
// Rules that differ by network read the row, or switch over every network
// without a default case, so that a new network is a compile error wherever
// it needs a decision.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/enums.h"
#include "core/contract/network.h"
#include "core/contract/rate.h"
#include "core/contract/research_accounts.h"
#include "core/rules/media_frames.h"

namespace larkwell {

// A quota evaluated even when the network has reported nothing.
struct BuiltInQuota {
  std::string name;
  double limit = 0;
  double windowHours = 24;
};

// The frames a network imposes on media, by the shape of the post; none where
// it imposes none. A story takes `fullScreen`; then a post of two items or more
// takes `carousel`; then a reel takes `fullScreen`; then a single video takes
// `video` and a single photo `photo`. An unset rule passes to the next one.
struct NetworkFrames {
  std::optional<PublishRules::FrameRule> photo = {};
  std::optional<PublishRules::FrameRule> video = {};
  std::optional<PublishRules::FrameRule> carousel = {};
  std::optional<PublishRules::FrameRule> fullScreen = {};
};

// One network's row.
struct NetworkFacts {
  std::string_view displayName;
  bool serverOnly = false;     // known to the model and the engine but not offered
  bool developerApp = false;   // accounts can publish through the user's own app
  bool metaFamily = false;     // its developer apps are Meta apps, shared across the family
  bool requiresMedia = false;  // every post needs a photo or a video
  Stability stability = Stability::experimental;
  BaselineMetric baselineMetric = BaselineMetric::views;
  // The text limit of an ordinary post, and where the network has them, of a
  // photo post, a long post and an article.
  int64_t characterLimit = 0;
  std::optional<int64_t> photoPostLimit = {};
  std::optional<int64_t> longPostLimit = {};
  std::optional<int64_t> articleLimit = {};
  RateCaps caps = {};
  std::vector<BuiltInQuota> quotas = {};  // in table order
  NetworkFrames frames = {};
};

namespace NetworkCatalog {

const NetworkFacts& facts(Network network);

std::string displayName(Network network);
// Known to the model and the engine but not offered: no accounts, no posts.
bool isServerOnly(Network network);
// An account on the network can publish through the user's own developer app.
bool hasDeveloperApp(Network network);
// Every post to the network needs at least one photo or video.
bool requiresMedia(Network network);
// Instagram, Threads and Facebook: one Meta developer app serves them all.
bool isMetaFamily(Network network);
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

}  // namespace NetworkCatalog
}  // namespace larkwell
