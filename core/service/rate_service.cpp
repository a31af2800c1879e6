// Rate bookkeeping: each account's recent writes and reads, the engine's rate
// signals, the blocks and quota readings the networks reported, and the lazy
// refresh of the official-interface limits. All of it is best effort: a failure
// loses that piece of bookkeeping and never stops the caller.

#include <algorithm>

#include <fmt/format.h>

#include "core/contract/developer_app_usage.h"
#include "core/rules/developer_app_keys.h"
#include "core/service/core_service.h"
#include "core/service/rate_history.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {

RateArea::RateArea(ServiceShared& shared, CoreService& service)
    : ServiceArea(shared, service), rateHistory_(std::make_unique<RateHistoryCache>()) {}

// Defined here, where rate_history.h is included, because destroying the cache through its
// unique_ptr needs the complete type.
RateArea::~RateArea() = default;

namespace {

using RateLimitRules::Block;
using RateLimitRules::Quota;

constexpr std::chrono::minutes kLimitsSpacing{30};  // between limits requests

// Keeps the order of the times. The comparison is strict, so a time equal to the cutoff is
// dropped: with a 24-hour cutoff, an event exactly 24 hours old is gone.
std::vector<Timestamp> laterThan(const std::vector<Timestamp>& times, Timestamp cutoff) {
  std::vector<Timestamp> out;
  std::copy_if(times.begin(), times.end(), std::back_inserter(out),
               [&](Timestamp t) { return t > cutoff; });
  return out;
}

DeveloperAppBlockScope blockScope(RateLimitScope scope) {
  switch (scope) {
    case RateLimitScope::app:
      return DeveloperAppBlockScope::app;
    case RateLimitScope::network:
      return DeveloperAppBlockScope::network;
    case RateLimitScope::account:
      // Leaves the switch for the final return, so the function returns a value on every path.
      break;
  }
  return DeveloperAppBlockScope::account;
}

}  // namespace

// ---- Counters and signals ----

void RateArea::recordRateEvents(const std::string& accountId,
                                const std::vector<RateEvent>& events) {
  if (events.empty()) return;
  try {
    // Reading, appending and storing happen in one write. Split into two transactions, two callers
    // could read the same list and the later one would overwrite the other's events.
    db_.write([&](WriteTx& tx) {
      const std::string key = KvKeys::rateCounters(accountId);
      RateCounters counters = Docs::getValue<RateCounters>(tx, key).value_or(RateCounters{});
      for (const RateEvent& event : events)
        (event.kind == RateEventKind::write ? counters.writes : counters.reads).push_back(event.at);
      // Trimming comes after appending, so an event that is already a day old when reported is not
      // stored either. This also bounds the entry's size.
      const Timestamp cutoff = clock_.now() - std::chrono::hours(24);
      counters.writes = laterThan(counters.writes, cutoff);
      counters.reads = laterThan(counters.reads, cutoff);
      Docs::setValue(tx, counters, key);
    });
  } catch (...) {
    // Dropped: the events of this call are lost, the stored counters stay.
  }
}

// An account without an entry and a failed read look the same to the caller: both lists are empty.
RecentRateEvents RateArea::recentRateEvents(const std::string& accountId) {
  std::optional<RateCounters> counters;
  try {
    counters = db_.read([&](const ReadTx& tx) {
      return Docs::getValue<RateCounters>(tx, KvKeys::rateCounters(accountId));
    });
  } catch (...) {
    counters.reset();
  }
  if (!counters) return {};
  const Timestamp now = clock_.now();
  // The stored lists are trimmed only when something is recorded, so the windows are applied again
  // here. Reads are stored for a day but reported for the last hour only.
  return {laterThan(counters->writes, now - std::chrono::hours(24)),
          laterThan(counters->reads, now - std::chrono::hours(1))};
}

// An event may carry a block, a quota, both or neither. The two are stored in separate
// transactions, so losing one does not lose the other.
void RateArea::recordRateSignal(const EngineEvent& event) {
  if (event.rateBlock) {
    const RateBlockSignal& signal = *event.rateBlock;
    try {
      db_.write([&](WriteTx& tx) {
        extendRateBlock(tx, rateLimitScope(signal.scope), signal.key, signal.until, signal.reason);
      });
    } catch (...) {
      // Dropped; the quota below is still kept.
    }
  }
  if (event.quota) {
    const RateQuotaSignal& signal = *event.quota;
    Quota quota{signal.name, signal.used,    signal.limit, signal.windowHours,
                signal.at,   signal.resetAt, std::nullopt};
    // Needs no try block, since this overload of keepQuota drops its own failures.
    keepQuota(signal.scope == RateQuotaScope::app ? DeveloperAppCounterScope::app
                                                  : DeveloperAppCounterScope::account,
              signal.key, quota);
  }
}

// ---- Blocks ----

