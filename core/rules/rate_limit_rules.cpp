#include "core/rules/rate_limit_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "core/foundation/no_destructor.h"

namespace larkwell::RateLimitRules {

namespace {

using namespace std::chrono_literals;

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

Timestamp toDate(double msValue) {
  return Timestamp{static_cast<int64_t>(std::llround(msValue))};
}

}  // namespace

namespace detail {
// How a quota counts one load entry (named, as the prepared quota plans hold it).
enum class UnitKind { posts, postsAndReplies, replies };
}  // namespace detail

namespace {

using detail::UnitKind;

UnitKind unitKind(std::string_view name, Network network) {
  if (name == "threads_replies") return UnitKind::replies;
  if (name == "x_user_24h" || name == "x_app_24h") return UnitKind::postsAndReplies;
  return network == Network::x ? UnitKind::postsAndReplies : UnitKind::posts;
}

double unitsOf(UnitKind kind, const Weighted& e) {
  switch (kind) {
    case UnitKind::replies:
      return e.replies;
    case UnitKind::postsAndReplies:
      return e.posts + e.replies;
    case UnitKind::posts:
      break;
  }
  return e.posts;
}

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return out;
}

int64_t saturatingMul(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out))
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min()
                              : std::numeric_limits<int64_t>::max();
  return out;
}

const char* scopeSubject(RateLimitScope scope) {
  switch (scope) {
    case RateLimitScope::app:
      return "the developer app";
    case RateLimitScope::network:
      return "the whole network";
    case RateLimitScope::account:
      break;
  }
  return "this account";
}

// Minutes for the minimum-gap text: rounded up, at least 1, as an integer,
// with the word ("1 minute", "5 minutes").
std::string wholeMinutes(double millis) {
  double m = std::ceil(millis / ms(1min));
  if (m < 1) m = 1;
  return fmt::format("{:.0f} {}", m, m == 1 ? "minute" : "minutes");
}

// The white space at text[i] (Unicode Z categories, tab and line breaks), as
// its length in bytes, or 0.
size_t whiteSpaceAt(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto at = [&](size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && at(1) == 0x80) {
    const unsigned c2 = at(2);
    if ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) return 3;
  }
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
  return 0;
}

