// System status for agents, the marketing profile and the activity log.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/foundation/unicode.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {

SystemArea::SystemArea(ServiceShared& shared, CoreService& service, FeedbackArea& feedback)
    : ServiceArea(shared, service), feedback_(feedback) {}

SystemArea::~SystemArea() = default;

namespace {

constexpr int64_t kDefaultActivity = 100;
constexpr int64_t kMaxActivity = 500;

// The step an agent should take for one account, or none.
std::optional<std::string> accountStep(const Account& account) {
  // Decides the wording of both stopped cases. An account that posts through a developer app is
  // not repaired by the sign-in window, so its steps send the user to the network or to the
  // settings instead.
  const bool viaApp = developerAppEnabled(account);
  switch (account.status) {
    case AccountStatus::needsYou:
      return fmt::format(
          "@{} is stopped: {}. The user must resolve it {}, then resume it; do not retry.",
          account.handle, account.statusDetail.value_or("the network asked for a check"),
          viaApp ? "on the network's own site or app" : "in the browser window");
    case AccountStatus::notConnected:
      if (!viaApp)
        return fmt::format(
            "@{} on {} is not signed in. Call accounts.requestSignIn with accountId {}; the user "
            "signs in in the window that opens.",
            account.handle, NetworkCatalog::displayName(account.network), account.id);
      return fmt::format(
          "@{} on {} posts through its {}, which is not connected. Ask the user to connect it "
          "again in {}; do not open a sign-in window.",
          account.handle, NetworkCatalog::displayName(account.network),
          NetworkCatalog::apiConnectionName(account), NetworkCatalog::apiSettingsPlace(account));
    // The remaining statuses, such as connected, signingIn and checking, ask nothing of the agent.
    default:
      return std::nullopt;
  }
}

}  // namespace

// The old provider is moved out under the lock and destroyed when this function returns, after the
// lock is released. Its destructor may run foreign code, which therefore cannot block on or
// re-enter that lock.
void SystemArea::setAgentStatusProvider(std::function<std::vector<AgentIntegration>()> provider) {
  auto previous = agentStatusProvider_.withLock(
      [&](auto& ref) { return std::exchange(ref, std::move(provider)); });
}

// Builds nextSteps in a fixed order: engine or browser, accounts, profile, then approvals. The
// closing "Everything is set up" depends on the list still being empty, so a new kind of step must
// be added before that test.
SetupStatus CoreService::systemStatus() {
  return boundary([&] {
    SetupStatus status;
    // One snapshot for the accounts, the approvals and the profile: the steps
    // agree with each other, and agents poll this often enough that one read
    // transaction instead of three shows in its cost.
    BrandContext profile;
    db_.read([&](const ReadTx& tx) {
      status.accounts = Docs::fetchAll<Account>(tx, {.orderBy = "createdAt"});
      status.pendingApprovals = Docs::count<Approval>(
          tx, {.where = "decision = ?", .arguments = {std::string("pending")}});
      profile = Docs::getValue<BrandContext>(tx, KvKeys::context).value_or(emptyBrandContext());
    });
    // The engine's health and the agents are gathered after the read transaction has ended, so a
    // slow answer does not hold it open. They are therefore not part of the snapshot.
    if (const auto engine = this->engine()) {
      status.engine = engine->health();
    } else {
      status.engine.state = EngineState::stopped;
      status.engine.restarts = 0;
      status.engine.lastError = "The engine is not attached.";
    }
    if (const auto provider = system_.agentStatusProvider_.current()) status.agents = provider();

    std::vector<std::string>& steps = status.nextSteps;
    // The browser is looked at only while the engine runs, so a stopped engine gives one step and
    // not a misleading second one about a missing browser.
    if (status.engine.state != EngineState::running) {
      steps.push_back(fmt::format("The browser engine is {}. Ask the user to keep Larkwell open.",
                                  wireString(status.engine.state)));
    } else if (!status.engine.browser || status.engine.browser->empty()) {
      steps.push_back(
          "No Chromium-family browser was found. Ask the user to install Google Chrome, Brave, "
          "Edge or Chromium.");
    }
    if (status.accounts.empty()) {
      steps.push_back(
          "No accounts yet. Ask the user to add one in Larkwell > Settings > Accounts (read "
          "skill://larkwell/connect-an-account/SKILL.md).");
    } else {
      // At most one step for each account, in order of creation, because the accounts were fetched
      // by createdAt.
      for (const Account& account : status.accounts)
        if (auto step = accountStep(account)) steps.push_back(std::move(*step));
    }
    if (profile.productName.empty())
      steps.push_back(
          "The marketing profile is empty. Ask the user for the product, audience, goal and voice "
          "and save it with context.update (read skill://larkwell/marketing-from-zero/SKILL.md).");
    // Waiting approvals are themselves a step, so "Everything is set up" appears only when none
    // wait and nothing above added a step.
    if (status.pendingApprovals > 0) {
      steps.push_back(fmt::format(
          "{} post(s) wait for the user's approval in the Schedule tab (Needs approval).",
          status.pendingApprovals));
    } else if (steps.empty()) {
      steps.push_back(
          "Everything is set up. Propose posts with drafts.create; the user approves them in the "
          "app.");
    }
    status.appVersion = options_.appVersion;
    status.guideUri = "guide://index";
    return status;
  });
}

