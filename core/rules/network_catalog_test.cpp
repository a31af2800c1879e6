/*
 * Pins the catalogue's values and wording by repeating them as literals, so an edit to a row has
 * to be made here as well. One test walks a table with a row per network through the one-field
 * functions, another checks the declared methods for a few networks exactly and for the rest by
 * general rules. The last two cover the texts shown to people, including how a TikTok account's
 * name changes as its api record is filled in.
 */
#include "core/rules/network_catalog.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

TEST(NetworkCatalog, FactsPerNetwork) {
  // Rows are filled by position, and the four flags in a row would still compile if swapped. Their
  // order here is server-only, developer app, needs media, Meta; NetworkFacts has the Meta flag
  // before the media one.
  struct Row {
    Network network;
    const char* name;
    bool serverOnly;
    bool developerApp;
    bool requiresMedia;
    bool meta;
    BaselineMetric metric;
    int64_t limit;
    RateCaps caps;
  };
  using M = BaselineMetric;
  const std::vector<Row> rows = {
      {Network::x, "X", false, true, false, false, M::views, 280, {10, 60, 300}},
      {Network::instagram, "Instagram", false, true, true, true, M::likes, 2200, {5, 40, 600}},
      {Network::threads, "Threads", false, true, false, true, M::likes, 500, {10, 40, 300}},
      {Network::tiktok, "TikTok", false, true, true, false, M::views, 2200, {4, 30, 900}},
      {Network::facebook, "Facebook", false, true, false, true, M::likes, 63206, {5, 30, 600}},
      {Network::youtube, "YouTube", true, false, false, false, M::views, 5000, {6, 30, 600}},
      {Network::bluesky, "Bluesky", true, false, false, false, M::views, 300, {10, 60, 300}},
      {Network::nostr, "Nostr", true, false, false, false, M::views, 10000, {10, 60, 300}},
      {Network::discord, "Discord", true, false, false, false, M::views, 2000, {20, 60, 60}},
      {Network::devto, "dev.to", true, false, false, false, M::views, 100000, {3, 30, 600}},
      {Network::fixture,
       "Fixture network",
       false,
       false,
       false,
       false,
       M::views,
       500,
       {1000, 1000, 0}},
  };
  // Stops the test when a network is added to the enum without a row here; otherwise the loop
  // would simply not visit it.
  ASSERT_EQ(rows.size(), allCases<Network>().size());
  for (const auto& r : rows) {
    // Appended to each expectation so that a failure in the loop names its network.
    const auto& wire = wireString(r.network);
    EXPECT_EQ(NetworkCatalog::displayName(r.network), r.name) << wire;
    EXPECT_EQ(NetworkCatalog::isServerOnly(r.network), r.serverOnly) << wire;
    EXPECT_EQ(NetworkCatalog::hasDeveloperApp(r.network), r.developerApp) << wire;
    EXPECT_EQ(NetworkCatalog::requiresMedia(r.network), r.requiresMedia) << wire;
    EXPECT_EQ(NetworkCatalog::isMetaFamily(r.network), r.meta) << wire;
    EXPECT_EQ(NetworkCatalog::baselineMetric(r.network), r.metric) << wire;
    EXPECT_EQ(NetworkCatalog::characterLimit(r.network), r.limit) << wire;
    EXPECT_EQ(NetworkCatalog::defaultRateCaps(r.network), r.caps) << wire;
    // Stability has no column because the fixture network is the single exception to experimental.
    EXPECT_EQ(NetworkCatalog::stability(r.network),
              r.network == Network::fixture ? Stability::stable : Stability::experimental)
        << wire;
  }
}