std::string collapseWhiteSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  size_t i = 0;
  while (i < text.size()) {
    if (const size_t n = whiteSpaceAt(text, i)) {
      pendingSpace = !out.empty();
      i += n;
      continue;
    }
    if (pendingSpace) out.push_back(' ');
    pendingSpace = false;
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace

// ---- Search structures built once per prepared input ----

namespace detail {

// A load list's times, ascending, and the entries that carry replies with
// prefix sums of their replies. Recorded writes carry none, so the reply list
// is usually short. Order among equal times does not matter to any query.
//
// The times are the owned `head_`, followed, when the planned part comes as a
// kept load, by that load read in place with every time before `floor_` (the
// check's now) raised to it. Raising keeps the order, so the kept times stay
// sorted; the head then holds only recorded writes, none after the floor.
struct SortedLoad {
  SortedLoad() = default;

  // From the input lists, as prepare() would place them.
  SortedLoad(const std::optional<std::vector<Timestamp>>& writes,
             const std::optional<std::vector<Planned>>& planned, double now) {
    std::vector<std::pair<double, double>> ahead;
    if (planned) {
      ahead.reserve(planned->size());
      for (const auto& p : *planned)
        ahead.emplace_back(std::max(ms(p.at), now), static_cast<double>(p.replies.value_or(0)));
    }
    std::sort(ahead.begin(), ahead.end());
    fill(writes, ahead);
  }

  // From the recorded writes and a kept planned load.
  SortedLoad(const std::optional<std::vector<Timestamp>>& writes,
             std::shared_ptr<const PlannedLoad> planned, double now) {
    if (writes) {
      head_.reserve(writes->size());
      for (const auto& d : *writes) head_.push_back(ms(d));
      if (!std::is_sorted(head_.begin(), head_.end())) std::sort(head_.begin(), head_.end());
    }
    if (!planned || planned->empty()) {
      replyPrefix_.push_back(0);
      return;
    }
    if (head_.empty() || !(head_.back() > now)) {
      tail_ = std::move(planned);
      floor_ = now;
      return;
    }
    // A recorded write after now (a clock set back) lies among the planned
    // times: the load is laid out whole, as from lists.
    std::vector<std::pair<double, double>> ahead;
    ahead.reserve(planned->size());
    for (size_t i = 0; i < planned->size(); ++i)
      ahead.emplace_back(std::max(planned->t[i], now), planned->repliesAt(i));
    std::sort(ahead.begin(), ahead.end());
    std::vector<double> recorded = std::move(head_);
    head_.clear();
    fill(recorded, ahead);
  }

  // From a prepared load list.
  explicit SortedLoad(const std::vector<Weighted>& load) {
    std::vector<std::pair<double, double>> withReplies;
    head_.reserve(load.size());
    for (const auto& e : load) {
      head_.push_back(e.t);
      withReplies.emplace_back(e.t, e.replies);
    }
    if (!std::is_sorted(head_.begin(), head_.end())) std::sort(head_.begin(), head_.end());
    std::sort(withReplies.begin(), withReplies.end());
    addReplies(withReplies);
  }

  size_t size() const { return head_.size() + (tail_ ? tail_->t.size() : 0); }
  // The i-th time, ascending.
  double at(size_t i) const {
    return i < head_.size() ? head_[i] : std::max(tail_->t[i - head_.size()], floor_);
  }

  // Entries with e.t <= x.
  size_t upper(double x) const {
    size_t n = static_cast<size_t>(std::upper_bound(head_.begin(), head_.end(), x) - head_.begin());
    // Raised times are at least the floor: none lies at or below an x under it.
    if (tail_ && !(x < floor_))
      n += static_cast<size_t>(std::upper_bound(tail_->t.begin(), tail_->t.end(), x) -
                               tail_->t.begin());
    return n;
  }
  // Entries with e.t < x.
  size_t lower(double x) const {
    size_t n = static_cast<size_t>(std::lower_bound(head_.begin(), head_.end(), x) - head_.begin());
    if (tail_ && x > floor_)
      n += static_cast<size_t>(std::lower_bound(tail_->t.begin(), tail_->t.end(), x) -
                               tail_->t.begin());
    return n;
  }
  // Units over the entries with a < e.t <= b (every entry has posts 1).
  double sum(UnitKind kind, double a, double b) const {
    if (!(a < b)) return 0;
    const size_t lo = upper(a);
    const size_t hi = upper(b);
    const double count = hi > lo ? static_cast<double>(hi - lo) : 0;
    if (kind == UnitKind::posts) return count;
    const double replies = replySum(a, b);
    return kind == UnitKind::replies ? replies : count + replies;
  }
  // Entries strictly between a and b.
  size_t countOpen(double a, double b) const {
    const size_t lo = upper(a);
    const size_t hi = lower(b);
    return hi > lo ? hi - lo : 0;
  }

 private:
  // The sorted recorded writes and the sorted planned (time, replies) pairs.
  template <class Writes>
  void fill(const Writes& writes, const std::vector<std::pair<double, double>>& ahead) {
    if constexpr (std::is_same_v<Writes, std::vector<double>>) {
      head_ = writes;
    } else {
      head_.reserve((writes ? writes->size() : 0) + ahead.size());
      if (writes)
        for (const auto& d : *writes) head_.push_back(ms(d));
      if (!std::is_sorted(head_.begin(), head_.end())) std::sort(head_.begin(), head_.end());
    }
    const auto mid = head_.size();
    for (const auto& [at, replies] : ahead) head_.push_back(at);
    if (mid > 0 && mid < head_.size() && head_[mid] < head_[mid - 1])
      std::inplace_merge(head_.begin(), head_.begin() + static_cast<std::ptrdiff_t>(mid),
                         head_.end());
    addReplies(ahead);
  }
  void addReplies(const std::vector<std::pair<double, double>>& sorted) {
    replyPrefix_.push_back(0);
    for (const auto& [at, replies] : sorted) {
      if (replies == 0) continue;
      replyT_.push_back(at);
      replyPrefix_.push_back(replyPrefix_.back() + replies);
    }
  }
  double replySum(double a, double b) const {
    const std::vector<double>& times = tail_ ? tail_->replyT : replyT_;
    const std::vector<double>& prefix = tail_ ? tail_->replyPrefix : replyPrefix_;
    if (times.empty()) return 0;
    const auto upperOf = [&](double x) -> size_t {
      if (tail_ && x < floor_) return 0;
      return static_cast<size_t>(std::upper_bound(times.begin(), times.end(), x) - times.begin());
    };
    const size_t lo = upperOf(a);
    const size_t hi = upperOf(b);
    return hi > lo ? prefix[hi] - prefix[lo] : 0;
  }

  std::vector<double> head_;
  std::shared_ptr<const PlannedLoad> tail_;
  double floor_ = 0;
  std::vector<double> replyT_;       // times of the head's entries with replies, ascending
  std::vector<double> replyPrefix_;  // replyPrefix_[i] = replies of the first i of them
};

// The parts of one quota line that do not depend on the evaluated time.
struct QuotaPlan {
  std::string name;
  std::string label;
  const char* suffix = "";
  double limit = 0;
  double windowHours = 0;
  double window = 0;
  bool isApp = false;
  bool assumed = false;
  UnitKind kind = UnitKind::posts;
  double thisUnits = 0;
  bool hasReal = false;
  double realUsed = 0;
  double realAt = 0;
  std::optional<double> resetAt;
};

struct LoadIndex {
  // The account's own load does not depend on the developer app, so the
  // inputs tried for other apps share it.
  std::shared_ptr<const SortedLoad> ownPart;
  SortedLoad app;
  double now = 0;
  double cap = 0;
  double gap = 0;
  std::vector<QuotaPlan> quotas;
  int64_t callWeight = 1;

  const SortedLoad& own() const { return *ownPart; }

  double sum(const QuotaPlan& q, double a, double b) const {
    double s = own().sum(q.kind, a, b);
    if (q.isApp) s += app.sum(q.kind, a, b);
    return s;
  }

  double usedAt(const QuotaPlan& q, double t) const {
    if (q.hasReal && q.resetAt) {
      if (t < *q.resetAt) return q.realUsed + sum(q, q.realAt, t);
      return sum(q, std::max(*q.resetAt, t - q.window), t);
    }
    if (q.hasReal && t - q.window < q.realAt) {
      return std::max(0.0, q.realUsed - sum(q, q.realAt - q.window, t - q.window)) +
             sum(q, q.realAt, t);
    }
    return sum(q, t - q.window, t);
  }
};

}  // namespace detail

namespace {

using detail::LoadIndex;
using detail::QuotaPlan;
using detail::SortedLoad;

std::vector<Weighted> buildLoad(const std::optional<std::vector<Timestamp>>& writes,
                                const std::optional<std::vector<Planned>>& planned, double now) {
  const size_t pastCount = writes ? writes->size() : 0;
  std::vector<Weighted> out;
  out.reserve(pastCount + (planned ? planned->size() : 0));
  if (writes)
    for (const auto& d : *writes) out.push_back(Weighted{ms(d), 1, 0});
  if (planned)
    for (const auto& p : *planned)
      out.push_back(
          Weighted{std::max(ms(p.at), now), 1, static_cast<double>(p.replies.value_or(0))});

  // The same order as a stable sort of writes followed by planned. Recorded
  // writes differ only in their time, so they need no stable sort; planned
  // ones do; then the two runs merge with writes first at equal times. Loads
  // usually arrive in time order, and then nothing moves.
  auto byTime = [](const Weighted& a, const Weighted& b) { return a.t < b.t; };
  const auto mid = out.begin() + static_cast<std::ptrdiff_t>(pastCount);
  if (!std::is_sorted(out.begin(), mid, byTime)) std::sort(out.begin(), mid, byTime);
  if (!std::is_sorted(mid, out.end(), byTime)) std::stable_sort(mid, out.end(), byTime);
  if (mid != out.begin() && mid != out.end() && byTime(*mid, *(mid - 1)))
    std::inplace_merge(out.begin(), mid, out.end(), byTime);
  return out;
}

std::vector<QuotaPlan> planQuotas(const Input& input, const LoadIndex& index) {
  std::vector<std::string> names;
  for (const auto& b : builtInQuotas(input.network))
    if (!contains(names, b.name)) names.push_back(b.name);
  if (input.quotas)
    for (const auto& q : *input.quotas)
      if (!startsWith(q.name, "meta_") && !contains(names, q.name)) names.push_back(q.name);

  const double replies = static_cast<double>(input.replies.value_or(0));
  std::vector<QuotaPlan> out;
  for (const auto& name : names) {
    const Quota* reported = nullptr;
    if (input.quotas)
      for (const auto& q : *input.quotas)
        if (q.name == name) {
          reported = &q;
          break;
        }
    const Quota* real = reported && !reported->assumed.value_or(false) ? reported : nullptr;
    const BuiltInQuota* builtIn = nullptr;
    for (const auto& b : builtInQuotas(input.network))
      if (b.name == name) {
        builtIn = &b;
        break;
      }

    QuotaPlan q;
    q.name = name;
    if (real) {
      q.limit = real->limit;
      q.windowHours = real->windowHours;
    } else if (reported) {
      q.limit = reported->limit;
      q.windowHours = reported->windowHours;
    } else if (builtIn) {
      q.limit = builtIn->limit;
      q.windowHours = builtIn->windowHours;
    } else {
      continue;
    }
    if (q.limit <= 0) continue;
    q.assumed = !real &&
                ((reported && reported->assumed.value_or(false)) || contains(assumedTiers(), name));
    q.isApp = contains(appQuotas(), name);
    q.window = q.windowHours * ms(1h);
    q.kind = unitKind(name, input.network);
    q.thisUnits = unitsOf(q.kind, Weighted{0, 1, replies});
    if (q.thisUnits == 0) continue;
    if (real) {
      q.hasReal = true;
      q.realUsed = real->used;
      q.realAt = ms(real->at);
      if (real->resetAt) q.resetAt = ms(*real->resetAt);
    }
    if (q.assumed) {
      const double own24 = index.sum(q, index.now - ms(24h), index.now);
      if (q.limit <= own24) continue;
    }
    q.label = quotaLabel(name).value_or(name);
    q.suffix = real        ? ""
               : q.assumed ? " (assumed lowest tier until the network reports its counter)"
                           : " (counted from our own posts)";
    out.push_back(std::move(q));
  }
  return out;
}

// The search structures of an input whose loads are given.
std::shared_ptr<const LoadIndex> buildIndex(const Input& input, double now,
                                            std::shared_ptr<const SortedLoad> own, SortedLoad app) {
  auto index = std::make_shared<LoadIndex>();
  index->ownPart = std::move(own);
  index->app = std::move(app);
  index->now = now;
  index->cap = static_cast<double>(input.caps.postsPerDay);
  index->gap = static_cast<double>(input.caps.minSecondsBetweenWrites) * 1000.0;
  index->quotas = planQuotas(input, *index);
  index->callWeight =
      callWeight(input.network, input.mediaCount.value_or(0), input.hasVideo.value_or(false));
  return index;
}

// The search structures straight from an input, without the load lists.
std::shared_ptr<const LoadIndex> indexInput(const Input& input) {
  const double now = ms(input.now);
  return buildIndex(input, now,
                    std::make_shared<const SortedLoad>(input.writes, input.planned, now),
                    SortedLoad(input.appWrites, input.appPlanned, now));
}

// The same for a post's target, whose planned parts may come as kept loads.
std::shared_ptr<const LoadIndex> indexTarget(const PostTarget& target) {
  const Input& input = target.input;
  const double now = ms(input.now);
  auto own = target.ownPlanned
                 ? std::make_shared<const SortedLoad>(input.writes, target.ownPlanned, now)
                 : std::make_shared<const SortedLoad>(input.writes, input.planned, now);
  SortedLoad app = target.appPlanned ? SortedLoad(input.appWrites, target.appPlanned, now)
                                     : SortedLoad(input.appWrites, input.appPlanned, now);
  return buildIndex(input, now, std::move(own), std::move(app));
}

// The index of a prepared input; rebuilt from its lists when the value was
// not made by prepare().
std::shared_ptr<const LoadIndex> indexOf(const Prepared& p) {
  if (p.index && p.index->now == p.now && p.index->own().size() == p.own.size() &&
      p.index->app.size() == p.app.size())
    return p.index;
  return buildIndex(p.input, p.now, std::make_shared<const SortedLoad>(p.own), SortedLoad(p.app));
}

// The daily-cap count at t: the most own posts, this one included, in any
// 24-hour window that contains t. The windows worth counting end at t or at
// an own entry in the next 24 hours; those are planned posts, usually few.
double dailyWorst(const LoadIndex& index, double t) {
  const SortedLoad& own = index.own();
  double worst = own.sum(UnitKind::posts, t - ms(24h), t) + 1;
  const size_t lo = own.upper(t);
  const size_t hi = own.lower(t + ms(24h));
  for (size_t i = lo; i < hi; ++i) {
    if (i + 1 < hi && own.at(i + 1) == own.at(i)) continue;  // same end, same count
    const double end = own.at(i);
    worst = std::max(worst, static_cast<double>(i + 1 - own.upper(end - ms(24h))) + 1);
  }
  return worst;
}

// passes(evaluate(input, t)) without building the lines.
bool passesAt(const Input& input, const LoadIndex& index, double t) {
  if (input.blocks)
    for (const auto& b : *input.blocks)
      if (t < ms(b.until)) return false;
  if (index.gap > 0 && index.own().countOpen(t - index.gap, t + index.gap) > 0) return false;
  if (index.cap > 0 && dailyWorst(index, t) > index.cap) return false;
  for (const auto& q : index.quotas) {
    if (q.assumed) continue;
    if (index.usedAt(q, t) + q.thisUnits > q.limit) return false;
  }
  return true;
}

// The entry time e in (lo, hi] of either load that the quota counts from which
// on the units in (e, hi], this post's included, fit the limit: the first
// window start at which the entries of (lo, hi] alone no longer hold it back.
// None when even an empty window does not fit.
std::optional<double> quotaRelief(const LoadIndex& index, const QuotaPlan& q, double lo,
                                  double hi) {
  if (q.thisUnits > q.limit) return std::nullopt;
  const auto fits = [&](double e) { return index.sum(q, e, hi) + q.thisUnits <= q.limit; };
  double best = std::numeric_limits<double>::infinity();
  const auto scan = [&](const SortedLoad& load) {
    // Starts at later entries leave fewer units, so the fitting ones form a tail.
    size_t a = load.upper(lo), b = load.upper(hi);
    while (a < b) {
      const size_t mid = a + (b - a) / 2;
      if (fits(load.at(mid)))
        b = mid;
      else
        a = mid + 1;
    }
    if (a < load.upper(hi)) best = std::min(best, load.at(a));
  };
  scan(index.own());
  if (q.isApp) scan(index.app);
  // The window at lo fails, so some entry of (lo, hi] fits (the last one
  // leaves none); lo itself promises nothing, should none be found.
  return std::isinf(best) ? lo : best;
}

// When the rules hold a post back at t: none; otherwise a time L > t such
// that they hold it back at every time in [t, L) too (infinity: at every
// later time). Each rule that fails gives such a time from the sorted load
// alone; the latest of them holds, since some rule fails throughout.
std::optional<double> heldUntil(const Input& input, const LoadIndex& index, double t) {
  constexpr double never = std::numeric_limits<double>::infinity();
  double until = t;
  bool held = false;
  const auto hold = [&](double l) {
    held = true;
    until = std::max(until, l);
  };
  if (input.blocks)
    for (const auto& b : *input.blocks)
      if (t < ms(b.until)) hold(ms(b.until));

  const SortedLoad& own = index.own();
  if (index.gap > 0) {
    const double gap = index.gap;
    // Held while some entry lies within the gap: to the end of the run of
    // entries whose open gap intervals overlap.
    const size_t lo = own.upper(t - gap);
    size_t hi = own.lower(t + gap);
    if (hi > lo) {
      while (hi < own.size() && own.at(hi) - gap < own.at(hi - 1) + gap) ++hi;
      hold(own.at(hi - 1) + gap);
    }
  }

  if (index.cap > 0) {
    const double cap = index.cap;
    // The 24 hours up to t: the count of its entries still after t' - 24h
    // keeps the window ending at t' over the cap while it needs no more.
    const size_t hi = own.upper(t);
    const double past = own.sum(UnitKind::posts, t - ms(24h), t) + 1;
    if (past > cap) {
      const auto need = static_cast<size_t>(std::floor(cap - 1)) + 1;  // count + 1 > cap
      hold(need <= hi ? own.at(hi - need) + ms(24h) : never);
    }
    // A full window ending at a later own entry e holds every time up to e;
    // the latest such e counts, so the search runs from the last.
    const size_t end = own.lower(t + ms(24h));
    for (size_t i = end; i > hi; --i) {
      const double e = own.at(i - 1);
      if (i < end && own.at(i) == e) continue;  // the window of the last of equal times
      if (static_cast<double>(i - own.upper(e - ms(24h))) + 1 > cap) {
        hold(e);
        break;
      }
    }
  }

  for (const auto& q : index.quotas) {
    if (q.assumed) continue;
    if (!(index.usedAt(q, t) + q.thisUnits > q.limit)) continue;
    if (q.hasReal && q.resetAt && t < *q.resetAt) {
      // The reported count only grows until the counter resets.
      hold(*q.resetAt);
    } else if (q.hasReal && !q.resetAt && t - q.window < q.realAt) {
      // The reported count ages out in a way the load does not show: no leap.
      hold(t);
    } else {
      // Windows (max(reset, t' - w), t'] keep the units of (.., t] that
      // still lie after their start.
      const double lo = q.hasReal && q.resetAt ? std::max(*q.resetAt, t - q.window) : t - q.window;
      const auto e = quotaRelief(index, q, lo, t);
      hold(e ? *e + q.window : never);
    }
  }
  if (!held) return std::nullopt;
  return until;
}

std::vector<RateLimitEntry> evaluateWith(const Input& input, const LoadIndex& index, double t) {
  std::vector<RateLimitEntry> lines;

  // Blocks the network imposed and that still run at t.
  if (input.blocks) {
    for (const auto& b : *input.blocks) {
      if (!(t < ms(b.until))) continue;
      const char* subject = scopeSubject(b.scope);
      RateLimitEntry e;
      e.kind = RateLimitKind::block;
      e.scope = b.scope;
      e.level = RateCheckLevel::blocked;
      e.label = fmt::format("Paused by the network ({})", subject);
      e.until = toDate(ms(b.until));
      e.message = fmt::format("{}: {} is paused until {}.", b.reason, subject, formatTime(b.until));
      lines.push_back(std::move(e));
    }
  }

  // The account's own posts per 24 hours.
  if (index.cap > 0) {
    const double worst = dailyWorst(index, t);
    const double cap = index.cap;
    RateLimitEntry e;
    e.kind = RateLimitKind::dailyCap;
    e.scope = RateLimitScope::account;
    e.level = worst > cap               ? RateCheckLevel::blocked
              : worst / cap > warnShare ? RateCheckLevel::warn
                                        : RateCheckLevel::ok;
    e.label = "Our cap for this account (posts per 24 hours)";
    e.used = worst;
    e.limit = cap;
    e.windowHours = 24;
    e.message = worst > cap
                    ? fmt::format(
                          "may go over our cap of {} posts in 24 hours for this account ({} "
                          "others already fall in the same 24 hours).",
                          num(cap), num(worst - 1))
                    : fmt::format("{} of our cap of {} posts in 24 hours for this account.",
                                  num(worst), num(cap));
    lines.push_back(std::move(e));
  }

  // The account's own minimum time between posts.
  if (index.gap > 0) {
    const double gap = index.gap;
    const size_t lo = index.own().upper(t - gap);
    const size_t hi = index.own().lower(t + gap);
    if (hi > lo) {
      const double shift = index.own().at(hi - 1) + gap - t;
      RateLimitEntry e;
      e.kind = RateLimitKind::minGap;
      e.scope = RateLimitScope::account;
      e.level = RateCheckLevel::warn;
      e.label = "Our minimum time between posts on this account";
      e.message = fmt::format(
          "another post on this account is within {}, so this one may go out up to {} later.",
          wholeMinutes(gap), wholeMinutes(shift));
      lines.push_back(std::move(e));
    }
  }

  // Network quotas, reported or built in.
  for (const auto& q : index.quotas) {
    const double m = index.usedAt(q, t) + q.thisUnits;
    RateLimitEntry e;
    e.kind = RateLimitKind::networkQuota;
    e.scope = q.isApp ? RateLimitScope::app : RateLimitScope::account;
    if (q.assumed) {
      e.level = (m > q.limit || m / q.limit > warnShareShared) ? RateCheckLevel::warn
                                                               : RateCheckLevel::ok;
    } else {
      e.level = m > q.limit               ? RateCheckLevel::blocked
                : m / q.limit > warnShare ? RateCheckLevel::warn
                                          : RateCheckLevel::ok;
    }
    e.label = q.label;
    e.used = m;
    e.limit = q.limit;
    e.windowHours = q.windowHours;
    std::string head = m > q.limit ? fmt::format("may go over the {}: about {}", q.label, num(m))
                                   : fmt::format("about {}", num(m));
    e.message = fmt::format("{} of {} in {} hours at this time{}.", head, num(q.limit),
                            num(q.windowHours), q.suffix);
    lines.push_back(std::move(e));
  }

  // Meta's hourly call budgets, while their reports are fresh.
  if (input.quotas) {
    const int64_t o = index.callWeight;
    const int64_t mediaCount = input.mediaCount.value_or(0);
    const bool hasVideo = input.hasVideo.value_or(false);
    for (const auto& q : *input.quotas) {
      if (!startsWith(q.name, "meta_")) continue;
      if (!(t < ms(q.at) + std::max(q.windowHours, 1.0) * ms(1h))) continue;
      const double n = std::floor(q.used + 0.5);
      const bool appWide = q.name == "meta_app_usage";
      const int64_t m = appWide
                            ? static_cast<int64_t>(index.own().countOpen(t - ms(1h), t + ms(1h)) +
                                                   index.app.countOpen(t - ms(1h), t + ms(1h)))
                            : 0;
      const bool heavy = saturatingAdd(o, saturatingMul(2, m)) > 4;
      const bool warn = n >= 80 || (n >= 60 && heavy);
      std::string extra;
      if (warn && heavy) {
        if (mediaCount > 1)
          extra += fmt::format(" This carousel needs about {} calls ({} containers).", o,
                               saturatingAdd(mediaCount, 1));
        else if (hasVideo)
          extra += fmt::format(
              " This video needs about {} calls (status checks while it processes).", o);
        if (m >= 1)
          extra += fmt::format(
              " {} other post(s) on this developer app go out within the same hour.", m);
      }
      RateLimitEntry e;
      e.kind = RateLimitKind::appUsage;
      e.scope = appWide ? RateLimitScope::app : RateLimitScope::account;
      e.level = warn ? RateCheckLevel::warn : RateCheckLevel::ok;
      e.label = quotaLabel(q.name).value_or(q.name);
      e.used = n;
      e.limit = 100;
      e.windowHours = 1;
      e.message = fmt::format("{} was at {}% at {}.{}", e.label, num(n), formatTime(q.at), extra);
      lines.push_back(std::move(e));
    }
  }
  return lines;
}

// The candidate times after t, produced lazily in ascending order. Each own or
// app entry yields its candidates as one ascending stream per offset, so the
// streams are merged instead of sorted.
class CandidateStream {
 public:
  CandidateStream(const Input& input, const LoadIndex& index, double t)
      : horizon_(t + ms(std::chrono::weeks(1))) {
    if (input.blocks)
      for (const auto& b : *input.blocks) fixed_.push_back(ms(b.until) + ms(1min));
    addLoad(index.own(), ms(24h), ms(1min), t);
    addLoad(index.app, ms(24h), ms(1min), t);
    if (index.gap > 0) {
      addLoad(index.own(), index.gap, 1000, t);
      addLoad(index.app, index.gap, 1000, t);
    }
    if (input.quotas) {
      for (const auto& q : *input.quotas) {
        const double w = q.windowHours * ms(1h);
        fixed_.push_back(ms(q.at) + w + ms(1min));
        if (q.resetAt) fixed_.push_back(ms(*q.resetAt) + ms(1min));
        addLoad(index.own(), w, ms(1min), t);
      }
    }
    for (int i = 1; i <= 168; ++i) fixed_.push_back(t + i * ms(1h));
    std::erase_if(fixed_, [&](double c) { return !(t < c && c <= horizon_); });
    std::sort(fixed_.begin(), fixed_.end());
    streams_.push_back(Stream{Times{&fixed_, nullptr}, 0, 0, 0});
  }
  CandidateStream(const CandidateStream&) = delete;
  CandidateStream& operator=(const CandidateStream&) = delete;

  // Leaves out every candidate at or before x.
  void skipTo(double x) {
    for (auto& s : streams_) {
      size_t lo = s.i, hi = s.times.size();
      while (lo < hi) {
        s.i = lo + (hi - lo) / 2;
        const double v = s.value();
        if (v <= x || std::isnan(v))
          lo = s.i + 1;
        else
          hi = s.i;
      }
      s.i = lo;
    }
  }

  // The next candidate, each value once; none when exhausted.
  std::optional<double> next() {
    for (;;) {
      Stream* best = nullptr;
      double bestValue = 0;
      for (auto& s : streams_) {
        if (s.i >= s.times.size()) continue;
        const double v = s.value();
        if (!(v <= horizon_)) {
          s.i = s.times.size();
          continue;
        }
        if (!best || v < bestValue) {
          best = &s;
          bestValue = v;
        }
      }
      if (!best) return std::nullopt;
      ++best->i;
      if (last_ && *last_ == bestValue) continue;
      last_ = bestValue;
      return bestValue;
    }
  }

 private:
  // A list of times, ascending: the fixed candidates or a load's.
  struct Times {
    const std::vector<double>* plain = nullptr;
    const SortedLoad* load = nullptr;
    double at(size_t i) const { return plain ? (*plain)[i] : load->at(i); }
    size_t size() const { return plain ? plain->size() : load->size(); }
    bool empty() const { return size() == 0; }
  };
  // The values (times[i] + a) + b, written as the candidate rules add them.
  struct Stream {
    Times times;
    size_t i;
    double a;
    double b;
    double value() const { return (times.at(i) + a) + b; }
  };

  void addLoad(const SortedLoad& load, double a, double b, double t) {
    const Times times{nullptr, &load};
    if (times.empty()) return;
    Stream s{times, 0, a, b};
    // First entry whose candidate lies after t; candidates rise with the times.
    size_t lo = 0, hi = times.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      s.i = mid;
      const double v = s.value();
      if (v <= t || std::isnan(v))
        lo = mid + 1;
      else
        hi = mid;
    }
    s.i = lo;
    if (s.i < times.size()) streams_.push_back(s);
  }

  double horizon_;
  std::vector<double> fixed_;
  std::vector<Stream> streams_;
  std::optional<double> last_;
};

std::optional<double> searchFrom(const Input& input, const LoadIndex& index, double t,
                                 Search search) {
  CandidateStream stream(input, index, t);
  std::optional<double> lastTried;
  while (const auto c = stream.next()) {
    if (*c == t) continue;
    const double rounded = std::ceil(*c / ms(1min)) * ms(1min);
    // Rounded candidates only rise, and a minute already tried fails again.
    if (lastTried && *lastTried == rounded) continue;
    lastTried = rounded;
    if (search == Search::everyCandidate) {
      if (passesAt(input, index, rounded)) return rounded;
      continue;
    }
    const auto held = heldUntil(input, index, rounded);
    if (!held) return rounded;
    // A candidate c rounds up to less than c + 1 min: those at or before
    // held - 1 min are tried below it, where the rules still hold back.
    if (*held > rounded) stream.skipTo(*held - ms(1min));
  }
  return std::nullopt;
}

struct TargetOutcome {
  TargetRateCheck check;
  std::shared_ptr<const LoadIndex> index;
  bool passed = false;
};

// The input tried on another developer app: its app blocks, app quotas and
// app load replace the account's; the own load is shared, not copied.
Input otherAppInput(const Input& input, const OtherApp& other) {
  Input copy;
  copy.now = input.now;
  copy.at = input.at;
  copy.network = input.network;
  copy.caps = input.caps;
  copy.replies = input.replies;
  copy.mediaCount = input.mediaCount;
  copy.hasVideo = input.hasVideo;
  std::vector<Block> blocks;
  if (input.blocks)
    for (const auto& b : *input.blocks)
      if (b.scope != RateLimitScope::app) blocks.push_back(b);
  if (other.blocks) blocks.insert(blocks.end(), other.blocks->begin(), other.blocks->end());
  copy.blocks = std::move(blocks);
  std::vector<Quota> quotas;
  if (input.quotas)
    for (const auto& q : *input.quotas)
      if (!contains(appQuotas(), q.name)) quotas.push_back(q);
  if (other.quotas) quotas.insert(quotas.end(), other.quotas->begin(), other.quotas->end());
  copy.quotas = std::move(quotas);
  copy.appPlanned = other.appPlanned.value_or(std::vector<Planned>{});
  copy.appWrites = other.appWrites.value_or(std::vector<Timestamp>{});
  return copy;
}

TargetOutcome checkIndexed(const Input& input, std::shared_ptr<const LoadIndex> index,
                           Search search) {
  const double now = index->now;
  const double t = input.at ? std::max(now, ms(*input.at)) : now;
  auto lines = evaluateWith(input, *index, t);
  const bool passed = passes(lines);

  TargetRateCheck check;
  check.level = worstLevel(lines);
  check.at = toDate(t);
  check.checkedAt = toDate(now);
  if (!passed && search != Search::none)
    if (const auto s = searchFrom(input, *index, t, search)) check.suggestedTime = toDate(*s);

  std::vector<std::string> messages;
  bool appLine = false;
  for (const auto& line : lines) {
    if (line.level == RateCheckLevel::ok) continue;
    messages.push_back(line.message);
    if (line.scope == RateLimitScope::app) appLine = true;
  }

  if (appLine && input.otherApps && !input.otherApps->empty()) {
    std::vector<std::string> roomy;
    for (const auto& other : *input.otherApps) {
      const Input alt = otherAppInput(input, other);
      const auto altIndex =
          buildIndex(alt, now, index->ownPart, SortedLoad(alt.appWrites, alt.appPlanned, now));
      const auto altLines = evaluateWith(alt, *altIndex, t);
      const bool crowded = std::any_of(altLines.begin(), altLines.end(), [](const auto& l) {
        return l.scope == RateLimitScope::app && l.level != RateCheckLevel::ok;
      });
      if (!crowded) roomy.push_back(other.label);
    }
    if (!roomy.empty()) {
      const bool several = roomy.size() > 1;
      std::string joined;
      for (size_t i = 0; i < roomy.size(); ++i) {
        if (i) joined += ", ";
        joined += roomy[i];
      }
      messages.push_back(fmt::format(
          "Your other developer app{} {} ha{} room: connect this account there to use it.",
          several ? "s" : "", joined, several ? "ve" : "s"));
      check.otherApps = std::move(roomy);
    }
  }

  if (!messages.empty()) {
    std::string joined;
    for (size_t i = 0; i < messages.size(); ++i) {
      if (i) joined += ' ';
      joined += messages[i];
    }
    check.message = std::move(joined);
  }
  check.limits = std::move(lines);
  return TargetOutcome{std::move(check), std::move(index), passed};
}

}  // namespace

