// Work on an account that goes through the engine and takes time: reading an
// account's latest posts through its browser profile, the status change that a
// stopping outcome brings, confirming a developer app's per-post price, and the
// statistics drawn from posts read back.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/foundation/ids.h"
#include "core/rules/ladder_policy.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {

// Compares handles without regard to case: "App" equals "app", but "app" does not equal "app2" or
// "@app", as lengths must agree and nothing is stripped. The characters are taken as unsigned
// because std::tolower is undefined for negative values other than EOF.
bool sameHandle(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Whether a hold detail is the price notice for this account, whatever amounts
// it named when it was written.
bool isPriceHold(const std::string& detail, const Account& account) {
  // Head and tail are the fixed parts around the amounts and must stay word for word the same as
  // the notice stored in the hold. If the wordings drift apart, confirming the price no longer
  // releases the posts held by it.
  const std::string head = fmt::format("{} bills your developer account $",
                                       NetworkCatalog::displayName(account.network));
  const std::string tail = fmt::format(
      " Confirm the price in Settings > Accounts > @{} before the first post.", account.handle);
  // The strict size check comes first: it leaves room for at least one character of amounts and
  // keeps head and tail from matching the same characters of a short text.
  return detail.size() > head.size() + tail.size() && detail.starts_with(head) &&
         detail.ends_with(tail);
}

}  // namespace

// Works in a fixed order: refuse, ask the engine, record, act on the account, then return or
// throw. The refusals judge the `account` the caller passed in, not a fresh copy from the store,
// so callers should fetch it shortly before.
EngineReadAccountResult AccountsArea::readThroughAccount(const Account& account,
                                                         const std::string& targetHandle,
                                                         int64_t limit, Actor actor,
                                                         const std::string& action) {
  // Comes first, so a stopped engine is reported as engineUnavailable even when the account would
  // be refused as well.
  const std::shared_ptr<EngineControlling> engine = runningEngine();
  const bool viaApp = developerAppEnabled(account);
  if (account.status == AccountStatus::needsYou) {
    throw CoreError(
        RpcErrorCode::invalidState,
        fmt::format("@{} is stopped after a security check on {}. The user resolves it "
                    "{}, then resumes the account.",
                    account.handle, NetworkCatalog::displayName(account.network),
                    viaApp ? "on the network's own site or app" : "in the browser window"));
  }
  // Only an account with a developer app is limited to its own handle, and case does not matter:
  // @App may ask for "app". A browser-profile account may read other handles.
  if (viaApp && !sameHandle(account.handle, targetHandle)) {
    throw CoreError(RpcErrorCode::invalidState,
                    fmt::format("@{} uses a developer app; reading other accounts for research "
                                "needs an account signed in through its browser profile.",
                                account.handle));
  }

  EngineReadAccountParams request;
  request.operationId = Ids::make("opr");
  request.account = AccountRef::of(account);
  request.targetHandle = targetHandle;
  request.limit = limit;
  // The caps travel with the reads already recorded for this account. The events this call returns
  // are recorded further down and so count from the next request on.
  request.rateCaps = account.rateCaps;
  request.recentReads = service_.recentRateEvents(account.id).reads;
  const EngineReadAccountResult read = engine->readAccount(request);
  const EngineOperationResult& result = read.result;

  // Recorded whatever the outcome, because a read that failed can still have used up part of the
  // account's allowance. A missing list counts as empty.
  service_.recordRateEvents(account.id, result.rateEvents.value_or(std::vector<RateEvent>{}));
  // The attempts go in before the summary, so the log reads in the order things happened. The
  // engine is the actor of the attempts, the caller that of the summary.
  change([&](WriteTx& tx, AfterCommit&) {
    for (const Attempt& attempt : result.attempts) {
      logOperation(tx, Actor::engine, action + ".attempt", attempt.message,
                   {.accountId = account.id, .method = attempt.method, .outcome = attempt.outcome});
    }
    // Only a plain ok is logged with a post count. For publishedWithWarning the engine's message
    // is logged instead, although the posts are still returned below.
    const std::string detail =
        result.outcome == OutcomeClass::ok
            ? fmt::format("Read {} posts of @{}", read.posts.size(), targetHandle)
            : fmt::format("Read @{}: {}", targetHandle, result.message);
    logOperation(tx, actor, action, detail,
                 {.accountId = account.id, .method = result.method, .outcome = result.outcome});
  });
  // Has to run before the switch: most branches there throw, and the account's new status must be
  // stored even though the caller gets an error.
  applyAccountOutcome(account, result);

  // There is no default, so a compiler can warn when a new OutcomeClass value is not handled. The
  // outcomes that break out end in the plain engine message after the switch.
  switch (result.outcome) {
    case OutcomeClass::ok:
    case OutcomeClass::publishedWithWarning:
      return read;
    case OutcomeClass::rate: {
      // Whole minutes, rounded down but never below one: 30 seconds gives 1, 119 gives 1 and 600
      // gives 10. Without a wait from the engine the text says 15.
      int64_t minutes = 15;
      if (result.retryAfterSeconds) {
        minutes = *result.retryAfterSeconds < 60 ? 1 : *result.retryAfterSeconds / 60;
      }
      throw CoreError(RpcErrorCode::rateCapped,
                      fmt::format("{} Try again in {} minutes.", result.message, minutes));
    }
    case OutcomeClass::suspicion:
    case OutcomeClass::accountBlocked:
      throw CoreError(RpcErrorCode::invalidState, "Stopped: " + result.message);
    case OutcomeClass::auth:
      throw CoreError(RpcErrorCode::invalidState, fmt::format("The session for @{} expired: {}",
                                                              account.handle, result.message));
    case OutcomeClass::notImplemented:
      throw CoreError(RpcErrorCode::invalidState,
                      fmt::format("Reading {} is not built in this version yet. {}",
                                  NetworkCatalog::displayName(account.network), result.message));
    case OutcomeClass::shape:
    case OutcomeClass::unknownWrite:
      break;
  }
  throw CoreError(RpcErrorCode::invalidState, result.message);
}