std::string RateArea::rateAppKey(Network network, std::string_view clientId) {
  return DeveloperAppKeys::rateKey(network, clientId);
}

// Empty unless the account's own app is enabled and has a non-empty client id. Callers then skip
// the app scope altogether.
std::optional<std::string> RateArea::appKey(const Account& account) {
  if (!account.api || !account.api->enabled || !account.api->clientId ||
      account.api->clientId->empty())
    return std::nullopt;
  return rateAppKey(account.network, *account.api->clientId);
}

// Opens its own write and, unlike the matching keepQuota, lets a failure reach the caller.
RateLimitRules::Block RateArea::extendRateBlock(RateLimitScope scope, const std::string& key,
                                                Timestamp until, const std::string& reason) {
  return db_.write([&](WriteTx& tx) { return extendRateBlock(tx, scope, key, until, reason); });
}

RateLimitRules::Block RateArea::extendRateBlock(WriteTx& tx, RateLimitScope scope,
                                                const std::string& key, Timestamp until,
                                                const std::string& reason) {
  StoredBlocks stored =
      Docs::getValue<StoredBlocks>(tx, KvKeys::rateBlocks).value_or(StoredBlocks{});
  const std::string blockKey = DeveloperAppKeys::blockKey(blockScope(scope), key);
  // A block is never shortened. If one until 15:00 is stored and 14:00 or 15:00 comes in, the
  // stored block is returned with its old reason and nothing is written or logged.
  if (const auto it = stored.items.find(blockKey);
      it != stored.items.end() && it->second.until >= until)
    return it->second;
  const Block block{scope, key, until, reason};
  stored.items[blockKey] = block;
  const Timestamp prune = clock_.now() - std::chrono::hours(24);
  // Blocks stay for a day after they end and are then removed. Readers must therefore compare
  // until with the present and not take an entry's presence as a pause.
  std::erase_if(stored.items, [&](const auto& entry) { return !(entry.second.until > prune); });
  Docs::setValue(tx, stored, KvKeys::rateBlocks);
  OperationSubject subject;
  // Only in the account scope is the key an account id; in the other scopes it names an app or a
  // network.
  if (scope == RateLimitScope::account) subject.accountId = key;
  // Logged through the same transaction, so the block and its log entry are committed or rolled
  // back together.
  logOperation(tx, Actor::engine, "rate.block",
               fmt::format("{}: paused until {}", reason, RateLimitRules::formatTime(until)),
               std::move(subject));
  return block;
}

// Returns the blocks still running, the one that ends last first. A failed read gives an empty
// list, so the caller sees no pause.
std::vector<RateLimitRules::Block> RateArea::activeRateBlocks() {
  std::vector<Block> out;
  try {
    const auto stored = db_.read(
        [&](const ReadTx& tx) { return Docs::getValue<StoredBlocks>(tx, KvKeys::rateBlocks); });
    if (!stored) return out;
    const Timestamp now = clock_.now();
    for (const auto& [key, block] : stored->items)
      if (block.until > now) out.push_back(block);
  } catch (...) {
    return {};
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Block& a, const Block& b) { return a.until > b.until; });
  return out;
}

// Collects the running blocks that apply to one account, at most one for each scope, in the order
// account, network, app. A failed read is passed on to the caller.
std::vector<RateLimitRules::Block> RateArea::rateBlocks(const ReadTx& tx, const Account& account) {
  std::vector<std::string> candidates{
      DeveloperAppKeys::blockKey(DeveloperAppBlockScope::account, account.id),
      DeveloperAppKeys::blockKey(DeveloperAppBlockScope::network, wireString(account.network))};
  if (const auto key = appKey(account))
    candidates.push_back(DeveloperAppKeys::blockKey(DeveloperAppBlockScope::app, *key));
  // One read serves every candidate: they all look in the same entry.
  const auto stored = Docs::getValue<StoredBlocks>(tx, KvKeys::rateBlocks);
  std::vector<Block> out;
  if (!stored) return out;
  const Timestamp now = clock_.now();
  for (const std::string& candidate : candidates) {
    const auto it = stored->items.find(candidate);
    if (it != stored->items.end() && it->second.until > now) out.push_back(it->second);
  }
  return out;
}

std::optional<RateLimitRules::Block> RateArea::rateBlockFor(const Account& account) {
  std::vector<Block> blocks;
  try {
    blocks = db_.read([&](const ReadTx& tx) { return rateBlocks(tx, account); });
  } catch (...) {
    return std::nullopt;
  }
  std::optional<Block> best;
  // The block that ends last wins, since the account is not free before then. On a tie the first
  // one stays, so the account's own block comes before the network's and the app's.
  for (const Block& block : blocks)
    if (!best || block.until > best->until) best = block;
  return best;
}

// ---- Quotas and limits ----