// ---- Constants ----

const std::vector<std::string>& appQuotas() {
  static const NoDestructor<std::vector<std::string>> names(
      std::vector<std::string>{"x_app_24h", "meta_app_usage"});
  return *names;
}

const std::vector<std::string>& assumedTiers() {
  static const NoDestructor<std::vector<std::string>> names(
      std::vector<std::string>{"x_user_24h", "x_app_24h"});
  return *names;
}

const std::vector<TargetStatus>& plannedStatuses() {
  static const NoDestructor<std::vector<TargetStatus>> statuses(
      std::vector<TargetStatus>{TargetStatus::queued, TargetStatus::scheduledNative,
                                TargetStatus::publishing, TargetStatus::rateLimited});
  return *statuses;
}

std::optional<std::string> quotaLabel(std::string_view name) {
  static const NoDestructor<std::map<std::string, std::string, std::less<>>> labels(
      std::map<std::string, std::string, std::less<>>{
          {"instagram_posts", "Instagram publishing limit"},
          {"threads_posts", "Threads publishing limit (posts)"},
          {"threads_replies", "Threads publishing limit (replies)"},
          {"x_user_24h", "X 24-hour post limit for this account"},
          {"x_app_24h", "X 24-hour post limit for the developer app"},
          {"tiktok_posts", "TikTok daily post limit per creator (about 15)"},
          {"meta_app_usage", "Meta hourly call limit of the developer app"},
          {"meta_account_usage", "Meta hourly call limit for this account"},
      });
  const auto it = labels->find(name);
  if (it == labels->end()) return std::nullopt;
  return it->second;
}

