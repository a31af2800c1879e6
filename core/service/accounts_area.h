#pragma once
// The accounts area of the service: every change of an account, its
// developer-app credentials in the secret store, reads through the account
// (its browser profile or its developer app), the price notice that holds its
// posts, and the engine events that concern accounts.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/service_area.h"
#include "core/service/service_contract.h"

namespace larkwell {

// Every change of an account, inside the caller's write transaction: fetches
// it (notFound), lets `change` modify it and return the audit detail (a throw
// saves nothing), saves it with its Operation and returns it. Emits nothing.
using AccountChange = std::function<std::string(Account&)>;

class AccountsArea final : public ServiceArea {
 public:
  AccountsArea(ServiceShared& shared, CoreService& service);
  ~AccountsArea();

  // The credentials for an engine call through the account's developer app, or
  // none when the account does not use one; invalidState when its ids or tokens
  // are missing. A secret store that cannot answer (a locked or unreachable
  // keyring) throws SecretStoreError: that is not "no credentials", so callers
  // give the attempt up and try again later, as with an engine that is not
  // running, and neither stop the account nor hold its posts for the user.
  std::optional<ApiCredentials> apiCredentials(const Account& account);
  // Keeps tokens the engine refreshed. Only when the secret store took them is
  // the expiry updated and the refresh audited; otherwise an audit record names
  // the failure. Never throws.
  void storeRefreshedTokens(const std::string& accountId, const std::optional<ApiTokens>& tokens);
  // The text that holds an account's posts while its developer app bills per post
  // and the user has not confirmed the price; none otherwise. Never throws.
  std::optional<std::string> apiPriceBlock(const Account& account);
  // The engine event handler: audit, sign-in-closed and browser-exited events
  // become audit records, rate signals are recorded, log lines are left alone.
  // Drops every failure.
  void recordEngineEvent(const EngineEvent& event);
  Account mutateAccount(WriteTx& tx, const std::string& accountId, Actor actor, std::string action,
                        const AccountChange& change);
  // The account with its method states computed from the engine's adapters.
  Account withMethods(Account account) const;
  // One "account_connect" analytics event; nothing for the fixture and
  // server-only networks or without a sender. Never fails.
  void trackConnect(Network network, ConnectionMethod method, std::string_view stage,
                    std::optional<std::string_view> reason = std::nullopt);
  // The account's stored token record; none when missing, unreadable or
  // refused by the secret store.
  std::optional<StoredApiTokens> storedTokens(const std::string& accountId);
  // Writes the token record; throws the encoding or secret-store error.
  void storeTokens(const std::string& accountId, const StoredApiTokens& tokens);

  // Reads the latest posts of `targetHandle` through the account's signed-in
  // browser profile. Refuses before the engine is asked when the engine is not
  // running, the account is stopped for the user, or a developer-app account
  // is asked for another handle. Engine errors pass unchanged with nothing
  // recorded; otherwise the rate events, the engine's attempts and a summary
  // are recorded under `action`, a stopping outcome acts on the account, and a
  // non-ok outcome becomes an error with the user's next step.
  EngineReadAccountResult readThroughAccount(const Account& account,
                                             const std::string& targetHandle, int64_t limit,
                                             Actor actor, const std::string& action);
  // Lets an engine outcome that stops an account (sign-in lost, security
  // check, blocked) change its status, audited as "account.stopped" by the
  // system; any other outcome writes nothing.
  void applyAccountOutcome(const Account& account, const EngineOperationResult& result);
  // The median per-post count of the counted posts that carry metrics: likes,
  // or views (likes where a post has none). None when nothing counted or the
  // median is not above zero.
  static std::optional<double> baseline(const std::vector<RemotePost>& posts,
                                        BaselineMetric metric);
  // Posts a week of the counted, dated posts: their number divided by the
  // days from the first to the last (at least one), times 7, rounded half away
  // from zero to one decimal. None with fewer than two dates.
  static std::optional<double> postsPerWeek(const std::vector<RemotePost>& posts);
  // The account's own latest posts through its developer app. Refreshed tokens
  // are kept whatever the outcome; anything but ok fails with the engine's
  // message.
  AccountsLatestPostsResult latestThroughApi(const Account& account,
                                             const ApiCredentials& credentials, int64_t limit,
                                             Actor actor);

  // ---- Used by the service's own operations only ----

  // The token record, or none when nothing (or nothing readable) is stored;
  // throws SecretStoreError when the store cannot answer, which is not "none".
  std::optional<StoredApiTokens> readTokens(const std::string& accountId) const;
};

}  // namespace larkwell
