#pragma once
// The rate area of the service: each account's recorded writes and reads, the
// blocks and quota readings the engine and the networks report, the load
// context built for one check, and the preflight every create, edit and
// approval runs. Counters, blocks and readings live in the key/value table; the
// decoded history behind the context is cached here.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/service_area.h"
#include "core/service/service_contract.h"

namespace larkwell {

// An account's recent writes and reads to its network, kept under
// "rate.<accountId>" for 24 hours.
struct RateCounters {
  std::vector<Timestamp> writes;
  std::vector<Timestamp> reads;
  LW_RECORD(RateCounters, writes, reads);
};

// Every rate block by block key ("<scope>|<key>"), under "rate.blocks".
struct StoredBlocks {
  std::map<std::string, RateLimitRules::Block> items;
  LW_RECORD(StoredBlocks, items);
};

// When the service last decided to request an account's limits.
struct LimitsRead {
  Timestamp at;
  LW_RECORD(LimitsRead, at);
};

struct RecentRateEvents {
  std::vector<Timestamp> writes;  // the last 24 hours
  std::vector<Timestamp> reads;   // the last hour
};

// The load of every account for one check, shared with the cached history,
// not copied: the recorded writes, and each account's planned writes as a load
// in time order, less those of the post the check leaves out.
struct RateContext {
  using PlannedMap = std::map<std::string, std::shared_ptr<const RateLimitRules::PlannedLoad>>;
  std::vector<Account> accounts;
  Timestamp now;
  std::shared_ptr<const PlannedMap> planned;
  // The planned writes of the post left out, by account.
  std::map<std::string, std::vector<RateLimitRules::PlannedLoad::Entry>> excluded;
  std::shared_ptr<const std::map<std::string, std::vector<Timestamp>>> writes;

  // The planned writes of these accounts together, less the post left out: a
  // kept load itself when one account plans and nothing is left out of it.
  std::shared_ptr<const RateLimitRules::PlannedLoad> plannedLoad(
      const std::set<std::string>& ids) const;
  // The account's planned writes in time order, none before now.
  std::vector<RateLimitRules::Planned> plannedOf(const std::string& id) const;
  const std::vector<Timestamp>& writesOf(const std::string& id) const;
};

// One target to check.
struct RateTargetLike {
  std::optional<std::string> id;
  std::string accountId;
  int64_t replies = 0;
};

struct MediaFacts {
  int64_t count = 0;
  bool video = false;
};

// What a post's rate check reads from the store, gathered in one transaction:
// judging it reads nothing more, so it can run after the transaction ends.
struct RateCheckInputs {
  std::vector<RateLimitRules::PostTarget> targets;
  std::vector<PostRateCheckItem> items;  // one per target, without its check
  Timestamp at;                          // the check's time when no target is known
};

// Thrown by enforceRate out of the write when the preflight refuses a post:
// the write rolls back, and searchingOutsideWrite turns it into the rateCapped
// error, whose suggested time is searched with no transaction open.
struct RateRefusal {
  RateCheckInputs gathered;
  bool user = false;
};

// Thrown by enforceRate out of the write when the verdict it writes needs a
// suggested time (to move the post, or on the targets it stamps): the write
// rolls back, searchingOutsideWrite searches with no transaction open and runs
// the change again, whose preflight takes that check if it reads the same
// inputs.
struct RateSearchNeeded {
  RateCheckInputs gathered;
};

// The checks searched outside the write for one change, while it runs again.
struct SearchedRateChecks {
  std::vector<std::pair<RateCheckInputs, PostRateCheck>> found;
  // Offers these to enforceRate on this thread while alive.
  class Scope {
   public:
    explicit Scope(SearchedRateChecks& searched);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    SearchedRateChecks* previous_;
  };
};

class RateHistoryCache;

class RateArea final : public ServiceArea {
 public:
  RateArea(ServiceShared& shared, CoreService& service);
  ~RateArea();