const std::vector<BuiltInQuota>& builtInQuotas(Network network) {
  return NetworkCatalog::facts(network).quotas;
}

// ---- Loads ----

PlannedLoad PlannedLoad::of(std::vector<Entry> entries) {
  if (!std::is_sorted(entries.begin(), entries.end())) std::sort(entries.begin(), entries.end());
  PlannedLoad load;
  load.t.reserve(entries.size());
  load.replyPrefix.push_back(0);
  for (const Entry& e : entries) {
    load.t.push_back(e.t);
    if (e.replies == 0) {
      if (!load.replies.empty()) load.replies.push_back(0);
      continue;
    }
    // The first entry with replies: those before it had none.
    if (load.replies.empty()) {
      load.replies.reserve(entries.size());
      load.replies.assign(load.t.size() - 1, 0);
    }
    load.replies.push_back(e.replies);
    load.replyT.push_back(e.t);
    load.replyPrefix.push_back(load.replyPrefix.back() + e.replies);
  }
  return load;
}

PlannedLoad PlannedLoad::merged(const std::vector<const PlannedLoad*>& loads) {
  std::vector<Entry> entries;
  size_t total = 0;
  for (const PlannedLoad* load : loads) total += load->size();
  entries.reserve(total);
  for (const PlannedLoad* load : loads) {
    const auto mid = entries.size();
    for (size_t i = 0; i < load->size(); ++i) entries.push_back({load->t[i], load->repliesAt(i)});
    std::inplace_merge(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(mid),
                       entries.end());
  }
  return of(std::move(entries));
}

