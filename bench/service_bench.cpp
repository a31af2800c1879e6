// The rate preflight that creating a post runs, for a post to three accounts,
// each with 5,000 publications in the last day (recorded writes and published
// posts, as publishing leaves them), next to the same preflight with empty
// histories, in the same run.
//
// Goal: the long histories cost at most three times the empty ones (compare the
// two "ns/op" figures), because the decoded history stays cached between checks
// instead of being read and decoded from the store on every call.

#include <benchmark/benchmark.h>

#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

constexpr int kAccounts = 3;

struct Setup {
  testing::ServiceFixture f;
  Post post;

  explicit Setup(int history) {
    std::vector<Account> accounts;
    for (int i = 0; i < kAccounts; ++i) {
      accounts.push_back(
          f.addAccount(Network::facebook, "account" + std::to_string(i), [](Account& a) {
            a.rateCaps = RateCaps{20'000, 1'000, 0};
          }));
    }
    const Timestamp now = f.clock.now();
    for (const Account& a : accounts) {
      std::vector<RateEvent> events;
      std::vector<Post> published;
      for (int n = 0; n < history; ++n) {
        // One publication every 17 seconds over the last day.
        const Timestamp at = now - 86000s + n * 17s;
        events.push_back({RateEventKind::write, at});
        Post p;
        p.id = Ids::make("post");
        p.text = "An earlier post with a little text, as most are.";
        p.status = PostStatus::published;
        p.scheduledAt = at;
        p.createdAt = at;
        p.updatedAt = at;
        PostTarget t;
        t.id = Ids::make("tgt");
        t.accountId = a.id;
        t.network = a.network;
        t.status = TargetStatus::published;
        t.publishedAt = at;
        t.remoteUrl = "https://example.com/p/" + t.id;
        p.targets.push_back(std::move(t));
        published.push_back(std::move(p));
      }
      f.service->recordRateEvents(a.id, events);
      f.db.write([&](WriteTx& tx) {
        for (const Post& p : published) Docs::save(tx, p);
      });
    }
    post.id = Ids::make("post");
    post.text = "New";
    post.scheduledAt = now + 1h;
    for (const Account& a : accounts) {
      PostTarget t;
      t.id = Ids::make("tgt");
      t.accountId = a.id;
      t.network = a.network;
      post.targets.push_back(std::move(t));
    }
  }
};

void BM_CreatePreflight(benchmark::State& state) {
  Setup setup(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Post post = setup.post;
    auto note = setup.f.db.write(
        [&](WriteTx& tx) { return setup.f.service->enforceRate(tx, post, true, false, false); });
    benchmark::DoNotOptimize(note);
    benchmark::DoNotOptimize(post);
  }
}
BENCHMARK(BM_CreatePreflight)->ArgName("history")->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace larkwell
