#include "core/service/rate_history.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {

constexpr std::chrono::hours kHistoryWindow{48};
constexpr std::chrono::milliseconds kSameWrite = std::chrono::minutes(15);

bool isPlannedStatus(TargetStatus status) {
  const auto& planned = RateLimitRules::plannedStatuses();
  return std::find(planned.begin(), planned.end(), status) != planned.end();
}

}  // namespace

RateHistoryCache::History RateHistoryCache::history(const ReadTx& tx, Timestamp now) {
  const Timestamp cutoff = now - kHistoryWindow;
  const uint64_t accountsVersion = tx.tableVersion(StoredRecord<Account>::table);
  const uint64_t postsVersion = tx.tableVersion(StoredRecord<Post>::table);
  const uint64_t kvVersion = tx.tableVersion("kv");

  const auto old = snapshot_.current();
  auto next = std::make_shared<Snapshot>(old ? *old : Snapshot{});

  const bool accountsChanged = !old || old->accountsVersion != accountsVersion;
  if (accountsChanged) {
    next->accounts = std::make_shared<const std::vector<Account>>(Docs::fetchAll<Account>(tx));
    next->accountsVersion = accountsVersion;
  }

  // A cut-off earlier than the one the recent posts were read with (a clock set
  // back) may take in posts that read left out.
  const bool postsChanged = !old || old->postsVersion != postsVersion || cutoff < old->postsCutoff;
  if (postsChanged) {
    auto planned = std::make_shared<std::vector<PlannedSource>>();
    for (const Post& post :
         Docs::fetchAll<Post>(tx, {.where = "status IN ('scheduled', 'publishing', 'failed')"})) {
      for (const PostTarget& target : post.targets) {
        if (!isPlannedStatus(target.status)) continue;
        PlannedSource p{post.id, target.accountId,
                        target.retryAt ? target.retryAt : post.scheduledAt, std::nullopt};
        if (target.comments && !target.comments->empty())
          p.replies = static_cast<int64_t>(target.comments->size());
        planned->push_back(std::move(p));
      }
    }
    auto published = std::make_shared<std::vector<Published>>();
    for (const Post& post : Docs::fetchAll<Post>(
             tx, {.where = "status IN ('published', 'failed', 'publishing') AND updatedAt > ?",
                 .arguments = {cutoff.secondsSince1970()}})) {
      for (const PostTarget& target : post.targets) {
        if (target.publishedAt && *target.publishedAt >= cutoff)
          published->push_back({target.accountId, *target.publishedAt, post.updatedAt});
      }
    }
    next->planned = std::move(planned);
    next->published = std::move(published);
    next->postsVersion = postsVersion;
    next->postsCutoff = cutoff;
  }

  const bool countersChanged = accountsChanged || !old || old->kvVersion != kvVersion;
  if (countersChanged) {
    auto counters = std::make_shared<std::map<std::string, Counters>>();
    for (const Account& account : *next->accounts) {
      const std::string key = KvKeys::rateCounters(account.id);
      auto bytes = Docs::getValueBytes(tx, key);
      if (!bytes) {
        counters->emplace(account.id, Counters{});
        continue;
      }
      if (old && old->counters) {
        const auto it = old->counters->find(account.id);
        if (it != old->counters->end() && it->second.bytes == *bytes) {
          counters->emplace(account.id, it->second);
          continue;
        }
      }
      auto decoded = docs_detail::decodeStored<RateCounters>(*bytes, "kv", key);
      counters->emplace(account.id, Counters{std::move(*bytes), std::move(decoded.writes)});
    }
    next->counters = std::move(counters);
    next->kvVersion = kvVersion;
  }

  const bool mergedValid = old && old->merged && !accountsChanged && !postsChanged &&
                           !countersChanged && cutoff >= old->mergedFrom &&
                           cutoff <= old->mergedUntil;
  if (!mergedValid) {
    // Each account's complete recorded writes, then the publication times of
    // recent posts that lie 15 minutes or more from every time already listed.
    auto merged = std::make_shared<std::map<std::string, std::vector<Timestamp>>>();
    std::map<std::string, std::multiset<int64_t>> sorted;
    for (const Account& account : *next->accounts)
      (*merged)[account.id] = next->counters->at(account.id).writes;
    Timestamp until{std::numeric_limits<int64_t>::max()};
    for (const Published& p : *next->published) {
      if (!(p.updatedAt > cutoff) || p.publishedAt < cutoff) continue;
      until = std::min({until, p.publishedAt, p.updatedAt - std::chrono::milliseconds(1)});
      auto& list = (*merged)[p.accountId];
      auto [it, fresh] = sorted.try_emplace(p.accountId);
      if (fresh)
        for (const Timestamp& t : list) it->second.insert(t.ms);
      auto& times = it->second;
      const auto near = times.lower_bound((p.publishedAt - kSameWrite).ms + 1);
      if (near != times.end() && *near < (p.publishedAt + kSameWrite).ms) continue;
      list.push_back(p.publishedAt);
      times.insert(p.publishedAt.ms);
    }
    next->merged = std::move(merged);
    next->mergedFrom = cutoff;
    next->mergedUntil = until;
  }

  History out{next->accounts, next->planned, next->merged};
  snapshot_.withLock([&](auto& s) { s = std::move(next); });
  return out;
}

}  // namespace larkwell
