// posts.list over 10,000 stored posts, beside the store's own fetch of the same
// rows with the plain query a caller would write for that one case. Goal: each
// PostsList benchmark takes at most 2x the time of its StoreFetch rival in the
// same run, so the service's filter handling, clamping and error boundary add
// little to reading and decoding the posts.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

constexpr int kPosts = 10'000;

// One fixture for the whole program: 10,000 posts with two targets each, a
// third of them untimed drafts, the rest scheduled a minute apart.
testing::ServiceFixture& fixture() {
  static const std::unique_ptr<testing::ServiceFixture> f = [] {
    auto made = std::make_unique<testing::ServiceFixture>();
    const Account x = made->addAccount(Network::x, "maker");
    const Account threads = made->addAccount(Network::threads, "maker");
    made->db.write([&](WriteTx& tx) {
      for (int i = 0; i < kPosts; ++i) {
        Post p;
        p.id = "post_" + std::to_string(i);
        p.text = "Shipping build " + std::to_string(i) + " of the app today, with a changelog.";
        p.status = i % 3 == 0 ? PostStatus::draft : PostStatus::scheduled;
        if (i % 3 != 0) p.scheduledAt = testing::kFixtureStart + i * 1min;
        p.createdAt = testing::kFixtureStart;
        p.updatedAt = testing::kFixtureStart + std::chrono::milliseconds(i);
        for (const Account* a : {&x, &threads}) {
          PostTarget t;
          t.id = p.id + "_" + a->handle + wireString(a->network);
          t.accountId = a->id;
          t.network = a->network;
          t.status = p.status == PostStatus::draft ? TargetStatus::pending : TargetStatus::queued;
          p.targets.push_back(std::move(t));
        }
        Docs::save(tx, p);
      }
    });
    return made;
  }();
  return *f;
}

// A day's window in the middle of the scheduled posts.
const Timestamp kFrom = testing::kFixtureStart + 3000min;
const Timestamp kTo = kFrom + 24h;

void BM_PostsList_All(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto result = f.service->postsList({});
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_PostsList_All);

void BM_StoreFetch_All(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto rows = f.db.read([](const ReadTx& tx) {
      return Docs::fetchAll<Post>(
          tx, {.orderBy = "scheduledAt IS NULL, scheduledAt, updatedAt DESC", .limit = 500});
    });
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_StoreFetch_All);

void BM_PostsList_ScheduledDay(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto result = f.service->postsList({PostFilter::scheduled, kFrom, kTo, std::nullopt});
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_PostsList_ScheduledDay);

void BM_StoreFetch_ScheduledDay(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto rows = f.db.read([](const ReadTx& tx) {
      return Docs::fetchAll<Post>(
          tx, {.where = "status IN ('scheduled', 'publishing') AND scheduledAt >= ? AND "
                        "scheduledAt < ?",
               .arguments = {kFrom.secondsSince1970(), kTo.secondsSince1970()},
               .orderBy = "scheduledAt IS NULL, scheduledAt, updatedAt DESC",
               .limit = 500});
    });
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_StoreFetch_ScheduledDay);

}  // namespace
}  // namespace larkwell