// The credentials decide the path: with them the read goes through the developer app, without them
// through the browser profile. They are fetched before the engine is asked, so a secret store that
// cannot answer ends the call there. A missing limit becomes 10; a given one is passed on as it
// is.
AccountsLatestPostsResult CoreService::accountsLatestPosts(const AccountsLatestPostsParams& params,
                                                           Actor actor) {
  return boundary([&] {
    const Account account = accountsGet(params.accountId);
    const std::optional<ApiCredentials> credentials = apiCredentials(account);
    const int64_t limit = params.limit.value_or(10);
    if (credentials) return latestThroughApi(account, *credentials, limit, actor);
    EngineReadAccountResult read =
        readThroughAccount(account, account.handle, limit, actor, "accounts.latestPosts");
    const Timestamp readAt = clock_.now();
    // Must come before the return, which moves the posts out of `read`. The same readAt dates the
    // stored metrics and the result, so the two agree.
    recordOwnMetrics(account.id, read.posts, readAt);
    return AccountsLatestPostsResult{std::move(read.profile), std::move(read.posts), readAt};
  });
}

// The request carries no handle, since this path reads only the account's own posts. It writes one
// summary record and no attempts, and returns no profile.
AccountsLatestPostsResult AccountsArea::latestThroughApi(const Account& account,
                                                         const ApiCredentials& credentials,
                                                         int64_t limit, Actor actor) {
  const std::shared_ptr<EngineControlling> engine = runningEngine();
  EngineReadLatestParams request;
  request.operationId = Ids::make("opr");
  request.account = AccountRef::of(account);
  request.limit = limit;
  request.rateCaps = account.rateCaps;
  request.recentReads = service_.recentRateEvents(account.id).reads;
  request.apiCredentials = credentials;
  EngineReadLatestResult read = engine->readLatest(request);
  const EngineOperationResult& result = read.result;

  // Done first, so no later failure can lose the tokens. A service may void the old refresh token
  // once it hands out a new one, and without the new one the user would have to connect again.
  storeRefreshedTokens(account.id, result.refreshedTokens);
  service_.recordRateEvents(account.id, result.rateEvents.value_or(std::vector<RateEvent>{}));
  change([&](WriteTx& tx, AfterCommit&) {
    const std::string detail =
        result.outcome == OutcomeClass::ok
            ? fmt::format("Read {} posts through the developer app", read.posts.size())
            : "Read: " + result.message;
    logOperation(tx, actor, "accounts.latestPosts", detail,
                 {.accountId = account.id, .method = result.method, .outcome = result.outcome});
  });
  applyAccountOutcome(account, result);
  // Stricter than readThroughAccount: publishedWithWarning fails here too, and a rate outcome gets
  // the same invalidState code as the rest. By now the log entry and any status change are stored.
  if (result.outcome != OutcomeClass::ok)
    throw CoreError(RpcErrorCode::invalidState, result.message);
  const Timestamp readAt = clock_.now();
  service_.recordOwnMetrics(account.id, read.posts, readAt);
  return AccountsLatestPostsResult{std::nullopt, std::move(read.posts), readAt};
}

