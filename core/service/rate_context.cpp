// The rate context and the estimator input of one target's account.

#include <algorithm>
#include <set>

#include "core/foundation/heap_trim.h"
#include "core/foundation/no_destructor.h"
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
using RateLimitRules::PlannedLoad;
using RateLimitRules::Quota;

// writesOf returns a reference, so a miss needs an empty list that outlives the call.
const std::vector<Timestamp> kNoWrites;

// Strips each leading '@', then folds case, so "@@maker" and "Maker" compare equal. A handle made
// of '@' alone becomes empty.
std::string normalisedHandle(std::string_view handle) {
  while (!handle.empty() && handle.front() == '@') handle.remove_prefix(1);
  return Unicode::caseFold(handle);
}

// "meta", "x", "tiktok" ...: the app key up to its first ":", else the network.
std::string appFamily(const Account& account, const std::optional<std::string>& key) {
  // "meta:abcdef1234" gives "meta". A key without a colon comes back whole, since find then
  // returns npos.
  if (key) return key->substr(0, key->find(':'));
  return std::string(wireString(account.network));
}

template <class T>
void appendFrom(std::vector<T>& out, const std::vector<T>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

// Joins the planned loads of the given accounts into one. An excluded post's entries are taken out
// of a changed copy, because the stored load is shared with other contexts. An account without a
// load adds nothing.
std::shared_ptr<const PlannedLoad> RateContext::plannedLoad(
    const std::set<std::string>& ids) const {
  static const NoDestructor<std::shared_ptr<const PlannedLoad>> kNone(
      std::make_shared<const PlannedLoad>());
  std::vector<std::shared_ptr<const PlannedLoad>> loads;
  for (const std::string& id : ids) {
    // With no planned map the iterator is a placeholder; the null test on the next line comes
    // first, so it is never compared.
    const auto it = planned ? planned->find(id) : PlannedMap::const_iterator{};
    if (!planned || it == planned->end()) continue;
    const auto left = excluded.find(id);
    loads.push_back(left == excluded.end() ? it->second
                                           : std::make_shared<const PlannedLoad>(
                                                 it->second->changed(left->second, {})));
  }
  // The result is never null: rateInput dereferences it without a test.
  if (loads.empty()) return *kNone;
  if (loads.size() == 1) return loads.front();
  // Borrowed pointers: `loads` keeps the objects alive until the merge is done.
  std::vector<const PlannedLoad*> parts;
  for (const auto& load : loads) parts.push_back(load.get());
  return std::make_shared<const PlannedLoad>(PlannedLoad::merged(parts));
}

std::vector<RateLimitRules::Planned> RateContext::plannedOf(const std::string& id) const {
  return plannedLoad({id})->planned(now);
}

// The reference points into the map this context shares, so a caller must not hold it longer than
// that map lives.
const std::vector<Timestamp>& RateContext::writesOf(const std::string& id) const {
  if (!writes) return kNoWrites;
  const auto it = writes->find(id);
  return it == writes->end() ? kNoWrites : it->second;
}

// Reads the clock once, so that the history's cut-off and `now` belong to the same instant. The
// account list is copied; the planned loads and writes stay shared with the cache.
RateContext RateArea::rateContext(const ReadTx& tx, const std::optional<std::string>& exclude) {
  const Timestamp now = clock_.now();
  auto history = rateHistory_->history(tx, now, exclude);
  RateContext ctx;
  ctx.accounts = *history.accounts;
  ctx.now = now;
  ctx.planned = std::move(history.planned);
  ctx.excluded = std::move(history.excluded);
  ctx.writes = std::move(history.writes);
  return ctx;
}

void RateArea::prepareRateHistory() {
  try {
    db_.read([&](const ReadTx& tx) { rateHistory_->history(tx, clock_.now()); });
  } catch (const std::exception&) {
    // The first check reads what could not be read here.
  }
  // The whole read of a large library leaves its temporaries' pages with the
  // allocator; this runs once a launch, so giving them back is cheap.
  HeapTrim::releaseFreePages();
}

std::string RateArea::appLabel(Network network, std::string_view clientId) {
  return DeveloperAppKeys::appLabel(network, clientId);
}

// The readings are stored in a map by name, so they come out in name order whatever order they
// were kept in. No stored value gives an empty list.
std::vector<RateLimitRules::Quota> RateArea::quotas(const ReadTx& tx,
                                                    DeveloperAppCounterScope scope,
                                                    const std::string& key) {
  const auto stored = Docs::getValue<std::map<std::string, Quota>>(tx, KvKeys::quota(scope, key));
  std::vector<Quota> out;
  if (!stored) return out;
  for (const auto& [name, quota] : *stored) out.push_back(quota);
  return out;
}

// The network must match too: "maker" on X and "maker" on Threads are two accounts.
bool RateArea::sameAccount(const Account& a, const Account& b) {
  return a.network == b.network && normalisedHandle(a.handle) == normalisedHandle(b.handle);
}

// Writes the two loads out as plain lists, which rateTarget leaves unset. The explicit move
// matters: returning a member of a local variable would otherwise copy it.
RateLimitRules::Input RateArea::rateInput(const ReadTx& tx, const Account& account, int64_t replies,
                                          MediaFacts media, std::optional<Timestamp> at,
                                          const RateContext& ctx) {
  RateLimitRules::PostTarget target = rateTarget(tx, account, replies, media, at, ctx);
  target.input.planned = target.ownPlanned->planned(target.input.now);
  target.input.appPlanned = target.appPlanned->planned(target.input.now);
  return std::move(target.input);
}

RateLimitRules::PostTarget RateArea::rateTarget(const ReadTx& tx, const Account& account,
                                                int64_t replies, MediaFacts media,
                                                std::optional<Timestamp> at,
                                                const RateContext& ctx) {
  // The account and its other connections count as one account; std::set keeps
  // the identifiers in ascending text order, the order the loads are joined in.
  std::set<std::string> own{account.id};
  for (const Account& other : ctx.accounts)
    if (sameAccount(account, other)) own.insert(other.id);

  // The test for a key is needed because two absent keys compare equal; without it, accounts that
  // have no app would count as sharing one.
  const auto ownKey = appKey(account);
  std::set<std::string> sharing;
  if (ownKey) {
    for (const Account& other : ctx.accounts)
      if (!own.contains(other.id) && appKey(other) == ownKey) sharing.insert(other.id);
  }

  // An X account without an app gets the family "x" and so sees the "x:..." keys as alternatives.
  // An Instagram account without one gets its network's name, which does not match "meta".
  const std::string family = appFamily(account, ownKey);
  std::vector<std::string> otherKeys;
  for (const Account& other : ctx.accounts) {
    const auto key = appKey(other);
    if (!key || key == ownKey || appFamily(other, key) != family) continue;
    // Two accounts on one app give one entry, in the order the accounts are first met.
    if (std::find(otherKeys.begin(), otherKeys.end(), *key) == otherKeys.end())
      otherKeys.push_back(*key);
  }

  // The account's own readings come before those of its app.
  auto quotaList = quotas(tx, DeveloperAppCounterScope::account, account.id);
  if (ownKey) appendFrom(quotaList, quotas(tx, DeveloperAppCounterScope::app, *ownKey));

  std::vector<RateLimitRules::OtherApp> otherApps;
  if (!otherKeys.empty()) {
    const auto stored = Docs::getValue<StoredBlocks>(tx, KvKeys::rateBlocks);
    for (const std::string& key : otherKeys) {
      std::set<std::string> ids;
      // A connection of this same account may use another app. Its writes already count as the
      // account's own, so they are left out of that app's load.
      for (const Account& other : ctx.accounts)
        if (!own.contains(other.id) && appKey(other) == key) ids.insert(other.id);
      RateLimitRules::OtherApp app;
      std::vector<Block> blocks;
      if (stored) {
        const auto it =
            stored->items.find(DeveloperAppKeys::blockKey(DeveloperAppBlockScope::app, key));
        // A block that ends exactly now is over.
        if (it != stored->items.end() && it->second.until > clock_.now())
          blocks.push_back(it->second);
      }
      app.blocks = std::move(blocks);
      // For "x:zz" the label gets "zz". Without a colon, npos + 1 wraps to 0 and the whole key is
      // used.
      app.label = appLabel(account.network, std::string_view(key).substr(key.find(':') + 1));
      app.quotas = quotas(tx, DeveloperAppCounterScope::app, key);
      std::vector<Timestamp> writes;
      for (const std::string& id : ids) appendFrom(writes, ctx.writesOf(id));
      app.appPlanned = ctx.plannedLoad(ids)->planned(ctx.now);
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
  // Counted first so that the joined list is allocated once.
  size_t ownWrites = 0;
  for (const std::string& id : own) ownWrites += ctx.writesOf(id).size();
  writes.reserve(ownWrites);
  for (const std::string& id : own) appendFrom(writes, ctx.writesOf(id));
  std::vector<Timestamp> appWrites;
  for (const std::string& id : sharing) appendFrom(appWrites, ctx.writesOf(id));
  input.writes = std::move(writes);
  input.appWrites = std::move(appWrites);
  input.otherApps = std::move(otherApps);
  input.blocks = rateBlocks(tx, account);
  input.quotas = std::move(quotaList);
  RateLimitRules::PostTarget target;
  target.input = std::move(input);
  // The loads are handed over as they are, and rateInput writes them out when a caller needs
  // lists.
  target.ownPlanned = ctx.plannedLoad(own);
  target.appPlanned = ctx.plannedLoad(sharing);
  return target;
}

}  // namespace larkwell
