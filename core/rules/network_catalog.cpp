/*
 * Keeps one constant row per network and answers the one-field questions by reading it through
 * facts, so each of those values is set in one place. The rows are function-local statics, built
 * together on the first call and only read afterwards. Connection methods are not part of a row:
 * declaredCapabilities has its own switch and builds a new list each time, with nothing marked
 * implemented except for the fixture network. The remaining functions choose wording for people
 * from a method or an account.
 */
#include "core/rules/network_catalog.h"

#include "core/foundation/no_destructor.h"

namespace larkwell::NetworkCatalog {

namespace {

using PublishRules::FrameRule;
using PublishRules::kFullScreen;

// Media frames: a range of aspects, one target aspect, or a choice of them.
FrameRule rangeRule(double minAspect, double maxAspect, bool uniform, double maxLongEdge) {
  // Leaves target and targets at their FrameRule defaults, so the bounds alone describe the
  // allowed aspects.
  FrameRule rule;
  rule.minAspect = minAspect;
  rule.maxAspect = maxAspect;
  rule.uniform = uniform;
  rule.maxLongEdge = maxLongEdge;
  return rule;
}

FrameRule targetRule(double target, double maxLongEdge) {
  FrameRule rule;
  rule.target = target;
  rule.maxLongEdge = maxLongEdge;
  return rule;
}

// The list is taken by value and moved into the rule, so it is not copied a second time.
FrameRule targetsRule(std::vector<double> targets, bool uniform, double maxLongEdge) {
  FrameRule rule;
  rule.targets = std::move(targets);
  rule.uniform = uniform;
  rule.maxLongEdge = maxLongEdge;
  return rule;
}

}  // namespace

// Returns a reference into a static row, which stays valid between calls, so callers need not copy
// it. The first call builds all eleven rows whichever network is asked for, and C++ runs each
// initialization once even when threads race. A new network needs both a row and a case in the
// switch.
const NetworkFacts& facts(Network network) {
  using enum Stability;
  using M = BaselineMetric;
  // Designated initializers must follow the field order of NetworkFacts, and a field left out
  // keeps its default there: no stability is named here, so X is experimental. With no fullScreen
  // rule, a reel on X falls through to the video range; 1920 by 1080, about 1.78, lies between 1/3
  // and 3.
  static const NoDestructor<NetworkFacts> x(NetworkFacts{
      .displayName = "X",
      .developerApp = true,
      .baselineMetric = M::views,
      .characterLimit = 280,
      .longPostLimit = 25000,
      .articleLimit = 100000,
      .caps = {10, 60, 300},
      .quotas = {{"x_user_24h", 17, 24}, {"x_app_24h", 17, 24}},
      .frames = {.video = rangeRule(1.0 / 3.0, 3.0, false, 1920)},
  });
  // The carousel rule has the same bounds and long edge as the photo rule and differs only in
  // being uniform, so a change to one range usually concerns both.
  static const NoDestructor<NetworkFacts> instagram(NetworkFacts{
      .displayName = "Instagram",
      .developerApp = true,
      .metaFamily = true,
      .requiresMedia = true,
      .baselineMetric = M::likes,
      .characterLimit = 2200,
      .caps = {5, 40, 600},
      .quotas = {{"instagram_posts", 100, 24}},
      .frames = {.photo = rangeRule(0.8, 1.91, false, 1440),
                 .video = targetRule(kFullScreen, 1920),
                 .carousel = rangeRule(0.8, 1.91, true, 1440),
                 .fullScreen = targetRule(kFullScreen, 1920)},
  });
  static const NoDestructor<NetworkFacts> threads(NetworkFacts{
      .displayName = "Threads",
      .developerApp = true,
      .metaFamily = true,
      .baselineMetric = M::likes,
      .characterLimit = 500,
      .caps = {10, 40, 300},
      .quotas = {{"threads_posts", 250, 24}, {"threads_replies", 1000, 24}},
      .frames = {.photo = rangeRule(0.1, 10.0, false, 1440),
                 .video = rangeRule(0.1, 10.0, false, 1920)},
  });
  // Two text limits apply: characterLimit() reports 2200, while the 4000 for photo posts has to be
  // read from photoPostLimit in the row.
  static const NoDestructor<NetworkFacts> tiktok(NetworkFacts{
      .displayName = "TikTok",
      .developerApp = true,
      .requiresMedia = true,
      .baselineMetric = M::views,
      .characterLimit = 2200,
      .photoPostLimit = 4000,
      .caps = {4, 30, 900},
      .quotas = {{"tiktok_posts", 15, 24}},
      .frames = {.photo = targetsRule({kFullScreen, 1.0}, true, 1920),
                 .video = targetRule(kFullScreen, 1920)},
  });
  // Only fullScreen is set, so a single photo or an ordinary single video gets no frame rule. The
  // quota list stays empty.
  static const NoDestructor<NetworkFacts> facebook(NetworkFacts{
      .displayName = "Facebook",
      .developerApp = true,
      .metaFamily = true,
      .baselineMetric = M::likes,
      .characterLimit = 63206,
      .caps = {5, 30, 600},
      .frames = {.fullScreen = targetRule(kFullScreen, 1920)},
  });
  // This row and the next four are the server-only ones. They name no metric, so they are measured
  // by views, and they have neither quotas nor frames.
  static const NoDestructor<NetworkFacts> youtube(NetworkFacts{
      .displayName = "YouTube", .serverOnly = true, .characterLimit = 5000, .caps = {6, 30, 600}});
  static const NoDestructor<NetworkFacts> bluesky(NetworkFacts{
      .displayName = "Bluesky", .serverOnly = true, .characterLimit = 300, .caps = {10, 60, 300}});
  static const NoDestructor<NetworkFacts> nostr(NetworkFacts{
      .displayName = "Nostr", .serverOnly = true, .characterLimit = 10000, .caps = {10, 60, 300}});
  static const NoDestructor<NetworkFacts> discord(NetworkFacts{
      .displayName = "Discord", .serverOnly = true, .characterLimit = 2000, .caps = {20, 60, 60}});
  static const NoDestructor<NetworkFacts> devto(NetworkFacts{
      .displayName = "dev.to", .serverOnly = true, .characterLimit = 100000, .caps = {3, 30, 600}});
  // Stability has to be named here because the default is experimental.
  static const NoDestructor<NetworkFacts> fixture(NetworkFacts{.displayName = "Fixture network",
                                                               .stability = stable,
                                                               .characterLimit = 500,
                                                               .caps = {1000, 1000, 0}});
  switch (network) {
    case Network::x:
      return *x;
    case Network::instagram:
      return *instagram;
    case Network::threads:
      return *threads;
    case Network::tiktok:
      return *tiktok;
    case Network::facebook:
      return *facebook;
    case Network::youtube:
      return *youtube;
    case Network::bluesky:
      return *bluesky;
    case Network::nostr:
      return *nostr;
    case Network::discord:
      return *discord;
    case Network::devto:
      return *devto;
    case Network::fixture:
      return *fixture;
  }
  // Reached only when the value matches no enumerator, for example after a cast from an unknown
  // integer. The switch has no default, which lets the compiler point out a network without a
  // case.
  return *fixture;
}

namespace {

using Op = AdapterOperation;

// The last member, the implemented list, is left empty. Planner looks only at that list, so a
// method declared here is listed for people but never chosen to publish.
MethodCapability declared(ConnectionMethod method, std::vector<AdapterOperation> operations) {
  return MethodCapability{method, Stability::experimental, std::move(operations), {}};
}

}  // namespace

std::string displayName(Network network) {
  return std::string(facts(network).displayName);
}
bool isServerOnly(Network network) {
  return facts(network).serverOnly;
}
bool hasDeveloperApp(Network network) {
  return facts(network).developerApp;
}
bool requiresMedia(Network network) {
  return facts(network).requiresMedia;
}
bool isMetaFamily(Network network) {
  return facts(network).metaFamily;
}
Stability stability(Network network) {
  return facts(network).stability;
}
BaselineMetric baselineMetric(Network network) {
  return facts(network).baselineMetric;
}
// Gives the ordinary limit only: 280 for X, although its row also holds 25000 for long posts and
// 100000 for articles.
int64_t characterLimit(Network network) {
  return facts(network).characterLimit;
}
RateCaps defaultRateCaps(Network network) {
  return facts(network).caps;
}

// The order of methods matters to callers, since Planner takes the first one that fits. Each
// braced list is copied into a new vector, so a caller may change its result freely.
std::vector<MethodCapability> declaredCapabilities(Network network) {
  using M = ConnectionMethod;
  switch (network) {
    case Network::x:
      return {declared(M::inPage, {Op::readLatest, Op::readAccount}),
              declared(M::webUi, {Op::sessionCheck, Op::readLatest, Op::readAccount, Op::publish,
                                  Op::nativeSchedule, Op::delete_}),
              declared(M::officialApi, {Op::publish})};
    case Network::instagram:
      return {declared(M::inPage, {Op::readLatest, Op::readAccount, Op::publish, Op::delete_}),
              declared(M::webUi, {Op::sessionCheck, Op::publish, Op::nativeSchedule, Op::delete_}),
              declared(M::officialApi, {Op::publish})};
    case Network::threads:
      return {declared(M::inPage, {Op::readLatest, Op::readAccount}),
              declared(M::webUi, {Op::sessionCheck, Op::publish, Op::nativeSchedule, Op::delete_}),
              declared(M::officialApi, {Op::publish})};
    case Network::tiktok:
      return {declared(M::inPage, {Op::sessionCheck, Op::readLatest}),
              declared(M::webUi, {Op::publish, Op::nativeSchedule}),
              declared(M::officialApi, {Op::publish})};
    case Network::facebook:
      return {
          declared(M::webUi, {Op::sessionCheck, Op::readLatest, Op::publish, Op::nativeSchedule}),
          declared(M::officialApi, {Op::publish, Op::nativeSchedule})};
    // These five are the networks whose rows set serverOnly. The switch does not read that flag,
    // so changing it for a network means moving its case here too.
    case Network::youtube:
    case Network::bluesky:
    case Network::nostr:
    case Network::discord:
    case Network::devto:
      return {declared(M::officialApi, {Op::readLatest, Op::publish, Op::delete_})};
    // Both methods implement every operation, so planning works without an adapter, and in-page
    // comes first and is the one chosen. There is no official API entry, so a plan with the
    // developer app on finds nothing.
    case Network::fixture: {
      const std::vector<AdapterOperation> all = allCases<AdapterOperation>();
      return {MethodCapability{M::inPage, Stability::stable, all, all},
              MethodCapability{M::webUi, Stability::stable, all, all}};
    }
  }
  return {};
}

std::string methodLabel(ConnectionMethod method) {
  switch (method) {
    case ConnectionMethod::inPage:
      return "In-page";
    case ConnectionMethod::webUi:
      return "Web UI";
    case ConnectionMethod::officialApi:
      return "Official API";
  }
  return "";
}

std::string apiConnectionName(const Account& account) {
  // The api record is optional and is tested before its broker is read. A TikTok account without
  // the record, or with one that has no broker, is named as a developer app.
  if (account.network != Network::tiktok) return "developer app";
  if (account.api && account.api->broker) return "TikTok connection";
  return "TikTok developer app";
}

// Depends on the network alone, not on the broker, so a TikTok account called a "TikTok developer
// app" above is still sent to "TikTok connection". The "@" is added here: handle "maker" on X
// gives "Settings > Accounts > @maker > Developer app".
std::string apiSettingsPlace(const Account& account) {
  return "Settings > Accounts > @" + account.handle + " > " +
         (account.network == Network::tiktok ? "TikTok connection" : "Developer app");
}

}  // namespace larkwell::NetworkCatalog
