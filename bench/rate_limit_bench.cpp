// The rate-limit estimator's checkPost for one post with three targets, each
// account with a history of n prior writes, planned posts, the load of other
// accounts on its developer app and eight reported counters; next to the
// step-by-step reference in the same run.
//
// The post is held back by a block, the daily cap and the minimum gap, so the
// suggested-time search has to walk a few hours of candidates. In the busy
// variant a week of planned posts lies over the daily cap, so no time in the
// week passes and the search covers the whole horizon.
//
// The rival is the plain walk over the same candidates and horizon, which
// tries each in turn (Search::everyCandidate): the same work, done the
// simplest way that is still sound; counter "xWalk" is its time over the
// leaping search's. Goals, with 5,000 entries per account: checkPost at
// least 1.5x faster than the walk when the time is a few hours away (it still leaps over the
// candidates the cap holds back), and at least 8x faster on the busy week. Counter "speedup" is the
// gain over the step-by-step reference (linear scans, a full candidate set), checked once for the
// same verdict.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <benchmark/benchmark.h>

#include "core/rules/rate_limit_reference_test_support.h"
#include "core/rules/rate_limit_rules.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

namespace R = RateLimitRules;

const Timestamp kNow{1'772'442'000'000};  // 2026-03-02 09:00 UTC

R::Input account(Network network, int n, uint32_t seed, bool shuffled) {
  R::Input in;
  in.now = kNow;
  in.at = kNow + 1h;
  in.network = network;
  // n writes over the last five days; the cap sits just under the daily rate,
  // so the window around the requested time is a little too full.
  in.caps.postsPerDay = n / 5 * 9 / 10;
  in.caps.minSecondsBetweenWrites = 300;
  in.replies = 1;
  in.mediaCount = 2;
  uint32_t x = seed;
  auto next = [&x](std::chrono::milliseconds range) {
    x = x * 1664525u + 1013904223u;
    return std::chrono::milliseconds(x % static_cast<uint32_t>(range.count()));
  };
  // The service appends recorded writes as they happen, so they arrive in
  // time order; shuffled ones cost one sort more.
  std::vector<Timestamp> writes;
  for (int i = 0; i < n; ++i) writes.push_back(kNow - next(120h));
  if (!shuffled) std::sort(writes.begin(), writes.end());
  in.writes = std::move(writes);
  std::vector<R::Planned> planned;
  for (int i = 1; i <= 10; ++i) planned.push_back({kNow + i * 7h, 1});
  in.planned = std::move(planned);
  std::vector<Timestamp> appWrites;
  for (int i = 0; i < n / 2; ++i) appWrites.push_back(kNow - next(48h));
  if (!shuffled) std::sort(appWrites.begin(), appWrites.end());
  in.appWrites = std::move(appWrites);
  in.appPlanned = std::vector<R::Planned>{{kNow + 90min, {}}};
  in.blocks =
      std::vector<R::Block>{{RateLimitScope::account, "acc", kNow + 75min, "Posting too fast"}};
  const double big = 4.0 * n;
  in.quotas = std::vector<R::Quota>{
      {"x_user_24h", 10, big, 24, kNow - 30min, {}, {}},
      {"x_app_24h", 20, big, 24, kNow - 30min, {}, {}},
      {"instagram_posts", 5, big, 24, kNow - 2h, kNow + 5h, {}},
      {"threads_posts", 5, big, 24, kNow - 1h, {}, {}},
      {"threads_replies", 5, big, 24, kNow - 1h, {}, {}},
      {"tiktok_posts", 1, big, 24, kNow - 3h, {}, true},
      {"meta_app_usage", 72, 100, 1, kNow - 10min, {}, {}},
      {"meta_account_usage", 40, 100, 1, kNow - 10min, {}, {}},
  };
  in.otherApps =
      std::vector<R::OtherApp>{{"Meta app …a1b2c3", {}, {}, {}, std::vector<Timestamp>{kNow - 1h}}};
  return in;
}

