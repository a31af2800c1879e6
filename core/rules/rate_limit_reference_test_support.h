/*
 * Estimates whether a post at a given moment would meet a block, a cap, a minimum gap or a network
 * quota. prepare() turns the input into sorted loads in milliseconds, evaluate() lists the limits
 * that apply at one moment, and passes() decides whether that list lets the post go. checkTarget()
 * builds on these and has search() look for a later time when the list fails. checkPost() then
 * looks for one time that suits all targets. Times are doubles in milliseconds inside and become
 * Timestamps again in the results.
 */
#pragma once
// A direct, unoptimised statement of the rate-limit estimator, step by step,
// with linear scans, a quadratic daily cap and a full sorted candidate set.
// Tests and benchmarks hold the fast estimator (rate_limit_rules.h) against
// it; nothing in the framework calls it.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/rules/rate_limit_rules.h"

namespace larkwell::testing::RateLimitReference {

using RateLimitRules::Input;
using RateLimitRules::Prepared;
using RateLimitRules::Weighted;

// rfind from position 0 can match only at the start, so this is a prefix test. Names that pass it
// are left out of the quota step and handled in the call budget step.
inline bool isMeta(const std::string& name) {
  return name.rfind("meta_", 0) == 0;
}

inline bool inList(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// A double holds whole milliseconds exactly up to 2^53, so converting present-day times and back
// loses nothing.
inline double ms(Timestamp t) {
  return static_cast<double>(t.ms);
}

inline Timestamp date(double msValue) {
  return Timestamp{static_cast<int64_t>(std::llround(msValue))};
}

// Builds one load for the account and one for the app. A past write counts as one post without
// replies; a planned post brings its replies along.
inline Prepared prepare(const Input& input) {
  Prepared p;
  p.input = input;
  p.now = ms(input.now);
  auto load = [&](const auto& writes, const auto& planned) {
    std::vector<Weighted> out;
    for (const auto& d : writes.value_or(std::vector<Timestamp>{}))
      out.push_back(Weighted{ms(d), 1, 0});
    // A planned post whose time has passed is counted as going out now, so it cannot slip out of a
    // window by being overdue.
    for (const auto& pl : planned.value_or(std::vector<RateLimitRules::Planned>{}))
      out.push_back(
          Weighted{std::max(ms(pl.at), p.now), 1, static_cast<double>(pl.replies.value_or(0))});
    // Stable, so entries with equal times keep writes ahead of planned posts.
    std::stable_sort(out.begin(), out.end(),
                     [](const Weighted& a, const Weighted& b) { return a.t < b.t; });
    return out;
  };
  p.own = load(input.writes, input.planned);
  p.app = load(input.appWrites, input.appPlanned);
  return p;
}

// What one entry costs a quota. A post with 3 replies costs 3 on "threads_replies", 4 on the two
// named X quotas and on any other quota of X, and 1 elsewhere.
inline double units(const std::string& name, Network network, const Weighted& e) {
  if (name == "threads_replies") return e.replies;
  if (name == "x_user_24h" || name == "x_app_24h") return e.posts + e.replies;
  return network == Network::x ? e.posts + e.replies : e.posts;
}

// The window excludes a and includes b, so two windows that meet at one moment count an entry
// there once.
inline double sum(const std::vector<Weighted>& load, const std::string& name, Network network,
                  double a, double b) {
  double total = 0;
  for (const auto& e : load)
    if (a < e.t && e.t <= b) total += RateLimitReference::units(name, network, e);
  return total;
}

// Approximate number of calls to publish one post. On the Meta networks no item or one item costs
// 2, a carousel of three costs 2 * 3 + 3 = 9, and a video adds 8. Elsewhere the weight is 1.
inline int64_t callWeight(Network network, int64_t mediaCount, bool hasVideo) {
  if (network == Network::instagram || network == Network::threads ||
      network == Network::facebook) {
    int64_t w = mediaCount < 2 ? 2 : 2 * mediaCount + 3;
    if (hasVideo) w += 8;
    return w;
  }
  return 1;
}

// The limits at moment t, in the order of the steps; checkTarget() joins its messages in this same
// order. The post under test is not in the loads, so each step adds it separately.
inline std::vector<RateLimitEntry> evaluate(const Prepared& p, double t) {
  using RateLimitRules::num;
  const Input& input = p.input;
  const double R = static_cast<double>(input.replies.value_or(0));
  const auto& own = p.own;
  const auto& app = p.app;
  const double now = p.now;
  std::vector<RateLimitEntry> lines;

  // Step 1, blocks.
  for (const auto& block : input.blocks.value_or(std::vector<RateLimitRules::Block>{})) {
    // A block ends at its until time: at that exact moment it no longer applies.
    if (!(t < ms(block.until))) continue;
    std::string S = block.scope == RateLimitScope::account ? "this account"
                    : block.scope == RateLimitScope::app   ? "the developer app"
                                                           : "the whole network";
    RateLimitEntry e;
    e.kind = RateLimitKind::block;
    e.scope = block.scope;
    e.level = RateCheckLevel::blocked;
    e.label = "Paused by the network (" + S + ")";
    e.until = date(ms(block.until));
    e.message = block.reason + ": " + S + " is paused until " +
                RateLimitRules::formatTime(block.until) + ".";
    lines.push_back(e);
  }

  // Step 2, daily cap.
  const double cap = static_cast<double>(input.caps.postsPerDay);
  // A cap of 0 or less turns this step off.
  if (cap > 0) {
    // The post lies in every 24-hour window that ends between t and a day later, and such a count
    // can rise only where an entry comes in. So t and the later entries are the ends worth trying.
    // With a cap of 2 and posts at t - 1 h and t + 20 h, the window ending at t gives 2, but the
    // one ending at t + 20 h gives 3 and blocks.
    std::vector<double> ends{t};
    for (const auto& e : own)
      if (t < e.t && e.t < t + 86400000) ends.push_back(e.t);
    double worst = 0;
    for (double end : ends) {
      double n = 0;
      for (const auto& e : own)
        if (end - 86400000 < e.t && e.t <= end) n += 1;
      // The added 1 is the post being checked. Replies do not count towards this cap.
      worst = std::max(worst, n + 1);
    }
    RateLimitEntry e;
    e.kind = RateLimitKind::dailyCap;
    e.scope = RateLimitScope::account;
    // With a cap of 5, a worst count of 4 is exactly 0.8 and still ok, 5 warns and 6 blocks.
    e.level = worst > cap         ? RateCheckLevel::blocked
              : worst / cap > 0.8 ? RateCheckLevel::warn
                                  : RateCheckLevel::ok;
    e.label = "Our cap for this account (posts per 24 hours)";
    e.used = worst;
    e.limit = cap;
    e.windowHours = 24;
    if (worst > cap)
      e.message = "may go over our cap of " + num(cap) + " posts in 24 hours for this account (" +
                  num(worst - 1) + " others already fall in the same 24 hours).";
    else
      e.message =
          num(worst) + " of our cap of " + num(cap) + " posts in 24 hours for this account.";
    lines.push_back(e);
  }

  // Step 3, minimum gap.
  const double gap = static_cast<double>(input.caps.minSecondsBetweenWrites) * 1000.0;
  if (gap > 0) {
    std::vector<Weighted> near;
    // Looks both ways, so a later planned post is as near as an earlier write. An entry exactly
    // one gap away is far enough.
    for (const auto& e : own)
      if (std::fabs(e.t - t) < gap) near.push_back(e);
    if (!near.empty()) {
      double shift = -INFINITY;
      // The delay runs to one gap after the latest neighbour. With a gap of 90 seconds and a
      // neighbour 30 seconds ahead of t, the shift is 120 seconds and the message says 2 minutes.
      for (const auto& e : near) shift = std::max(shift, e.t + gap - t);
      double G = std::ceil(gap / 60000), D = std::ceil(shift / 60000);
      if (G < 1) G = 1;
      if (D < 1) D = 1;
      RateLimitEntry e;
      e.kind = RateLimitKind::minGap;
      e.scope = RateLimitScope::account;
      // The level is only a warning, yet passes() rejects this kind by name, so the search still
      // looks for a time clear of the gap.
      e.level = RateCheckLevel::warn;
      e.label = "Our minimum time between posts on this account";
      e.message = fmt::format(
          "another post on this account is within {:.0f} {}, so this one may go out up to "
          "{:.0f} {} later.",
          G, G == 1 ? "minute" : "minutes", D, D == 1 ? "minute" : "minutes");
      lines.push_back(e);
    }
  }

  // Step 4, quotas.
  const auto quotas = input.quotas.value_or(std::vector<RateLimitRules::Quota>{});
  // Built-in quotas come first, then further ones the network reported. Each name appears once,
  // and this order is also the order of the entries.
  std::vector<std::string> names;
  for (const auto& b : RateLimitRules::builtInQuotas(input.network))
    if (!inList(names, b.name)) names.push_back(b.name);
  for (const auto& q : quotas)
    if (!isMeta(q.name) && !inList(names, q.name)) names.push_back(q.name);
  for (const auto& name : names) {
    std::optional<RateLimitRules::Quota> reported, real;
    // The first reading with the name wins, even if a later one differs.
    for (const auto& q : quotas)
      if (q.name == name && !isMeta(q.name)) {
        reported = q;
        break;
      }
    // A reading marked as assumed is no real counter: it can supply the limit and the window but
    // not the used amount.
    if (reported && !reported->assumed.value_or(false)) real = reported;
    std::optional<RateLimitRules::BuiltInQuota> builtIn;
    for (const auto& b : RateLimitRules::builtInQuotas(input.network))
      if (b.name == name) builtIn = b;
    double limit, hours;
    if (real) {
      limit = real->limit;
      hours = real->windowHours;
    } else if (reported) {
      limit = reported->limit;
      hours = reported->windowHours;
    } else if (builtIn) {
      limit = builtIn->limit;
      hours = builtIn->windowHours;
    } else {
      continue;
    }
    // A limit of zero or less yields no entry, which also keeps the divisions below away from
    // zero.
    if (limit <= 0) continue;
    const bool assumed = !real && ((reported && reported->assumed.value_or(false)) ||
                                   inList(RateLimitRules::assumedTiers(), name));
    const bool isApp = inList(RateLimitRules::appQuotas(), name);
    const double window = hours * 3600000;
    // An app quota is shared, so the load of the app is added to that of the account. Nothing
    // removes duplicates here: an entry present in both counts twice.
    std::vector<Weighted> L = own;
    if (isApp) L.insert(L.end(), app.begin(), app.end());
    auto S = [&](double a, double b) {
      return RateLimitReference::sum(L, name, input.network, a, b);
    };
    // Four ways to find the use before this post. Ahead of a known reset, the counter plus entries
    // since its reading. After the reset, entries since then or since the window began, whichever
    // is later. Without a reset but with a reading inside the window, entries that have slid out
    // are taken off: a counter of 10 with 3 gone and 2 new gives 9, and the subtraction stops at
    // 0. Otherwise, entries in the window alone.
    double used;
    if (real && real->resetAt && t < ms(*real->resetAt))
      used = real->used + S(ms(real->at), t);
    else if (real && real->resetAt)
      used = S(std::max(ms(*real->resetAt), t - window), t);
    else if (real && t - window < ms(real->at))
      used = std::max(0.0, real->used - S(ms(real->at) - window, t - window)) + S(ms(real->at), t);
    else
      used = S(t - window, t);
    const double self = RateLimitReference::units(name, input.network, Weighted{0, 1, R});
    // A post that costs this quota nothing gets no entry, such as one without replies against
    // "threads_replies".
    if (self == 0) continue;
    const double M = used + self;
    RateCheckLevel level;
    if (assumed) {
      // If the load of the last 24 hours already reaches the assumed limit, that assumption cannot
      // be right, so the entry is dropped.
      const double own24 = S(now - 86400000, now);
      if (limit <= own24) continue;
      // An assumed limit never blocks. It warns already above 60 per cent, where a firm limit
      // waits until 80.
      level = (M > limit || M / limit > 0.6) ? RateCheckLevel::warn : RateCheckLevel::ok;
    } else {
      level = M > limit         ? RateCheckLevel::blocked
              : M / limit > 0.8 ? RateCheckLevel::warn
                                : RateCheckLevel::ok;
    }
    const std::string label = RateLimitRules::quotaLabel(name).value_or(name);
    const std::string suffix = real ? ""
                               : assumed
                                   ? " (assumed lowest tier until the network reports its counter)"
                                   : " (counted from our own posts)";
    // The wording follows the numbers and not the level, so an assumed quota can say "may go over"
    // while its level is a warning.
    std::string message =
        M > limit ? "may go over the " + label + ": about " + num(M) : "about " + num(M);
    message += " of " + num(limit) + " in " + num(hours) + " hours at this time" + suffix + ".";
    RateLimitEntry e;
    e.kind = RateLimitKind::networkQuota;
    e.scope = isApp ? RateLimitScope::app : RateLimitScope::account;
    e.level = level;
    e.label = label;
    e.used = M;
    e.limit = limit;
    e.windowHours = hours;
    e.message = message;
    lines.push_back(e);
  }

  // Step 5, Meta call budget.
  const int64_t o = RateLimitReference::callWeight(input.network, input.mediaCount.value_or(0),
                                                   input.hasVideo.value_or(false));
  for (const auto& q : quotas) {
    if (!isMeta(q.name)) continue;
    // A reading counts for its window, but for at least one hour even when the window is shorter
    // or zero.
    if (!(t < ms(q.at) + std::max(q.windowHours, 1.0) * 3600000)) continue;
    // Rounds halves up, so a reading of 79.5 becomes 80 and warns by itself.
    const double N = std::floor(q.used + 0.5);
    int64_t m = 0;
    // Neighbours matter for the app-wide budget alone. They are the posts of the account and the
    // app less than an hour away on either side.
    if (q.name == "meta_app_usage") {
      std::vector<Weighted> both = own;
      both.insert(both.end(), app.begin(), app.end());
      for (const auto& e : both)
        if (std::fabs(e.t - t) < 3600000) ++m;
    }
    // A single image costs 2, so one neighbour makes 4 and is not heavy, while two make 6 and are.
    // A carousel of two items costs 7 and is heavy alone.
    const bool heavy = o + 2 * m > 4;
    // From 80 per cent the reading alone is enough; from 60 it takes a heavy load as well.
    const bool warn = N >= 80 || (N >= 60 && heavy);
    std::string extra;
    if (warn && heavy) {
      // The container count is one per item and one for the carousel itself, so three items give
      // 4. The carousel text takes precedence over the video text.
      if (input.mediaCount.value_or(0) > 1)
        extra += " This carousel needs about " + std::to_string(o) + " calls (" +
                 std::to_string(input.mediaCount.value_or(0) + 1) + " containers).";
      else if (input.hasVideo.value_or(false))
        extra += " This video needs about " + std::to_string(o) +
                 " calls (status checks while it processes).";
      if (m >= 1)
        extra += " " + std::to_string(m) +
                 " other post(s) on this developer app go out within the same hour.";
    }
    RateLimitEntry e;
    e.kind = RateLimitKind::appUsage;
    e.scope = q.name == "meta_app_usage" ? RateLimitScope::app : RateLimitScope::account;
    // This step warns at most, so a used-up call budget does not make passes() fail.
    e.level = warn ? RateCheckLevel::warn : RateCheckLevel::ok;
    e.label = RateLimitRules::quotaLabel(q.name).value_or(q.name);
    e.used = N;
    e.limit = 100;
    e.windowHours = 1;
    e.message =
        e.label + " was at " + num(N) + "% at " + RateLimitRules::formatTime(q.at) + "." + extra;
    lines.push_back(e);
  }
  return lines;
}

// Warnings other than the minimum gap let the post go, and so does an empty list.
inline bool passes(const std::vector<RateLimitEntry>& lines) {
  for (const auto& l : lines)
    if (l.level == RateCheckLevel::blocked || l.kind == RateLimitKind::minGap) return false;
  return true;
}

// Blocked outranks warn and warn outranks ok, whatever the order. No levels at all give ok.
inline RateCheckLevel worst(const std::vector<RateCheckLevel>& levels) {
  RateCheckLevel w = RateCheckLevel::ok;
  for (auto l : levels)
    if (l == RateCheckLevel::blocked)
      w = RateCheckLevel::blocked;
    else if (l == RateCheckLevel::warn && w == RateCheckLevel::ok)
      w = RateCheckLevel::warn;
  return w;
}

// The moments at which a limit could ease: t itself, then distinct later times in ascending order,
// up to seven days ahead. The set does both the sorting and the removal of duplicates.
inline std::vector<double> candidates(const Prepared& p, double t) {
  const Input& input = p.input;
  const double H = t + 604800000;
  std::set<double> kept;
  auto add = [&](double c) {
    // Times at or before t are of no use to the search, and the horizon itself is still allowed.
    if (t < c && c <= H) kept.insert(c);
  };
  for (const auto& b : input.blocks.value_or(std::vector<RateLimitRules::Block>{}))
    add(ms(b.until) + 60000);
  std::vector<Weighted> both = p.own;
  both.insert(both.end(), p.app.begin(), p.app.end());
  const double gap = static_cast<double>(input.caps.minSecondsBetweenWrites) * 1000.0;
  for (const auto& e : both) {
    // One minute past the moment the entry leaves the 24-hour window, so the candidate is clearly
    // outside it.
    add(e.t + 86400000 + 60000);
    if (gap > 0) add(e.t + gap + 1000);
  }
  for (const auto& q : input.quotas.value_or(std::vector<RateLimitRules::Quota>{})) {
    const double w = q.windowHours * 3600000;
    add(ms(q.at) + w + 60000);
    if (q.resetAt) add(ms(*q.resetAt) + 60000);
    for (const auto& e : p.own) add(e.t + w + 60000);
  }
  // 168 hourly steps reach exactly the seven-day horizon, so there is something to try even when
  // no other candidate lies in range.
  for (int i = 1; i <= 168; ++i) add(t + i * 3600000.0);
  std::vector<double> out{t};
  out.insert(out.end(), kept.begin(), kept.end());
  return out;
}

inline std::optional<double> search(const Prepared& p, double t) {
  for (double c : RateLimitReference::candidates(p, t)) {
    // The caller has already evaluated t and found that it fails.
    if (c == t) continue;
    // Rounds up to a full minute, 90000 to 120000 for instance, and evaluates the rounded time, so
    // the time returned is the very one that passed. Candidates ascend, so the first to pass is
    // the earliest of them.
    const double rounded = std::ceil(c / 60000) * 60000;
    if (RateLimitReference::passes(RateLimitReference::evaluate(p, rounded))) return rounded;
  }
  return std::nullopt;
}

inline TargetRateCheck checkTarget(const Input& input) {
  const Prepared p = RateLimitReference::prepare(input);
  // A missing or past time is checked as now.
  const double t = input.at ? std::max(p.now, ms(*input.at)) : p.now;
  const auto lines = RateLimitReference::evaluate(p, t);
  std::vector<RateCheckLevel> levels;
  for (const auto& l : lines) levels.push_back(l.level);
  TargetRateCheck check;
  check.level = RateLimitReference::worst(levels);
  check.at = date(t);
  check.limits = lines;
  check.checkedAt = date(p.now);
  // A suggestion is sought only when the post may not go at t; if nothing within the horizon
  // passes, the field stays empty.
  if (!RateLimitReference::passes(lines))
    if (auto s = RateLimitReference::search(p, t)) check.suggestedTime = date(*s);
  std::vector<std::string> messages;
  bool appShown = false;
  for (const auto& l : lines)
    if (l.level != RateCheckLevel::ok) {
      messages.push_back(l.message);
      if (l.scope == RateLimitScope::app) appShown = true;
    }
  // Other apps are considered only when an app-wide limit is among the complaints, since moving to
  // another app cannot relieve a limit of the account.
  if (appShown) {
    std::vector<std::string> labels;
    for (const auto& other : input.otherApps.value_or(std::vector<RateLimitRules::OtherApp>{})) {
      // The same post seen through another app: blocks, quotas and loads that belong to the
      // current app are replaced with those of the other, while account and network limits stay.
      Input copy = input;
      std::vector<RateLimitRules::Block> blocks;
      for (const auto& b : input.blocks.value_or(std::vector<RateLimitRules::Block>{}))
        if (b.scope != RateLimitScope::app) blocks.push_back(b);
      for (const auto& b : other.blocks.value_or(std::vector<RateLimitRules::Block>{}))
        blocks.push_back(b);
      std::vector<RateLimitRules::Quota> quotas;
      for (const auto& q : input.quotas.value_or(std::vector<RateLimitRules::Quota>{}))
        if (!inList(RateLimitRules::appQuotas(), q.name)) quotas.push_back(q);
      for (const auto& q : other.quotas.value_or(std::vector<RateLimitRules::Quota>{}))
        quotas.push_back(q);
      copy.blocks = blocks;
      copy.quotas = quotas;
      copy.appPlanned = other.appPlanned.value_or(std::vector<RateLimitRules::Planned>{});
      copy.appWrites = other.appWrites.value_or(std::vector<Timestamp>{});
      // Judged by app-wide entries alone, at the same moment t. A limit on the account does not
      // count against the other app.
      bool crowded = false;
      for (const auto& l : RateLimitReference::evaluate(RateLimitReference::prepare(copy), t))
        if (l.scope == RateLimitScope::app && l.level != RateCheckLevel::ok) crowded = true;
      if (!crowded) labels.push_back(other.label);
    }
    if (!labels.empty()) {
      std::string text = "Your other developer app";
      if (labels.size() > 1) text += "s";
      text += " ";
      // One label gives "Your other developer app A has room", two give "Your other developer apps
      // A, B have room".
      for (size_t i = 0; i < labels.size(); ++i) text += (i ? ", " : "") + labels[i];
      text += " ha";
      text += labels.size() == 1 ? "s" : "ve";
      text += " room: connect this account there to use it.";
      messages.push_back(text);
      check.otherApps = labels;
    }
  }
  // With nothing to report the message stays unset rather than empty, which checkPost() relies on
  // to skip the target.
  if (!messages.empty()) {
    std::string joined;
    for (size_t i = 0; i < messages.size(); ++i) joined += (i ? " " : "") + messages[i];
    check.message = joined;
  }
  return check;
}

// Checks each target at its own time, then looks for one common time if any of them fails. The
// checks returned are those for the original times, even when a common time is found.
inline RateLimitRules::PostResult checkPost(
    const std::vector<RateLimitRules::PostTarget>& targets) {
  RateLimitRules::PostResult result;
  std::vector<RateCheckLevel> levels;
  for (const auto& target : targets) {
    result.checks.push_back(RateLimitReference::checkTarget(target.input));
    levels.push_back(result.checks.back().level);
  }
  result.level = RateLimitReference::worst(levels);
  bool allPass = true;
  for (const auto& c : result.checks)
    if (!RateLimitReference::passes(c.limits)) allPass = false;
  if (!allPass) {
    // Starts from the latest time any target asks for; a target without a suggestion counts with
    // the time it was checked at. At least one check has failed here, so the infinite start value
    // is always replaced.
    double h = -INFINITY;
    for (const auto& c : result.checks) h = std::max(h, ms(c.suggestedTime.value_or(c.at)));
    // Moving all targets to one time can upset one that was fine before, so all are checked again.
    // If A suggests 10:00 and B 10:30, both are tried at 10:30; should A then ask for 11:00, the
    // next pass tries that. Six passes bound the work, and running out leaves the suggestion
    // empty.
    for (int pass = 0; pass < 6; ++pass) {
      std::vector<TargetRateCheck> again;
      for (const auto& target : targets) {
        Input moved = target.input;
        moved.at = date(h);
        again.push_back(RateLimitReference::checkTarget(moved));
      }
      bool every = true;
      for (const auto& c : again)
        if (!RateLimitReference::passes(c.limits)) every = false;
      if (every) {
        result.suggestedTime = date(h);
        break;
      }
      double next = h;
      bool missing = false;
      for (const auto& c : again) {
        if (RateLimitReference::passes(c.limits)) continue;
        if (!c.suggestedTime)
          missing = true;
        else
          next = std::max(next, ms(*c.suggestedTime));
      }
      // A failing target without a later time rules out a common one.
      if (missing) break;
      // Without a strictly later time the next pass would repeat this one.
      if (!(next > h)) break;
      h = next;
    }
  }
  std::string message;
  // Targets and checks were filled in the same order, so one index serves both.
  for (size_t i = 0; i < targets.size(); ++i) {
    if (!result.checks[i].message) continue;
    if (!message.empty()) message += " ";
    message += targets[i].label + ": " + *result.checks[i].message;
  }
  if (!message.empty()) result.message = message;
  return result;
}

}  // namespace larkwell::testing::RateLimitReference
