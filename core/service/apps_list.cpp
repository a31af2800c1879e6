// "apps.list": the usage of each developer app that accounts share.

#include "core/rules/developer_app_keys.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"

namespace larkwell {

// Groups the accounts by developer app key, then builds one usage entry per group: counters,
// blocks still in force, and the posts of the last and next 24 hours. Everything is read in one
// read transaction, so the figures of an entry describe the same moment.
AppsListResult CoreService::appsList() {
  return boundary([&] {
    return db_.read([&](const ReadTx& tx) {
      const RateContext ctx = rateContext(tx, std::nullopt);
      // Keys in ascending text order; accounts in context order within a key.
      std::map<std::string, std::vector<const Account*>> groups;
      // An account without an app key joins no group. Each group therefore holds at least one
      // account, which the call to front() below relies on.
      for (const Account& account : ctx.accounts)
        if (const auto key = appKey(account)) groups[*key].push_back(&account);

      const Timestamp now = clock_.now();
      // Loaded once for all groups, and not at all when there are none.
      const auto stored =
          groups.empty() ? std::nullopt : Docs::getValue<StoredBlocks>(tx, KvKeys::rateBlocks);
      auto activeBlock = [&](DeveloperAppBlockScope scope,
                             std::string_view key) -> std::optional<RateLimitRules::Block> {
        if (!stored) return std::nullopt;
        const auto it = stored->items.find(DeveloperAppKeys::blockKey(scope, key));
        // A block is over at its own end time: one whose until equals now is already left out.
        if (it == stored->items.end() || !(it->second.until > now)) return std::nullopt;
        return it->second;
      };

      AppsListResult result;
      for (const auto& [key, accounts] : groups) {
        DeveloperAppUsage usage;
        usage.network = accounts.front()->network;
        // The label is made from what follows the first colon: "a:b" gives "b". Without a colon,
        // npos + 1 wraps to 0 and the whole key is used.
        usage.app = appLabel(usage.network, std::string_view(key).substr(key.find(':') + 1));

        auto addCounters = [&](DeveloperAppCounterScope scope, const std::string& scopeKey,
                               std::optional<std::string> accountId) {
          for (const auto& quota : quotas(tx, scope, scopeKey)) {
            usage.counters.push_back(DeveloperAppCounter{quota.name, quota.name, scope, accountId,
                                                         quota.used, quota.limit, quota.windowHours,
                                                         quota.at, quota.resetAt});
          }
        };
        addCounters(DeveloperAppCounterScope::app, key, std::nullopt);
        for (const Account* account : accounts)
          addCounters(DeveloperAppCounterScope::account, account->id, account->id);

        if (auto block = activeBlock(DeveloperAppBlockScope::app, key))
          usage.blocks.push_back(
              {DeveloperAppBlockScope::app, std::nullopt, block->until, block->reason});
        for (const Account* account : accounts) {
          if (auto block = activeBlock(DeveloperAppBlockScope::account, account->id))
            usage.blocks.push_back(
                {DeveloperAppBlockScope::account, account->id, block->until, block->reason});
        }
        // Looked up by network rather than by app, so one network block shows under every app of
        // that network.
        if (auto block = activeBlock(DeveloperAppBlockScope::network, wireString(usage.network)))
          usage.blocks.push_back(
              {DeveloperAppBlockScope::network, std::nullopt, block->until, block->reason});

        // Both bounds are strict. With now at Tuesday 12:00, a write at Monday 12:00 is not
        // counted and one a moment later is; a post planned for Wednesday 12:00 is not counted
        // either.
        const Timestamp dayAgo = now - std::chrono::hours(24);
        const Timestamp dayAhead = now + std::chrono::hours(24);
        for (const Account* account : accounts) {
          usage.accounts.push_back({account->id, account->handle});
          for (const Timestamp& t : ctx.writesOf(account->id))
            if (t > dayAgo) ++usage.posts24h;
          for (const auto& planned : ctx.plannedOf(account->id))
            if (planned.at < dayAhead) ++usage.planned24h;
        }
        result.items.push_back(std::move(usage));
      }
      return result;
    });
  });
}

}  // namespace larkwell