BrandContext CoreService::contextGet() {
  return boundary([&] {
    return db_.read([](const ReadTx& tx) {
      // Before the first update nothing is stored, and the empty profile is returned without being
      // written.
      return Docs::getValue<BrandContext>(tx, KvKeys::context).value_or(emptyBrandContext());
    });
  });
}

// Merges the given fields into the stored profile; absent ones keep their value. Reading, checking
// and writing share one transaction, and the checks work on a local copy, so a refusal part way
// through stores none of the fields, not even those already merged.
BrandContext CoreService::contextUpdate(const ContextUpdateParams& params, Actor actor) {
  return boundary([&] {
    return change([&](WriteTx& tx, AfterCommit& after) {
      BrandContext profile =
          Docs::getValue<BrandContext>(tx, KvKeys::context).value_or(emptyBrandContext());
      if (params.productName) profile.productName = *params.productName;
      // Three cases: absent leaves the address alone, an empty string removes it, and other text
      // replaces it. The pitch below works the same way, except that blank text such as three
      // spaces also removes it.
      if (params.productUrl) {
        if (params.productUrl->empty())
          profile.productUrl.reset();
        else
          profile.productUrl = *params.productUrl;
      }
      if (params.pitch) {
        if (Unicode::isBlank(*params.pitch))
          profile.pitch.reset();
        else
          profile.pitch = *params.pitch;
      }
      if (params.audience) profile.audience = *params.audience;
      if (params.goal) profile.goal = params.goal;
      if (params.stage) profile.stage = params.stage;
      if (params.brandVoice) profile.brandVoice = *params.brandVoice;
      if (params.networks) {
        // Drops repeats but keeps the order of first appearance: x, x, threads, x becomes x,
        // threads. A set would lose that order.
        std::vector<PublicNetwork> networks;
        for (PublicNetwork network : *params.networks)
          if (std::find(networks.begin(), networks.end(), network) == networks.end())
            networks.push_back(network);
        if (!options_.allowFixture &&
            std::find(networks.begin(), networks.end(), PublicNetwork::fixture) != networks.end())
          throw CoreError(RpcErrorCode::invalidParams,
                          "The fixture network exists only in development builds.");
        profile.networks = std::move(networks);
      }
      if (params.hoursPerWeek) {
        const double hours = *params.hoursPerWeek;
        // The finite test is needed for NaN, which compares false with both bounds and would
        // otherwise pass as in range. Both ends are allowed, so 0 and 80 are stored while 80.5 is
        // refused.
        if (!std::isfinite(hours) || hours < 0 || hours > 80)
          throw CoreError(RpcErrorCode::invalidParams, "hoursPerWeek must be between 0 and 80.");
        profile.hoursPerWeek = hours;
      }
      if (params.postingRules) profile.postingRules = *params.postingRules;
      // Moves on every accepted update, even one that gives no fields.
      profile.updatedAt = clock_.now();
      Docs::setValue(tx, profile, KvKeys::context);
      logOperation(tx, actor, "context.update", "Updated the marketing profile");
      after.emit(CoreEventKind::researchChanged, {});
      return profile;
    });
  });
}

ActivityListResult CoreService::activityList(const ActivityListParams& params) {
  return boundary([&] {
    const int64_t limit =
        std::clamp<int64_t>(params.limit.value_or(kDefaultActivity), 1, kMaxActivity);
    // A null makes the first half of the condition true for every row, so one query serves both
    // the full log and a single post. The value is bound twice because the condition has two
    // placeholders.
    const DbValue postId = params.postId ? DbValue(*params.postId) : DbValue(nullptr);
    ActivityListResult result;
    result.items = db_.read([&](const ReadTx& tx) {
      return Docs::fetchAll<Operation>(tx, {.where = "(? IS NULL OR postId = ?)",
                                            .arguments = {postId, postId},
                                            .orderBy = "at DESC",
                                            .limit = limit});
    });
    return result;
  });
}

}  // namespace larkwell
