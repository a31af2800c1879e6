// The rate context and the estimator input of one target's account.

#include <algorithm>
#include <set>

#include "core/foundation/unicode.h"
#include "core/rules/developer_app_keys.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"
#include "core/service/rate_history.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"

namespace larkwell {

namespace {

using RateLimitRules::Block;
using RateLimitRules::Planned;
using RateLimitRules::Quota;

const std::vector<Planned> kNoPlanned;
const std::vector<Timestamp> kNoWrites;

std::string normalisedHandle(std::string_view handle) {
  while (!handle.empty() && handle.front() == '@') handle.remove_prefix(1);
  return Unicode::caseFold(handle);
}

// "meta", "x", "tiktok" ...: the app key up to its first ":", else the network.
std::string appFamily(const Account& account, const std::optional<std::string>& key) {
  if (key) return key->substr(0, key->find(':'));
  return std::string(wireString(account.network));
}

template <class T>
void appendFrom(std::vector<T>& out, const std::vector<T>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

const std::vector<RateLimitRules::Planned>& RateContext::plannedOf(const std::string& id) const {
  const auto it = planned.find(id);
  return it == planned.end() ? kNoPlanned : it->second;
}

const std::vector<Timestamp>& RateContext::writesOf(const std::string& id) const {
  if (!writes) return kNoWrites;
  const auto it = writes->find(id);
  return it == writes->end() ? kNoWrites : it->second;
}

RateContext RateArea::rateContext(const ReadTx& tx, const std::optional<std::string>& exclude) {
  const auto history = rateHistory_->history(tx, clock_.now(), exclude);
  RateContext ctx;
  ctx.accounts = *history.accounts;
  const Timestamp now = clock_.now();
  for (const auto& [accountId, sources] : *history.planned) {
    std::vector<Planned>* list = nullptr;
    for (const auto& source : *sources) {
      if (history.excludedRow == source.row) continue;
      if (!list) {
        list = &ctx.planned[accountId];
        list->reserve(sources->size());
      }
      list->push_back(Planned{std::max(source.at.value_or(now), now), source.replies});
    }
  }
  ctx.writes = history.writes;
  return ctx;
}

std::string RateArea::appLabel(Network network, std::string_view clientId) {
  return DeveloperAppKeys::appLabel(network, clientId);
}

std::vector<RateLimitRules::Quota> RateArea::quotas(const ReadTx& tx,
                                                    DeveloperAppCounterScope scope,
                                                    const std::string& key) {
  const auto stored = Docs::getValue<std::map<std::string, Quota>>(tx, KvKeys::quota(scope, key));
  std::vector<Quota> out;
  if (!stored) return out;
  for (const auto& [name, quota] : *stored) out.push_back(quota);
  return out;
}

bool RateArea::sameAccount(const Account& a, const Account& b) {
  return a.network == b.network && normalisedHandle(a.handle) == normalisedHandle(b.handle);
}

RateLimitRules::Input RateArea::rateInput(const ReadTx& tx, const Account& account, int64_t replies,
                                          MediaFacts media, std::optional<Timestamp> at,
                                          const RateContext& ctx) {
  // The account and its other connections count as one account; std::set keeps
  // the identifiers in ascending text order, the order the loads are joined in.
  std::set<std::string> own{account.id};
  for (const Account& other : ctx.accounts)
    if (sameAccount(account, other)) own.insert(other.id);

  const auto ownKey = appKey(account);
  std::set<std::string> sharing;
  if (ownKey) {
    for (const Account& other : ctx.accounts)
      if (!own.contains(other.id) && appKey(other) == ownKey) sharing.insert(other.id);
  }

  const std::string family = appFamily(account, ownKey);
  std::vector<std::string> otherKeys;
  for (const Account& other : ctx.accounts) {
    const auto key = appKey(other);
    if (!key || key == ownKey || appFamily(other, key) != family) continue;
    if (std::find(otherKeys.begin(), otherKeys.end(), *key) == otherKeys.end())
      otherKeys.push_back(*key);
  }

  auto quotaList = quotas(tx, DeveloperAppCounterScope::account, account.id);
  if (ownKey) appendFrom(quotaList, quotas(tx, DeveloperAppCounterScope::app, *ownKey));

  std::vector<RateLimitRules::OtherApp> otherApps;
  if (!otherKeys.empty()) {
    const auto stored = Docs::getValue<StoredBlocks>(tx, KvKeys::rateBlocks);
    for (const std::string& key : otherKeys) {
      std::set<std::string> ids;
      for (const Account& other : ctx.accounts)
        if (!own.contains(other.id) && appKey(other) == key) ids.insert(other.id);
      RateLimitRules::OtherApp app;
      std::vector<Block> blocks;
      if (stored) {
        const auto it =
            stored->items.find(DeveloperAppKeys::blockKey(DeveloperAppBlockScope::app, key));
        if (it != stored->items.end() && it->second.until > clock_.now())
          blocks.push_back(it->second);
      }
      app.blocks = std::move(blocks);
      app.label = appLabel(account.network, std::string_view(key).substr(key.find(':') + 1));
      app.quotas = quotas(tx, DeveloperAppCounterScope::app, key);
      std::vector<Planned> planned;
      std::vector<Timestamp> writes;
      for (const std::string& id : ids) {
        appendFrom(planned, ctx.plannedOf(id));
        appendFrom(writes, ctx.writesOf(id));
      }
      app.appPlanned = std::move(planned);
      app.appWrites = std::move(writes);
      otherApps.push_back(std::move(app));
    }
  }

  RateLimitRules::Input input;
  input.now = clock_.now();
  input.at = at;
  input.network = account.network;
  input.caps = account.rateCaps;
  input.replies = replies;
  input.mediaCount = media.count;
  input.hasVideo = media.video;
  std::vector<Timestamp> writes;
  std::vector<Planned> planned;
  size_t ownWrites = 0;
  for (const std::string& id : own) ownWrites += ctx.writesOf(id).size();
  writes.reserve(ownWrites);
  for (const std::string& id : own) {
    appendFrom(writes, ctx.writesOf(id));
    appendFrom(planned, ctx.plannedOf(id));
  }
  std::vector<Timestamp> appWrites;
  std::vector<Planned> appPlanned;
  for (const std::string& id : sharing) {
    appendFrom(appWrites, ctx.writesOf(id));
    appendFrom(appPlanned, ctx.plannedOf(id));
  }
  input.writes = std::move(writes);
  input.planned = std::move(planned);
  input.appPlanned = std::move(appPlanned);
  input.appWrites = std::move(appWrites);
  input.otherApps = std::move(otherApps);
  input.blocks = rateBlocks(tx, account);
  input.quotas = std::move(quotaList);
  return input;
}

}  // namespace larkwell
