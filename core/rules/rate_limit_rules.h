#pragma once
// RateLimitRules: the rate-limit estimator. Given everything known about one
// post target (the account's caps, its recorded and planned writes, the load of
// the other accounts on its developer app, the network's blocks and counters),
// it estimates whether publishing at a time would run into a limit, and
// proposes the earliest later time that should pass. It never talks to a
// network and stores nothing; every verdict is an estimate.
//
// Time inside the estimator is a double count of epoch milliseconds, so every
// window bound and candidate is computed exactly as the verdict texts describe
// it. Timestamps are whole milliseconds, so converting them is exact.
//
// Pure functions without state, callable from any thread. The constant tables
// are built once, on first use.
//
// Cost: a check sorts the loads once (not at all when they arrive in time
// order, or come as kept loads, which it reads in place) into compact arrays
// of times, so one evaluation costs
// O(blocks + quotas * log n) plus a binary search per own post in the next 24
// hours for the daily cap; the suggested-time search merges its candidate
// streams lazily, tries each whole minute at most once, without building
// texts, and stops at the first that passes. A candidate that fails tells, per
// failing rule, from the sorted load how long that rule keeps failing; the
// search leaps past every candidate before then, so a busy week costs a few
// evaluations a day of load instead of one per candidate.

#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/enums.h"
#include "core/contract/post.h"
#include "core/contract/rate.h"
#include "core/foundation/json.h"
#include "core/rules/network_catalog.h"

namespace larkwell::RateLimitRules {

using larkwell::BuiltInQuota;

// ---- Inputs (each has a JSON form; the service also stores Block and Quota) ----

// One planned write.
struct Planned {
  Timestamp at;
  std::optional<int64_t> replies;  // replies sent after the first post; absent counts as 0
  LW_RECORD(Planned, at, replies);
};

// A pause the network imposed.
struct Block {
  RateLimitScope scope = RateLimitScope::account;
  std::string key;  // set and matched by the service; the estimator does not read it
  Timestamp until;
  std::string reason;
  LW_RECORD(Block, scope, key, until, reason);
};

// A counter with a rolling window. Names beginning "meta_" are call budgets in
// percent of the hourly budget.
struct Quota {
  std::string name;
  double used = 0;
  double limit = 0;
  double windowHours = 0;
  Timestamp at;
  std::optional<Timestamp> resetAt;
  std::optional<bool> assumed;  // true: an assumed tier, not the network's own report
  LW_RECORD(Quota, name, used, limit, windowHours, at, resetAt, assumed);
};

// One alternative developer app that could carry the account instead.
struct OtherApp {
  std::string label;
  std::optional<std::vector<Block>> blocks;
  std::optional<std::vector<Quota>> quotas;
  std::optional<std::vector<Planned>> appPlanned;
  std::optional<std::vector<Timestamp>> appWrites;
  LW_RECORD(OtherApp, label, blocks, quotas, appPlanned, appWrites);
};

// Everything known about one target. An absent list behaves like an empty one.
struct Input {
  Timestamp now;                // the moment of the check
  std::optional<Timestamp> at;  // proposed time; absent or past means now
  Network network = Network::x;
  RateCaps caps;                   // postsPerDay and minSecondsBetweenWrites are used
  std::optional<int64_t> replies;  // replies after the first post; absent counts as 0
  std::optional<int64_t> mediaCount;
  std::optional<bool> hasVideo;
  std::optional<std::vector<Timestamp>> writes;     // this account's recorded writes
  std::optional<std::vector<Planned>> planned;      // this account's other planned writes
  std::optional<std::vector<Planned>> appPlanned;   // other accounts on the same app
  std::optional<std::vector<Timestamp>> appWrites;  // their recorded writes
  std::optional<std::vector<OtherApp>> otherApps;
  std::optional<std::vector<Block>> blocks;
  std::optional<std::vector<Quota>> quotas;
  LW_RECORD(Input, now, at, network, caps, replies, mediaCount, hasVideo, writes, planned,
            appPlanned, appWrites, otherApps, blocks, quotas);
};

// A planned load kept in time order between checks, so that a check reads it
// as it is instead of sorting a Planned list: each entry's time as stored
// (before "now" is applied; an entry without a time is -infinity, which "now"
// replaces) and its replies, ordered by time, then replies. Changing it costs
// one pass over it, never a sort.
struct PlannedLoad {
  struct Entry {
    double t = 0;        // epoch milliseconds
    double replies = 0;  // absent counts as 0
    auto operator<=>(const Entry&) const = default;
  };
  std::vector<double> t;  // ascending
  // Of each entry of t; none at all when no entry has replies (most loads:
  // an account's load holds an entry for every post planned on it).
  std::vector<double> replies;
  std::vector<double> replyT;       // times of the entries with replies, ascending
  std::vector<double> replyPrefix;  // replyPrefix[i] = replies of the first i of them

  // The replies of entry i of t.
  double repliesAt(size_t i) const { return replies.empty() ? 0 : replies[i]; }