// Maps an outcome to a status: auth means notConnected, suspicion and accountBlocked mean
// needsYou, the state in which readThroughAccount refuses further reads until the account is
// resumed.
void AccountsArea::applyAccountOutcome(const Account& account,
                                       const EngineOperationResult& result) {
  // Either sign is enough: the call itself went through the official API, or the account is set up
  // for a developer app. This picks the wording, so that the user is not sent to a browser window
  // that plays no part.
  const bool viaApp =
      result.method == ConnectionMethod::officialApi || developerAppEnabled(account);
  // Left unset on purpose: the cases that go on to the write assign it, and the default returns
  // before it is used.
  AccountStatus status;
  std::string detail;
  switch (result.outcome) {
    case OutcomeClass::accountBlocked:
      status = AccountStatus::needsYou;
      detail = "Paused: " + result.message;
      break;
    case OutcomeClass::auth:
      status = AccountStatus::notConnected;
      detail = viaApp ? "Connect the developer app again" : "Sign in again";
      break;
    case OutcomeClass::suspicion:
      status = AccountStatus::needsYou;
      detail = viaApp ? "The network restricted the account or its developer app. Check it on the "
                        "network's own site or app, then resume."
                      : "The network showed a security check. Open the browser window and "
                        "resolve it, then resume.";
      break;
    default:
      return;
  }
  change([&](WriteTx& tx, AfterCommit& after) {
    // The change is applied to the stored account, fetched by id inside the transaction, so edits
    // made since the caller took its copy survive. The user sees `detail`; the audit record gets
    // the returned text with the engine's message.
    mutateAccount(tx, account.id, Actor::system, "account.stopped", [&](Account& a) {
      a.status = status;
      a.statusDetail = detail;
      a.lastCheckedAt = clock_.now();
      return (status == AccountStatus::needsYou ? "Stopped: " : "Signed out: ") + result.message;
    });
    after.emit(CoreEventKind::accountsChanged, {account.id});
  });
}