PlannedLoad PlannedLoad::changed(std::vector<Entry> removed, std::vector<Entry> added) const {
  std::sort(removed.begin(), removed.end());
  std::sort(added.begin(), added.end());
  std::vector<Entry> entries;
  entries.reserve(size() + added.size());
  size_t r = 0, a = 0;
  for (size_t i = 0; i < size(); ++i) {
    const Entry e{t[i], repliesAt(i)};
    while (r < removed.size() && removed[r] < e) ++r;
    if (r < removed.size() && removed[r] == e) {
      ++r;
      continue;
    }
    while (a < added.size() && added[a] < e) entries.push_back(added[a++]);
    entries.push_back(e);
  }
  while (a < added.size()) entries.push_back(added[a++]);
  return of(std::move(entries));
}

PlannedLoad::Entry PlannedLoad::entryOf(const Planned& planned) {
  return entryOf(planned.at, planned.replies);
}

PlannedLoad::Entry PlannedLoad::entryOf(std::optional<Timestamp> at,
                                        std::optional<int64_t> replies) {
  return Entry{at ? ms(*at) : -std::numeric_limits<double>::infinity(),
               static_cast<double>(replies.value_or(0))};
}

std::vector<Planned> PlannedLoad::planned(Timestamp now) const {
  std::vector<Planned> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) {
    Planned p;
    p.at = t[i] < ms(now) ? now : Timestamp{static_cast<int64_t>(t[i])};
    if (repliesAt(i) != 0) p.replies = static_cast<int64_t>(repliesAt(i));
    out.push_back(p);
  }
  // Those raised to now come first; among them, as among any equal times,
  // fewer replies first.
  const auto atNow = out.begin() + (std::upper_bound(t.begin(), t.end(), ms(now)) - t.begin());
  std::stable_sort(out.begin(), atNow, [](const Planned& a, const Planned& b) {
    return a.replies.value_or(0) < b.replies.value_or(0);
  });
  return out;
}