  // The load of these entries, in any order.
  static PlannedLoad of(std::vector<Entry> entries);
  // The entries of several loads together.
  static PlannedLoad merged(const std::vector<const PlannedLoad*>& loads);
  // This load less one entry equal to each of `removed` that it holds, with
  // `added` put in.
  PlannedLoad changed(std::vector<Entry> removed, std::vector<Entry> added) const;
  // The entry of a planned write.
  static Entry entryOf(const Planned& planned);
  static Entry entryOf(std::optional<Timestamp> at, std::optional<int64_t> replies);
  // The planned writes a check at `now` sees: "now" for times before it.
  std::vector<Planned> planned(Timestamp now) const;
  size_t size() const { return t.size(); }
  bool empty() const { return t.empty(); }
  friend bool operator==(const PlannedLoad&, const PlannedLoad&) = default;
};

// One target of a post: how it is named in the merged message, and its input.
// A kept load, when given, stands for the input's list of the same part
// (`ownPlanned` for planned, `appPlanned` for appPlanned), which is then left
// absent: the verdict is the one the list of the same entries gives.
struct PostTarget {
  std::string label;
  Input input;
  std::shared_ptr<const PlannedLoad> ownPlanned = {};
  std::shared_ptr<const PlannedLoad> appPlanned = {};
  friend bool operator==(const PostTarget&, const PostTarget&) = default;
};

// The verdict of a whole post.
struct PostResult {
  RateCheckLevel level = RateCheckLevel::ok;
  std::vector<TargetRateCheck> checks;  // one per target, in target order
  std::optional<Timestamp> suggestedTime;
  std::optional<std::string> message;
  friend bool operator==(const PostResult&, const PostResult&) = default;
};

// One entry of a load list.
struct Weighted {
  double t = 0;  // epoch milliseconds
  double posts = 1;
  double replies = 0;
  friend bool operator==(const Weighted&, const Weighted&) = default;
};

namespace detail {
struct LoadIndex;
}

// An input made ready for evaluation. Build it with prepare() and treat it as
// read-only: the search structures in `index` are derived from these fields
// (a value whose lists no longer match them gets its structures rebuilt).
struct Prepared {
  Input input;
  double now = 0;             // ms(input.now)
  std::vector<Weighted> own;  // this account's load, ascending by t
  std::vector<Weighted> app;  // the other accounts on the same app, ascending by t
  std::shared_ptr<const detail::LoadIndex> index;
};

// How a check looks for the suggested time. Both searches give the same time.
enum class Search {
  skipping,        // leaps past the candidates that a failing rule still holds back
  everyCandidate,  // tries every candidate in turn: the plain walk, slower on busy loads
  none,            // no search: the verdicts alone, without suggested times
};

// ---- Constants ----

inline constexpr double warnShare = 0.8;
inline constexpr double warnShareShared = 0.6;

// Quota names that count the whole developer app.
const std::vector<std::string>& appQuotas();
// Quota names whose built-in limit is an assumed lowest tier.
const std::vector<std::string>& assumedTiers();
// Target statuses whose targets the service counts as planned writes.
const std::vector<TargetStatus>& plannedStatuses();
// The readable label of a known quota name, or none.
std::optional<std::string> quotaLabel(std::string_view name);

// The built-in quotas of a network (its catalogue row), in table order; empty
// for most networks.
const std::vector<BuiltInQuota>& builtInQuotas(Network network);

// ---- Loads ----

// Epoch milliseconds of a date.
inline double ms(Timestamp t) {
  return static_cast<double>(t.ms);
}
// The milliseconds of a span.
template <class Rep, class Period>
constexpr double ms(std::chrono::duration<Rep, Period> span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

// Converts the times and builds the two sorted load lists.
Prepared prepare(const Input& input);

// How many units one load entry adds to the named quota on a network.
double units(std::string_view name, Network network, const Weighted& entry);

// The units of the named quota over the entries of a load list with a < t <= b.
double windowSum(const std::vector<Weighted>& load, std::string_view name, Network network,
                 double a, double b);

// ---- Evaluation ----

// Every line that concerns time t: blocks, daily cap, minimum gap, quotas, Meta
// call budgets, in that order.
std::vector<RateLimitEntry> evaluate(const Prepared& prepared, double t);

// True when no line is blocked and no line is a minimum-gap line.
bool passes(const std::vector<RateLimitEntry>& lines);

// The worst level of the lines; ok for none.
RateCheckLevel worstLevel(const std::vector<RateLimitEntry>& lines);

// The Meta call cost of one post.
int64_t callWeight(Network network, int64_t mediaCount, bool hasVideo);

// Number text for messages: "17" for integral values below 10^15, otherwise the
// shortest decimal text that reads back to the same number.
std::string num(double value);

// The verdict of one target at its time, with the earliest passing time.
TargetRateCheck checkTarget(const Input& input, Search search = Search::skipping);

// The verdicts of all targets of a post and a time at which all of them pass.
PostResult checkPost(const std::vector<PostTarget>& targets, Search search = Search::skipping);

// ---- Suggested time and texts ----

// Candidate times of the search from t: t itself first, then every candidate
// with t < c <= t + 7 days, ascending, each once.
std::vector<double> candidates(const Prepared& prepared, double t);

// The first candidate after t that passes once raised to the next whole
// minute, or none within the seven days.
std::optional<double> suggestedTime(const Prepared& prepared, double t,
                                    Search search = Search::skipping);

// The text with which a post is refused, for the user or for an agent.
std::string refusalMessage(const std::optional<std::string>& message,
                           std::optional<Timestamp> suggestedTime, bool user);

// "2026-03-05 07:04 UTC"; seconds are dropped.
std::string formatTime(Timestamp t);

// "2026-12-15T09:30:00Z"; whole seconds.
std::string isoString(Timestamp t);

}  // namespace larkwell::RateLimitRules