void RateArea::keepQuota(DeveloperAppCounterScope scope, const std::string& key,
                         const RateLimitRules::Quota& quota) {
  // For callers without a transaction of their own. The overload below passes failures on, so an
  // error there can undo the caller's whole write.
  try {
    db_.write([&](WriteTx& tx) { keepQuota(tx, scope, key, quota); });
  } catch (...) {
    // Dropped: a map that does not decode stays as it is.
  }
}

void RateArea::keepQuota(WriteTx& tx, DeveloperAppCounterScope scope, const std::string& key,
                         const RateLimitRules::Quota& quota) {
  const std::string entry = KvKeys::quota(scope, key);
  auto map = Docs::getValue<std::map<std::string, Quota>>(tx, entry).value_or(
      std::map<std::string, Quota>{});
  // Readings can arrive out of order. One taken at 10:00 does not replace one from 10:05, while a
  // reading with the same time does.
  if (const auto it = map.find(quota.name); it != map.end() && it->second.at > quota.at) return;
  map[quota.name] = quota;
  Docs::setValue(tx, map, entry);
}

void RateArea::keepLimits(const std::string& accountId, Network network,
                          const EngineApiLimitsResult& result, Timestamp at) {
  // A reading needs both a used count and a limit above zero; otherwise nothing is kept and
  // earlier readings stay.
  if (!result.available || !result.used || !result.limit || !(*result.limit > 0)) return;
  const double window = result.windowHours.value_or(24);
  // Each reading is stored in its own write, so the posts reading can survive when the replies
  // reading is lost.
  auto reading = [&](std::string name, double used, double limit) {
    keepQuota(DeveloperAppCounterScope::account, accountId,
              Quota{std::move(name), used, limit, window, at, {}, {}});
  };
  if (network == Network::threads) {
    reading("threads_posts", *result.used, *result.limit);
    if (result.replyUsed && result.replyLimit && *result.replyLimit > 0)
      reading("threads_replies", *result.replyUsed, *result.replyLimit);
  } else if (network == Network::instagram) {
    reading("instagram_posts", *result.used, *result.limit);
  }
}

// Picks the accounts worth asking about, marks them and hands the requests to the background, so
// the caller does not wait for the network. Without a running engine nothing is marked, and the
// next call can try at once.
void RateArea::refreshLimitsLazily(const std::vector<std::string>& accountIds) {
  auto engine = this->engine();
  if (!engine || engine->health().state != EngineState::running) return;

  std::vector<Account> selected;
  for (const std::string& id : accountIds) {
    std::optional<Account> account;
    std::optional<LimitsRead> mark;
    try {
      account = db_.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, id); });
    } catch (...) {
      continue;
    }
    if (!account || !developerAppEnabled(*account)) continue;
    if (account->network != Network::instagram && account->network != Network::threads) continue;
    if (account->status == AccountStatus::needsYou) continue;
    try {
      mark = db_.read([&](const ReadTx& tx) {
        return Docs::getValue<LimitsRead>(tx, KvKeys::limitsReadAt(id));
      });
    } catch (...) {
      // An unreadable mark counts as none, so the account is asked again rather than left out.
      mark.reset();
    }
    // With a mark from 10:00, a call at 10:29 skips the account and one at 10:30 takes it.
    if (mark && clock_.now() - mark->at < kLimitsSpacing) continue;
    selected.push_back(std::move(*account));
  }
  if (selected.empty()) return;

  // The marks are written before the requests start. Another call arriving while they are still
  // under way finds the marks and does not ask again, and a failed request is spaced out in the
  // same way.
  for (const Account& account : selected) {
    try {
      db_.write([&](WriteTx& tx) {
        Docs::setValue(tx, LimitsRead{clock_.now()}, KvKeys::limitsReadAt(account.id));
      });
    } catch (...) {
      // Dropped: the request still goes out.
    }
  }
  // The lambda owns the account list and a share of the engine, because this function returns
  // before the task runs. It is mutable so that both can be moved on into limitsTask.
  runInBackground([this, selected = std::move(selected), engine = std::move(engine)]() mutable {
    limitsTask(std::move(selected), std::move(engine));
  });
}

void RateArea::limitsTask(std::vector<Account> accounts,
                          std::shared_ptr<EngineControlling> engine) {
  for (const Account& account : accounts) {
    // Checked before each account so that shutdown waits for at most the request in progress.
    // Accounts not reached keep their mark and wait out the spacing.
    if (stopping()) return;
    try {
      const auto credentials = service_.apiCredentials(account);
      if (!credentials) continue;
      const EngineApiLimitsResult result =
          engine->apiLimits(EngineApiCheckParams{account.id, *credentials});
      // Done before keepLimits, which may return without storing anything. Refreshed tokens are
      // thus handed over even when the limits are unusable.
      service_.storeRefreshedTokens(account.id, result.refreshedTokens);
      keepLimits(account.id, account.network, result, clock_.now());
    } catch (...) {
      // This account is skipped; its mark spaces out the next attempt.
    }
  }
}

}  // namespace larkwell