std::vector<R::PostTarget> post(int n, bool shuffled = false) {
  return {{"X @maker", account(Network::x, n, 1, shuffled)},
          {"Instagram @maker", account(Network::instagram, n, 2, shuffled)},
          {"Threads @maker", account(Network::threads, n, 3, shuffled)}};
}

// The same post with a week of planned posts at a fifth over the daily cap.
std::vector<R::PostTarget> busyPost(int n) {
  auto targets = post(n);
  for (auto& target : targets) {
    R::Input& in = target.input;
    const auto perDay = static_cast<int64_t>(in.caps.postsPerDay) * 6 / 5;
    const auto spacing = std::chrono::milliseconds(24h) / std::max<int64_t>(perDay, 1);
    std::vector<R::Planned> planned;
    for (auto at = kNow + 1h; at < kNow + 200h; at = at + spacing) planned.push_back({at, 1});
    in.planned = std::move(planned);
  }
  return targets;
}

// Seconds per checkPost of the plain walk.
double walkSeconds(const std::vector<R::PostTarget>& targets) {
  const auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  do {
    benchmark::DoNotOptimize(R::checkPost(targets, R::Search::everyCandidate));
    ++rounds;
  } while (std::chrono::steady_clock::now() - start < 200ms);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Runs the leaping checkPost until the state ends; returns seconds per post.
double leapingRounds(benchmark::State& state, const std::vector<R::PostTarget>& targets) {
  if (!(R::checkPost(targets) == R::checkPost(targets, R::Search::everyCandidate))) {
    std::fprintf(stderr, "leaping and walking verdicts differ\n");
    std::abort();
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(R::checkPost(targets));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
         static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// Seconds per checkPost of the reference, measured once per history size.
double referenceSeconds(int n) {
  static std::map<int, double> cache;
  if (const auto it = cache.find(n); it != cache.end()) return it->second;
  const auto targets = post(n);
  const auto start = std::chrono::steady_clock::now();
  const auto slow = testing::RateLimitReference::checkPost(targets);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!(R::checkPost(targets) == slow)) {
    std::fprintf(stderr, "fast and reference verdicts differ for n=%d\n", n);
    std::abort();
  }
  cache[n] = seconds;
  return seconds;
}

void BM_CheckPost(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto targets = post(n);
  const double reference = referenceSeconds(n);
  const double walk = walkSeconds(targets);
  const double perPost = leapingRounds(state, targets);
  state.counters["reference_ms"] = reference * 1000;
  state.counters["speedup"] = reference / perPost;
  state.counters["walk_ms"] = walk * 1000;
  state.counters["xWalk"] = walk / perPost;
}
BENCHMARK(BM_CheckPost)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_CheckPost_Busy(benchmark::State& state) {
  const auto targets = busyPost(static_cast<int>(state.range(0)));
  const double walk = walkSeconds(targets);
  const double perPost = leapingRounds(state, targets);
  state.counters["walk_ms"] = walk * 1000;
  state.counters["xWalk"] = walk / perPost;
}
BENCHMARK(BM_CheckPost_Busy)->Arg(5000)->Unit(benchmark::kMillisecond);

// The rival on its own, in the benchmark's own timing.
void BM_CheckPostWalk(benchmark::State& state) {
  const auto targets = post(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(R::checkPost(targets, R::Search::everyCandidate));
}
BENCHMARK(BM_CheckPostWalk)->Arg(5000)->Unit(benchmark::kMillisecond);

// Recorded writes out of time order: one sort more per target.
void BM_CheckPostShuffled(benchmark::State& state) {
  const auto targets = post(static_cast<int>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(R::checkPost(targets));
}
BENCHMARK(BM_CheckPostShuffled)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_CheckPostReference(benchmark::State& state) {
  const auto targets = post(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(testing::RateLimitReference::checkPost(targets));
}
BENCHMARK(BM_CheckPostReference)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace larkwell