Prepared prepare(const Input& input) {
  Prepared p;
  p.input = input;
  p.now = ms(input.now);
  p.own = buildLoad(input.writes, input.planned, p.now);
  p.app = buildLoad(input.appWrites, input.appPlanned, p.now);
  p.index =
      buildIndex(p.input, p.now, std::make_shared<const SortedLoad>(p.own), SortedLoad(p.app));
  return p;
}

double units(std::string_view name, Network network, const Weighted& entry) {
  return unitsOf(unitKind(name, network), entry);
}

double windowSum(const std::vector<Weighted>& load, std::string_view name, Network network,
                 double a, double b) {
  const UnitKind kind = unitKind(name, network);
  double total = 0;
  for (const auto& e : load)
    if (a < e.t && e.t <= b) total += unitsOf(kind, e);
  return total;
}

// ---- Evaluation ----

std::vector<RateLimitEntry> evaluate(const Prepared& prepared, double t) {
  const auto index = indexOf(prepared);
  return evaluateWith(prepared.input, *index, t);
}

bool passes(const std::vector<RateLimitEntry>& lines) {
  return std::none_of(lines.begin(), lines.end(), [](const RateLimitEntry& l) {
    return l.level == RateCheckLevel::blocked || l.kind == RateLimitKind::minGap;
  });
}