TEST(NetworkCatalog, DeclaredCapabilities) {
  using Op = AdapterOperation;
  using M = ConnectionMethod;
  const auto x = NetworkCatalog::declaredCapabilities(Network::x);
  // A fatal check, because indexing past the end of the vector below would be undefined behaviour.
  ASSERT_EQ(x.size(), 3u);
  EXPECT_EQ(x[1].method, M::webUi);
  // Vector equality compares order as well as content, so reordering the operations in the
  // catalogue fails here.
  EXPECT_EQ(x[1].operations, (std::vector<Op>{Op::sessionCheck, Op::readLatest, Op::readAccount,
                                              Op::publish, Op::nativeSchedule, Op::delete_}));

  const auto facebook = NetworkCatalog::declaredCapabilities(Network::facebook);
  ASSERT_EQ(facebook.size(), 2u);
  EXPECT_EQ(facebook[0].method, M::webUi);
  // The official API is second for Facebook, which declares no in-page method, and it is the only
  // official entry that also lists native scheduling among the networks offered.
  EXPECT_EQ(facebook[1].operations, (std::vector<Op>{Op::publish, Op::nativeSchedule}));

  const auto tiktok = NetworkCatalog::declaredCapabilities(Network::tiktok);
  EXPECT_EQ(tiktok[0].operations, (std::vector<Op>{Op::sessionCheck, Op::readLatest}));
  EXPECT_EQ(tiktok[1].operations, (std::vector<Op>{Op::publish, Op::nativeSchedule}));

  for (Network n : allCases<Network>()) {
    const auto caps = NetworkCatalog::declaredCapabilities(n);
    // Ties the serverOnly flag to the shared list in declaredCapabilities, two places that are
    // edited separately.
    if (NetworkCatalog::isServerOnly(n)) {
      ASSERT_EQ(caps.size(), 1u) << wireString(n);
      EXPECT_EQ(caps[0].method, M::officialApi);
      EXPECT_EQ(caps[0].operations, (std::vector<Op>{Op::readLatest, Op::publish, Op::delete_}));
    }
    // Outside the fixture network nothing may be marked implemented, since Planner would then plan
    // posts through a method that no adapter reported.
    for (const auto& c : caps) {
      if (n == Network::fixture) {
        EXPECT_EQ(c.stability, Stability::stable);
        EXPECT_EQ(c.implemented, allCases<Op>());
        EXPECT_EQ(c.operations, allCases<Op>());
      } else {
        EXPECT_EQ(c.stability, Stability::experimental) << wireString(n);
        EXPECT_TRUE(c.implemented.empty()) << wireString(n);
      }
    }
  }
  // Checks the order too: with in-page first, the fixture network's default plan goes through it.
  const auto fixture = NetworkCatalog::declaredCapabilities(Network::fixture);
  ASSERT_EQ(fixture.size(), 2u);
  EXPECT_EQ(fixture[0].method, M::inPage);
  EXPECT_EQ(fixture[1].method, M::webUi);
}

TEST(NetworkCatalog, MethodLabels) {
  EXPECT_EQ(NetworkCatalog::methodLabel(ConnectionMethod::inPage), "In-page");
  EXPECT_EQ(NetworkCatalog::methodLabel(ConnectionMethod::webUi), "Web UI");
  EXPECT_EQ(NetworkCatalog::methodLabel(ConnectionMethod::officialApi), "Official API");
}

TEST(NetworkCatalog, DeveloperAppNamesAndPlaces) {
  Account x;
  x.network = Network::x;
  x.handle = "maker";
  EXPECT_EQ(NetworkCatalog::apiConnectionName(x), "developer app");
  EXPECT_EQ(NetworkCatalog::apiSettingsPlace(x), "Settings > Accounts > @maker > Developer app");

  // The account passes through three states: no api record, a record without a broker, and a
  // record with one. Only the last changes the connection name.
  Account tiktok;
  tiktok.network = Network::tiktok;
  tiktok.handle = "maker.tt";
  EXPECT_EQ(NetworkCatalog::apiConnectionName(tiktok), "TikTok developer app");
  tiktok.api = AccountApi{};
  EXPECT_EQ(NetworkCatalog::apiConnectionName(tiktok), "TikTok developer app");
  // The settings place already says "TikTok connection" while the name is still "TikTok developer
  // app", because the place ignores the broker.
  EXPECT_EQ(NetworkCatalog::apiSettingsPlace(tiktok),
            "Settings > Accounts > @maker.tt > TikTok connection");
  tiktok.api->broker = "https://example.invalid/v1/tiktok";
  EXPECT_EQ(NetworkCatalog::apiConnectionName(tiktok), "TikTok connection");
}

}  // namespace
}  // namespace larkwell
