#include "core/rules/network_catalog.h"

namespace larkwell::NetworkCatalog {

namespace {

// One row of the per-network facts.
struct Facts {
  const char* displayName;
  bool serverOnly;
  bool developerApp;
  bool requiresMedia;
  Stability stability;
  BaselineMetric baselineMetric;
  int64_t characterLimit;
  RateCaps caps;
};

const Facts& facts(Network network) {
  using enum Stability;
  using M = BaselineMetric;
  static const Facts x{"X", false, true, false, experimental, M::views, 280, {10, 60, 300}};
  static const Facts instagram{"Instagram",  false,    true, true,
                               experimental, M::likes, 2200, {5, 40, 600}};
  static const Facts threads{"Threads",    false,    true, false,
                             experimental, M::likes, 500,  {10, 40, 300}};
  static const Facts tiktok{"TikTok",     false,    true, true,
                            experimental, M::views, 2200, {4, 30, 900}};
  static const Facts facebook{"Facebook",   false,    true,  false,
                              experimental, M::likes, 63206, {5, 30, 600}};
  static const Facts youtube{"YouTube",    true,     false, false,
                             experimental, M::views, 5000,  {6, 30, 600}};
  static const Facts bluesky{"Bluesky",    true,     false, false,
                             experimental, M::views, 300,   {10, 60, 300}};
  static const Facts nostr{"Nostr",      true,     false, false,
                           experimental, M::views, 10000, {10, 60, 300}};
  static const Facts discord{"Discord",    true,     false, false,
                             experimental, M::views, 2000,  {20, 60, 60}};
  static const Facts devto{"dev.to",     true,     false,  false,
                           experimental, M::views, 100000, {3, 30, 600}};
  static const Facts fixture{"Fixture network", false, false,          false, stable,
                             M::views,          500,   {1000, 1000, 0}};
  switch (network) {
    case Network::x:
      return x;
    case Network::instagram:
      return instagram;
    case Network::threads:
      return threads;
    case Network::tiktok:
      return tiktok;
    case Network::facebook:
      return facebook;
    case Network::youtube:
      return youtube;
    case Network::bluesky:
      return bluesky;
    case Network::nostr:
      return nostr;
    case Network::discord:
      return discord;
    case Network::devto:
      return devto;
    case Network::fixture:
      return fixture;
  }
  return fixture;
}

using Op = AdapterOperation;

MethodCapability declared(ConnectionMethod method, std::vector<AdapterOperation> operations) {
  return MethodCapability{method, Stability::experimental, std::move(operations), {}};
}

}  // namespace

std::string displayName(Network network) {
  return facts(network).displayName;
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
Stability stability(Network network) {
  return facts(network).stability;
}
BaselineMetric baselineMetric(Network network) {
  return facts(network).baselineMetric;
}
int64_t characterLimit(Network network) {
  return facts(network).characterLimit;
}
RateCaps defaultRateCaps(Network network) {
  return facts(network).caps;
}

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
    case Network::youtube:
    case Network::bluesky:
    case Network::nostr:
    case Network::discord:
    case Network::devto:
      return {declared(M::officialApi, {Op::readLatest, Op::publish, Op::delete_})};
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
  if (account.network != Network::tiktok) return "developer app";
  if (account.api && account.api->broker) return "TikTok connection";
  return "TikTok developer app";
}

std::string apiSettingsPlace(const Account& account) {
  return "Settings > Accounts > @" + account.handle + " > " +
         (account.network == Network::tiktok ? "TikTok connection" : "Developer app");
}

}  // namespace larkwell::NetworkCatalog