// Works in two changes: the first stores the confirmation, the second releases the held posts. In
// this order the price no longer blocks the account by the time the scheduler is kicked.
Account CoreService::accountsApiAcknowledgePrice(const AccountsApiAcknowledgePriceParams& params,
                                                 Actor actor) {
  return boundary([&] {
    const Account account = accountsGet(params.accountId);
    const auto info = apiInfo(account.network);
    // Refuses both a network without API information and one whose API has no price, before
    // anything is written.
    if (!info || !info->price) {
      throw CoreError(RpcErrorCode::invalidParams,
                      NetworkCatalog::displayName(account.network) + " does not bill per post.");
    }
    const AdapterApiPrice price = *info->price;
    Account saved = change([&](WriteTx& tx, AfterCommit& after) {
      Account a = mutateAccount(
          tx, account.id, actor, "accounts.apiAcknowledgePrice", [&](Account& stored) {
            if (stored.api) stored.api->priceAcknowledgedAt = clock_.now();
            // Three decimals for the plain post, because a price can be a fraction of a cent:
            // $0.005 would read as a whole cent with two.
            return fmt::format("Confirmed the API price: ${:.3f} a post, ${:.2f} with a link",
                               price.usdPerPost, price.usdPerPostWithLink);
          });
      after.emit(CoreEventKind::accountsChanged, {account.id});
      return a;
    });

    // Only what the price notice held goes back to the queue: a target held for
    // another reason stays with the user, and one whose last try may already
    // have posted is never sent again from here.
    change([&](WriteTx& tx, AfterCommit& after) {
      std::vector<std::string> released;
      // A post can have several targets, so one with a held target may itself be scheduled,
      // publishing or failed. The account is matched per target below.
      for (Post post :
           Docs::fetchAll<Post>(tx, {.where = "status IN ('scheduled', 'publishing', 'failed')"})) {
        bool changed = false;
        for (PostTarget& target : post.targets) {
          if (target.accountId != account.id || target.status != TargetStatus::needsYou) continue;
          // Matches the notice against the account's present network and handle, so holds of other
          // accounts and holds with another reason stay.
          if (!target.holdDetail || !isPriceHold(*target.holdDetail, saved)) continue;
          if (target.lastError && target.lastError->outcome == OutcomeClass::unknownWrite) continue;
          target.status = TargetStatus::queued;
          target.holdDetail.reset();
          changed = true;
        }
        if (!changed) continue;
        // The post's status follows from its targets and has to be derived again once one of them
        // is queued. Posts without a released target were skipped above and are not rewritten.
        post.status = LadderPolicy::derivePostStatus(post.targets);
        Docs::save(tx, post);
        released.push_back(post.id);
      }
      // With nothing released there is no posts event and no kick; the accounts event of the first
      // change has gone out regardless.
      if (!released.empty()) {
        after.emit(CoreEventKind::postsChanged, released);
        after.kickScheduler();
      }
    });
    return withMethods(std::move(saved));
  });
}

// Only turns the metric into the flag RemoteReads takes, so a value other than views is treated as
// likes.
std::optional<double> AccountsArea::baseline(const std::vector<RemotePost>& posts,
                                             BaselineMetric metric) {
  return RemoteReads::baseline(posts, metric == BaselineMetric::views);
}

// Example: five counted posts with ten days between the first and the last give 5 / 10 * 7 = 3.5.
std::optional<double> AccountsArea::postsPerWeek(const std::vector<RemotePost>& posts) {
  std::vector<int64_t> times;
  for (const RemotePost& post : posts) {
    if (RemoteReads::counts(post) && post.postedAt) times.push_back(post.postedAt->ms);
  }
  // Needed for more than the meaning of a rate: minmax below must not be given an empty range.
  if (times.size() < 2) return std::nullopt;
  // Takes the earliest and latest time wherever they stand, so the posts need not be sorted.
  const auto [first, last] = std::ranges::minmax(times);
  // Milliseconds to days, with a floor of one day. The floor prevents a division by zero when the
  // dates are equal and keeps a burst within an hour from being projected to hundreds of posts a
  // week.
  const double days = std::max(1.0, static_cast<double>(last - first) / 86'400'000.0);
  const double rate = static_cast<double>(times.size()) / days * 7.0;
  return std::round(rate * 10.0) / 10.0;
}

}  // namespace larkwell