RateCheckLevel worstLevel(const std::vector<RateLimitEntry>& lines) {
  RateCheckLevel level = RateCheckLevel::ok;
  for (const auto& l : lines)
    if (static_cast<int>(l.level) > static_cast<int>(level)) level = l.level;
  return level;
}

int64_t callWeight(Network network, int64_t mediaCount, bool hasVideo) {
  if (!NetworkCatalog::isMetaFamily(network)) return 1;
  int64_t weight = mediaCount < 2 ? 2 : saturatingAdd(saturatingMul(2, mediaCount), 3);
  if (hasVideo) weight = saturatingAdd(weight, 8);
  return weight;
}

std::string num(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    return fmt::format("{}", static_cast<int64_t>(value));
  return fmt::format("{}", value);
}

TargetRateCheck checkTarget(const Input& input, Search search) {
  return checkIndexed(input, indexInput(input), search).check;
}

PostResult checkPost(const std::vector<PostTarget>& targets, Search search) {
  std::vector<TargetOutcome> outcomes;
  outcomes.reserve(targets.size());
  for (const auto& target : targets)
    outcomes.push_back(checkIndexed(target.input, indexTarget(target), search));

  PostResult result;
  for (const auto& o : outcomes) {
    result.checks.push_back(o.check);
    if (static_cast<int>(o.check.level) > static_cast<int>(result.level))
      result.level = o.check.level;
  }

  const bool allPass =
      std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.passed; });
  if (!allPass && search != Search::none) {
    // Seek one time at which every target passes, moving to the latest
    // suggestion of the targets that still fail, at most six times.
    double h = -std::numeric_limits<double>::infinity();
    for (const auto& o : outcomes) h = std::max(h, ms(o.check.suggestedTime.value_or(o.check.at)));
    for (int pass = 0; pass < 6; ++pass) {
      bool every = true;
      bool stuck = false;
      double next = h;
      for (size_t i = 0; i < outcomes.size(); ++i) {
        const Input& input = targets[i].input;
        const LoadIndex& index = *outcomes[i].index;
        // The target checked again with its time moved to h.
        const double t = std::max(index.now, ms(toDate(h)));
        if (passesAt(input, index, t)) continue;
        every = false;
        const auto s = searchFrom(input, index, t, search);
        if (!s) {
          stuck = true;
          break;
        }
        next = std::max(next, ms(toDate(*s)));
      }
      if (every) {
        result.suggestedTime = toDate(h);
        break;
      }
      if (stuck || !(next > h)) break;
      h = next;
    }
  }

  std::vector<std::string> pieces;
  for (size_t i = 0; i < targets.size(); ++i)
    if (outcomes[i].check.message)
      pieces.push_back(targets[i].label + ": " + *outcomes[i].check.message);
  if (!pieces.empty()) {
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i) joined += ' ';
      joined += pieces[i];
    }
    result.message = std::move(joined);
  }
  return result;
}