  // Appends the events to the account's counters and prunes them to 24 hours;
  // drops every failure.
  void recordRateEvents(const std::string& accountId, const std::vector<RateEvent>& events);
  // Two empty lists for an account without (readable) counters.
  RecentRateEvents recentRateEvents(const std::string& accountId);
  // Stores an engine rate signal's block and quota; drops every failure.
  void recordRateSignal(const EngineEvent& event);
  static std::string rateAppKey(Network network, std::string_view clientId);
  // The app key of an account with an enabled developer app and a client id.
  static std::optional<std::string> appKey(const Account& account);
  // Extends (never shortens) the block of a scope and key and writes a
  // "rate.block" record when it changed; returns the block in force.
  RateLimitRules::Block extendRateBlock(RateLimitScope scope, const std::string& key,
                                        Timestamp until, const std::string& reason);
  RateLimitRules::Block extendRateBlock(WriteTx& tx, RateLimitScope scope, const std::string& key,
                                        Timestamp until, const std::string& reason);
  // Every active block, latest end first; empty when unreadable.
  std::vector<RateLimitRules::Block> activeRateBlocks();
  // The active blocks of the account, its network and its app, in that order.
  std::vector<RateLimitRules::Block> rateBlocks(const ReadTx& tx, const Account& account);
  // The block that ends last, or none; unreadable blocks hold nothing back.
  std::optional<RateLimitRules::Block> rateBlockFor(const Account& account);
  // Keeps a quota reading unless a later one is stored; drops failures.
  void keepQuota(DeveloperAppCounterScope scope, const std::string& key,
                 const RateLimitRules::Quota& quota);
  void keepQuota(WriteTx& tx, DeveloperAppCounterScope scope, const std::string& key,
                 const RateLimitRules::Quota& quota);
  // Keeps the posting (and replying) quota of an Instagram or Threads account.
  void keepLimits(const std::string& accountId, Network network,
                  const EngineApiLimitsResult& result, Timestamp at);
  // Requests, in the background, the limits of those accounts whose limits are
  // due (at most every 30 minutes); returns at once.
  void refreshLimitsLazily(const std::vector<std::string>& accountIds);
  RateContext rateContext(const ReadTx& tx, const std::optional<std::string>& exclude);
  // Reads the history behind the rate context in its own read transaction, so
  // that the first check after a start finds it kept; drops a failure.
  void prepareRateHistory();
  // The estimator's input for a target of the account, with its planned
  // lists written out.
  RateLimitRules::Input rateInput(const ReadTx& tx, const Account& account, int64_t replies,
                                  MediaFacts media, std::optional<Timestamp> at,
                                  const RateContext& ctx);
  // The same input with the account's and its app's planned writes as kept
  // loads (the lists left absent), as a check hands it to the estimator.
  RateLimitRules::PostTarget rateTarget(const ReadTx& tx, const Account& account, int64_t replies,
                                        MediaFacts media, std::optional<Timestamp> at,
                                        const RateContext& ctx);
  // "Meta" or the network's name, " app …" and the client id's last six characters.
  static std::string appLabel(Network network, std::string_view clientId);
  // The stored readings of a scope and key, by name.
  std::vector<RateLimitRules::Quota> quotas(const ReadTx& tx, DeveloperAppCounterScope scope,
                                            const std::string& key);
  // Same network and the same handle once leading "@"s are dropped and case folded.
  static bool sameAccount(const Account& a, const Account& b);
  PostRateCheck rateCheck(const ReadTx& tx, const std::optional<std::string>& postId,
                          const std::vector<RateTargetLike>& targets,
                          const std::vector<std::string>& mediaIds,
                          std::optional<Timestamp> scheduledAt, std::optional<Timestamp> at);
  PostRateCheck rateCheck(const ReadTx& tx, const Post& post);
  RateCheckInputs rateInputs(const ReadTx& tx, const std::optional<std::string>& postId,
                             const std::vector<RateTargetLike>& targets,
                             const std::vector<std::string>& mediaIds,
                             std::optional<Timestamp> scheduledAt, std::optional<Timestamp> at);
  RateCheckInputs rateInputs(const ReadTx& tx, const Post& post);
  // The check of gathered inputs; pure, so it needs no transaction.
  static PostRateCheck judge(const RateCheckInputs& gathered,
                             RateLimitRules::Search search = RateLimitRules::Search::skipping);
  // The rateCapped error of a refusal, with its suggested time.
  static CoreError refusalError(const RateRefusal& refusal);
  // Searches the check a preflight asked for and keeps it for the next run.
  static void searchOutside(SearchedRateChecks& searched, RateSearchNeeded need);
  // The preflight every create, edit and approval runs on the post it is about
  // to save: passes, warns, moves the post (shift), keeps it (user and
  // allowRisk) or refuses (RateRefusal, which the caller's searchingOutsideWrite
  // turns into rateCapped carrying the check). Stamps every target's rateCheck
  // and returns the note for a "rate.preflight" record.
  std::optional<std::string> enforceRate(WriteTx& tx, Post& post, bool user, bool shift,
                                         bool allowRisk);
  // The full check of inputs read in a write, given their verdict (the check
  // without a search): the verdict itself when every target passes, else the
  // check searched outside the write for the same inputs, or RateSearchNeeded
  // to have it searched (past a few runs of the change, the search runs here).
  static PostRateCheck checkInWrite(const RateCheckInputs& gathered, PostRateCheck verdict);

  // ---- Used by the service's own operations only ----

  void limitsTask(std::vector<Account> accounts, std::shared_ptr<EngineControlling> engine);

  // The rate history, for a whole read that hands it the posts' part.
  RateHistoryCache& rateHistory() { return *rateHistory_; }

 private:
  // The newest agent calls; the log serialises its own updates.

  // Decoded accounts, posts and counters behind the rate context, checked
  // against the store's change numbers on every use.
  std::unique_ptr<RateHistoryCache> rateHistory_;
};

// Runs `run`, a change whose preflight may refuse or move a post, so that the
// suggested-time search holds no transaction: a refusal reaches the caller as
// rateCapped, searched after the write rolled back; a verdict that needs a
// time is searched between two runs of the change. `run` must be safe to run
// again after a rollback.
template <class F>
auto searchingOutsideWrite(F&& run) -> decltype(run()) {
  SearchedRateChecks searched;
  for (;;) {
    try {
      const SearchedRateChecks::Scope scope(searched);
      return run();
    } catch (const RateRefusal& refusal) {
      throw RateArea::refusalError(refusal);
    } catch (RateSearchNeeded& need) {
      RateArea::searchOutside(searched, std::move(need));
    }
  }
}

}  // namespace larkwell
