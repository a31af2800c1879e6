// An agent's draft create, with the rate check it runs, right after a change
// of the posts table (each create is the change the next one follows): on a
// store with 10,000 scheduled posts spread over the coming year, next to the
// same creates on an empty store, in the same run.
//
// Goal: the full store costs at most three times the empty one (compare the
// two "ns/op" figures), because a check applies the posts that changed to the
// history it keeps instead of reading and decoding every scheduled post again.

#include <benchmark/benchmark.h>

#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

constexpr int kAccounts = 3;

struct Setup {
  testing::ServiceFixture f;
  DraftsCreateParams params;

  explicit Setup(int scheduled) {
    std::vector<Account> accounts;
    for (int i = 0; i < kAccounts; ++i) {
      accounts.push_back(
          f.addAccount(Network::facebook, "account" + std::to_string(i), [](Account& a) {
            a.rateCaps = RateCaps{20'000, 1'000, 0};
          }));
    }
    const Timestamp now = f.clock.now();
    f.db.write([&](WriteTx& tx) {
      for (int n = 0; n < scheduled; ++n) {
        // One post every 53 minutes over the coming year, on each account in turn.
        const Account& a = accounts[n % kAccounts];
        Post p;
        p.id = Ids::make("post");
        p.text = "A planned post with a little text, as most are.";
        p.status = PostStatus::scheduled;
        p.scheduledAt = now + 1h + n * 53min;
        p.createdAt = now;
        p.updatedAt = now;
        PostTarget t;
        t.id = Ids::make("tgt");
        t.accountId = a.id;
        t.network = a.network;
        t.status = TargetStatus::queued;
        p.targets.push_back(std::move(t));
        Docs::save(tx, p);
      }
    });
    params.text = "A draft an agent proposes";
    params.scheduledAt = now + 30min;
    for (const Account& a : accounts) params.targets.push_back(TargetInput{a.id, {}, {}, {}});
    // The first check reads the whole store; the measured ones follow changes.
    f.service->draftsCreate(params, Actor::agent);
  }
};

void BM_DraftCreateAfterChange(benchmark::State& state) {
  Setup setup(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Post post = setup.f.service->draftsCreate(setup.params, Actor::agent);
    benchmark::DoNotOptimize(post);
  }
}
BENCHMARK(BM_DraftCreateAfterChange)
    ->ArgName("scheduled")
    ->Arg(0)
    ->Arg(10'000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace larkwell