// ---- Suggested time and texts ----

std::vector<double> candidates(const Prepared& prepared, double t) {
  const auto index = indexOf(prepared);
  std::vector<double> out{t};
  CandidateStream stream(prepared.input, *index, t);
  while (const auto c = stream.next()) out.push_back(*c);
  return out;
}

std::optional<double> suggestedTime(const Prepared& prepared, double t, Search search) {
  if (search == Search::none) return std::nullopt;
  const auto index = indexOf(prepared);
  return searchFrom(prepared.input, *index, t, search);
}

std::string refusalMessage(const std::optional<std::string>& message,
                           std::optional<Timestamp> suggestedTime, bool user) {
  std::string text = "This post may hit a rate limit (an estimate). ";
  if (message) text += *message;
  if (!suggestedTime) {
    text += " No time in the next 7 days passes every known limit.";
  } else {
    text += fmt::format(" The earliest time that should pass: {} ({}).", formatTime(*suggestedTime),
                        isoString(*suggestedTime));
  }
  if (user)
    text += " Move the post to that time, or post anyway (it may wait or fail).";
  else if (!suggestedTime)
    text += " Pick a later time.";
  else
    text += " Pass shiftIfLimited: true to move it there, or pick a later time.";
  return collapseWhiteSpace(text);
}

std::string formatTime(Timestamp t) {
  const CivilTime c = civilTime(t);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d} UTC", c.year, c.month, c.day, c.hour,
                     c.minute);
}

std::string isoString(Timestamp t) {
  const CivilTime c = civilTime(t);
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", c.year, c.month, c.day, c.hour,
                     c.minute, c.second);
}

}  // namespace larkwell::RateLimitRules
