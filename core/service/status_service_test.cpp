/*
 * Tests the setup status with its next steps, the marketing profile and the activity log. The
 * status tests change the engine, accounts, profile and approvals one after another and compare
 * the whole list of steps, so both wording and order are fixed. The profile tests cover merging,
 * clearing and refusal, and the activity test covers order, limit and the filter by post. Time
 * comes from the fixture's clock, which a test must advance itself whenever order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/contract/contract_test_support.h"
#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using testing::refusal;

// These texts are compared whole with what systemStatus returns, so a change of wording there has
// to be made here as well.
constexpr const char* kNoAccounts =
    "No accounts yet. Ask the user to add one in Larkwell > Settings > Accounts (read "
    "skill://larkwell/connect-an-account/SKILL.md).";
constexpr const char* kEmptyProfile =
    "The marketing profile is empty. Ask the user for the product, audience, goal and voice and "
    "save it with context.update (read skill://larkwell/marketing-from-zero/SKILL.md).";
constexpr const char* kAllSet =
    "Everything is set up. Propose posts with drafts.create; the user approves them in the app.";

struct StatusTest : ::testing::Test, testing::ServiceFixture {
  // Puts the fake engine in the running state, since the browser is considered in no other.
  // Passing nullopt stands for no browser found.
  void browser(std::optional<std::string> name) {
    engine->healthValue.withLock([&](EngineHealth& h) {
      h.state = EngineState::running;
      h.browser = name;
    });
  }
  // A product name alone is enough to remove the empty-profile step.
  void nameProduct() {
    ContextUpdateParams params;
    params.productName = "Larkwell";
    service->contextUpdate(params, Actor::user);
  }
};

TEST_F(StatusTest, WithoutAnEngineItSaysSo) {
  // Attaching a null pointer detaches the fixture's engine.
  service->attach(std::shared_ptr<EngineControlling>());
  const SetupStatus status = service->systemStatus();
  EXPECT_EQ(status.engine.state, EngineState::stopped);
  EXPECT_EQ(status.engine.lastError, "The engine is not attached.");
  EXPECT_EQ(status.nextSteps.at(0),
            "The browser engine is stopped. Ask the user to keep Larkwell open.");
  EXPECT_EQ(status.appVersion, "0.0.0-test");
  EXPECT_EQ(status.guideUri, "guide://index");
  EXPECT_TRUE(status.agents.empty());
}

TEST_F(StatusTest, NextStepsFollowTheState) {
  // Three steps at once, which shows the order: browser, accounts, profile.
  browser(std::nullopt);
  EXPECT_EQ(service->systemStatus().nextSteps,
            (std::vector<std::string>{
                "No Chromium-family browser was found. Ask the user to install Google Chrome, "
                "Brave, Edge or Chromium.",
                kNoAccounts, kEmptyProfile}));

  browser("Chromium");
  EXPECT_EQ(service->systemStatus().nextSteps,
            (std::vector<std::string>{kNoAccounts, kEmptyProfile}));

  nameProduct();
  // These three statuses produce no step, so with a browser and a named product only the closing
  // line is left.
  for (AccountStatus s :
       {AccountStatus::connected, AccountStatus::signingIn, AccountStatus::checking})
    addAccount(Network::x, "fine", [&](Account& a) { a.status = s; });
  EXPECT_EQ(service->systemStatus().nextSteps, std::vector<std::string>{kAllSet});

  // Each account added from here gets a later creation time, which makes the order of the
  // accounts, and so of their steps, predictable.
  clock.advance(1s);
  const Account stopped =
      addAccount(Network::x, "stopped", [](Account& a) { a.status = AccountStatus::needsYou; });
  clock.advance(1s);
  // Sets a detail, so the step quotes it; the account before has none and gets the fallback "the
  // network asked for a check".
  addAccount(Network::instagram, "paused", [](Account& a) {
    a.status = AccountStatus::needsYou;
    a.statusDetail = "Instagram asked for a code";
  });
  clock.advance(1s);
  const Account out = addAccount(Network::threads, "out",
                                 [](Account& a) { a.status = AccountStatus::notConnected; });
  clock.advance(1s);
  // Also notConnected, but with a developer app, so its step must name the settings and warn
  // against a sign-in window.
  withDeveloperApp(
      addAccount(Network::x, "appless", [](Account& a) { a.status = AccountStatus::notConnected; }),
      "client-1");
  for (int i = 0; i < 3; ++i) {
    const Post p =
        addPost(PostStatus::needsApproval, {stopped}, std::nullopt, TargetStatus::pending);
    // The decision is not set: a new approval counts as pending by default, as the count of 3
    // below confirms.
    Approval a;
    a.id = Ids::make("apr");
    a.postId = p.id;
    db.write([&](WriteTx& tx) { Docs::save(tx, a); });
  }

  const SetupStatus status = service->systemStatus();
  EXPECT_EQ(status.pendingApprovals, 3);
  // Three accounts without steps plus the four added after them, so the first stopped one sits at
  // index 3.
  EXPECT_EQ(status.accounts.size(), 7u);
  EXPECT_EQ(status.accounts[3].id, stopped.id);  // oldest first
  EXPECT_EQ(
      status.nextSteps,
      (std::vector<std::string>{
          "@stopped is stopped: the network asked for a check. The user must resolve it in the "
          "browser window, then resume it; do not retry.",
          "@paused is stopped: Instagram asked for a code. The user must resolve it in the "
          "browser window, then resume it; do not retry.",
          "@out on Threads is not signed in. Call accounts.requestSignIn with accountId " + out.id +
              "; the user signs in in the window that opens.",
          "@appless on X posts through its developer app, which is not connected. Ask the user "
          "to connect it again in Settings > Accounts > @appless > Developer app; do not open a "
          "sign-in window.",
          "3 post(s) wait for the user's approval in the Schedule tab (Needs approval).",
      }));
}

TEST_F(StatusTest, AgentsComeFromTheProvider) {
  const std::vector<AgentIntegration> agents = {{AgentKind::claudeCode, true, true, false},
                                                {AgentKind::cursor, false, false, false}};
  // Captures the local list by reference, so the provider may be called only while this test body
  // runs, as it is here.
  service->setAgentStatusProvider([&] { return agents; });
  EXPECT_EQ(service->systemStatus().agents, agents);
}

TEST_F(StatusTest, ProfileUpdatesTheGivenFields) {
  // Reading before any update gives the empty profile with a default timestamp, not the current
  // time.
  EXPECT_EQ(service->contextGet(), emptyBrandContext());
  EXPECT_EQ(service->contextGet().updatedAt, Timestamp{});

  ContextUpdateParams params;
  params.productName = "Larkwell";
  params.productUrl = "https://larkwell.app";
  params.pitch = "Post from your computer";
  // Repeats both next to each other and apart, so removing only neighbouring duplicates would not
  // pass.
  params.networks = std::vector<PublicNetwork>{PublicNetwork::x, PublicNetwork::x,
                                               PublicNetwork::threads, PublicNetwork::x};
  // The upper bound itself, which must be accepted.
  params.hoursPerWeek = 80;
  params.postingRules = std::vector<std::string>{"No emoji"};
  const BrandContext saved = service->contextUpdate(params, Actor::agent);
  EXPECT_EQ(saved, service->contextGet());
  EXPECT_EQ(saved.networks, (std::vector<PublicNetwork>{PublicNetwork::x, PublicNetwork::threads}));
  EXPECT_EQ(saved.updatedAt, clock.now());
  EXPECT_EQ(saved.hoursPerWeek, 80);
  const Operation op = operations("context.update").at(0);
  EXPECT_EQ(op.actor, Actor::agent);
  EXPECT_EQ(op.detail, "Updated the marketing profile");
  EXPECT_FALSE(op.postId);
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::researchChanged});
  // The event carries no ids, since there is a single profile.
  EXPECT_TRUE(recorder.events()[0].ids.empty());

  // Empty text clears the address, and spaces alone clear the pitch. The product name is not
  // optional in the profile, so it becomes an empty string.
  ContextUpdateParams clearing;
  clearing.productName = "";
  clearing.productUrl = "";
  clearing.pitch = "   ";
  const BrandContext cleared = service->contextUpdate(clearing, Actor::user);
  EXPECT_EQ(cleared.productName, "");
  EXPECT_FALSE(cleared.productUrl);
  EXPECT_FALSE(cleared.pitch);
  EXPECT_EQ(cleared.postingRules, std::vector<std::string>{"No emoji"});  // left alone
}

TEST_F(StatusTest, ProfileRefusalsStoreNothing) {
  // One value past each bound, then the two that are not finite; NaN would slip through plain
  // comparisons with 0 and 80.
  for (double hours : {80.5, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    ContextUpdateParams params;
    params.productName = "Changed";
    params.hoursPerWeek = hours;
    const CoreError e = refusal([&] { service->contextUpdate(params, Actor::user); });
    EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
    EXPECT_EQ(e.message(), "hoursPerWeek must be between 0 and 80.");
  }
  // Zero is a valid answer, not a missing one, and it is the single update in this test that is
  // stored.
  ContextUpdateParams zero;
  zero.hoursPerWeek = 0;
  EXPECT_EQ(service->contextUpdate(zero, Actor::user).hoursPerWeek, 0);

  // A release build refuses the fixture network, before the hours are looked at.
  CoreService release(db, paths, clock, hub, CoreService::Options{"1.0", false}, secrets);
  // The second service shares the database but has the fixture network switched off. Both fields
  // are invalid, so the message received shows which check runs first.
  ContextUpdateParams fixture;
  fixture.networks = std::vector<PublicNetwork>{PublicNetwork::fixture};
  fixture.hoursPerWeek = 200;
  const CoreError e = refusal([&] { release.contextUpdate(fixture, Actor::user); });
  EXPECT_EQ(e.message(), "The fixture network exists only in development builds.");
  EXPECT_EQ(service->contextGet().hoursPerWeek, 0);
  // Only the update to zero hours was logged; none of the five refusals left an operation.
  EXPECT_EQ(operations().size(), 1u);
}

TEST_F(StatusTest, ActivityIsNewestFirstWithinItsLimit) {
  db.write([&](WriteTx& tx) {
    // The clock moves before each record, so all 120 have different times and sorting by time is
    // unambiguous. Odd numbers belong to a post and even ones to none.
    for (int i = 0; i < 120; ++i) {
      clock.advance(1s);
      service->logOperation(
          tx, Actor::user, "test", std::to_string(i),
          {.postId = i % 2 ? std::optional<std::string>("post_odd") : std::nullopt});
    }
  });
  const auto details = [&](ActivityListParams params) {
    std::vector<std::string> out;
    for (const Operation& op : service->activityList(params).items) out.push_back(op.detail);
    return out;
  };
  // 120 records exist, so 100 is the default limit at work.
  EXPECT_EQ(details({}).size(), 100u);
  EXPECT_EQ(details({}).front(), "119");
  // A limit of 0 is raised to 1 and returns the newest record.
  EXPECT_EQ(details({0, std::nullopt}), std::vector<std::string>{"119"});
  // 1000 is lowered to 500, which still exceeds the 120 records, so all of them return.
  EXPECT_EQ(details({1000, std::nullopt}).size(), 120u);
  // The filter applies before the limit: the three newest odd records, not the odd ones among the
  // newest three.
  EXPECT_EQ(details({3, "post_odd"}), (std::vector<std::string>{"119", "117", "115"}));
}

}  // namespace
}  // namespace larkwell
