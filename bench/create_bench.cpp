// An agent's "drafts.create" through the agent socket of a served core, with
// the rate check every create runs: on a store of 100,000 posts of which
// 66,667 are scheduled (two targets each, on an X and a Threads account), next
// to the same creates on an empty store, beside their floor, one SQLite
// transaction that commits one small write in a store of the same kind (the
// same synchronous setting and journal), all in one run.
//
// The figures are the whole process's processor time per create ("cpuUs":
// the socket, the dispatcher, the service and SQLite on every thread) and the
// creates per second of wall time ("perSecond"), beside the floor's commits per
// second. Goals: cpuUs at 66,667 scheduled is at most 1.5x the empty store's,
// because a check reads only the accounts the post touches, already ordered.
// Each store's first request, which reads the rate history, comes before the
// measured ones and is not counted. The post each accepted create adds is
// removed after it, outside the figures, so every create meets the library at
// its size.
//
// A create the rate check refuses (error 1007: the accounts' daily cap sits
// below the library's 137 posts a day, so no time in the week passes) and a
// "posts.checkLimits" of the same draft on the same store search the whole
// week for a suggested time. Goal: each at most 3x the accepted create's cpuUs
// at 66,667 scheduled (counter "xAccepted"), because the search leaps from
// rule to rule over the sorted load instead of counting at every candidate.
// Each of the two measures its accepted create itself, in turn with its own
// requests in the same loop, on the uncapped library of the same size.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bench/bench_support.h"
#include "core/agents/socket_test_support.h"
#include "core/foundation/json.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

constexpr int kLibraryPosts = 100'000;  // 66,667 of them scheduled

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A served core over a library of `posts` posts (none: the two accounts alone).
struct Served {
  std::unique_ptr<testing::ServedService> s = std::make_unique<testing::ServedService>();
  std::string request;
  std::string checkRequest;  // "posts.checkLimits" of the same draft

  explicit Served(int posts, std::optional<RateCaps> caps = {}) {
    bench::Library library;
    library.posts = posts;
    library.rateCaps = caps;
    library.createdAt = s->clock.now();
    library.firstAt = s->clock.now() + 1h;
    library.spacing = 7min;
    std::vector<Account> accounts;
    s->db.write([&](WriteTx& tx) { accounts = bench::fillLibrary(tx, library); });
    DraftsCreateParams params;
    params.text = "A post an agent proposes, with a link to https://larkwell.app/blog";
    // Within the library's scheduled stretch, where the check finds loads.
    params.scheduledAt = s->clock.now() + 72h + 3min;
    for (const Account& a : accounts) params.targets.push_back(TargetInput{a.id, {}, {}, {}});
    request = R"({"jsonrpc":"2.0","id":1,"method":"drafts.create","params":)" +
              JSONCoding::encode(params) + "}";
    PostsCheckLimitsParams check;
    check.targets = params.targets;
    check.scheduledAt = params.scheduledAt;
    checkRequest = R"({"jsonrpc":"2.0","id":1,"method":"posts.checkLimits","params":)" +
                   JSONCoding::encode(check) + "}";
    s->startServer();
  }
};

struct Round {
  double cpu = 0;
  double wall = 0;
  std::string reply;
};

// One request and its reply, timed.
Round roundTrip(testing::TestClient& client, const std::string& request) {
  Round round;
  const double cpu0 = processCpuSeconds();
  const double wall0 = wallSeconds();
  client.sendLine(request);
  round.reply = client.readLine().value_or("");
  round.cpu = processCpuSeconds() - cpu0;
  round.wall = wallSeconds() - wall0;
  return round;
}

// Takes the post an accepted create added out again, so that the library
// keeps its size.
bool removeCreated(Served& served, const std::string& reply) {
  const size_t at = reply.find(R"("result":)");
  if (at == std::string::npos || reply.size() < at + 10) return false;
  const std::string body = reply.substr(at + 9, reply.rfind('}') - at - 9);
  const Post created = JSONCoding::decode<Post>(body);
  served.s->db.write([&](WriteTx& tx) { Docs::remove<Post>(tx, created.id); });
  return true;
}

// An uncapped library of `posts` posts whose rate history has been read.
Served& acceptingLibrary(int posts) {
  static std::map<int, std::unique_ptr<Served>> kept;
  auto& served = kept[posts];
  if (!served) {
    served = std::make_unique<Served>(posts);
    // The creates measured follow one another, as an agent's do.
    if (auto client = served->s->greetedClient())
      removeCreated(*served, roundTrip(*client, served->request).reply);
  }
  return *served;
}

// The library with a daily cap of 100 posts on both accounts.
Served& cappedLibrary() {
  static const auto served = [] {
    auto made = std::make_unique<Served>(kLibraryPosts, RateCaps{100, 0, 0});
    // The first check reads the history; the ones measured follow it.
    if (auto client = made->s->greetedClient()) {
      client->sendLine(made->checkRequest);
      (void)client->readLine();
    }
    return made;
  }();
  return *served;
}

void BM_SocketAgentCreate(benchmark::State& state) {
  Served& served = acceptingLibrary(static_cast<int>(state.range(0)));
  auto client = served.s->greetedClient();
  if (!client) return state.SkipWithError("no greeting");
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const Round round = roundTrip(*client, served.request);
    cpu += round.cpu;
    wall += round.wall;
    state.PauseTiming();
    const bool removed = removeCreated(served, round.reply);
    state.ResumeTiming();
    if (!removed)
      return state.SkipWithError(("unexpected reply: " + round.reply.substr(0, 400)).c_str());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["cpuUs"] = cpu / n * 1e6;
  state.counters["perSecond"] = n / wall;
}
BENCHMARK(BM_SocketAgentCreate)
    ->ArgName("posts")
    ->Arg(0)
    ->Arg(kLibraryPosts)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The capped library's `request` each iteration, each reply holding
// `expected`, beside an accepted create on the uncapped library of the same
// size in the same iteration.
void besideAccepted(benchmark::State& state, const std::string& request,
                    const std::string& expected) {
  Served& capped = cappedLibrary();
  Served& accepting = acceptingLibrary(kLibraryPosts);
  auto client = capped.s->greetedClient();
  auto acceptingClient = accepting.s->greetedClient();
  if (!client || !acceptingClient) return state.SkipWithError("no greeting");
  double cpu = 0;
  double wall = 0;
  double acceptedCpu = 0;
  for (auto _ : state) {
    const Round round = roundTrip(*client, request);
    cpu += round.cpu;
    wall += round.wall;
    state.PauseTiming();
    const Round accepted = roundTrip(*acceptingClient, accepting.request);
    acceptedCpu += accepted.cpu;
    const bool removed = removeCreated(accepting, accepted.reply);
    state.ResumeTiming();
    if (round.reply.find(expected) == std::string::npos)
      return state.SkipWithError(("unexpected reply: " + round.reply.substr(0, 400)).c_str());
    if (!removed)
      return state.SkipWithError(("unexpected reply: " + accepted.reply.substr(0, 400)).c_str());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["cpuUs"] = cpu / n * 1e6;
  state.counters["perSecond"] = n / wall;
  state.counters["acceptedCpuUs"] = acceptedCpu / n * 1e6;
  state.counters["xAccepted"] = acceptedCpu > 0 ? cpu / acceptedCpu : 0;
}

void BM_SocketAgentCreate_Refused(benchmark::State& state) {
  besideAccepted(state, cappedLibrary().request, R"("code":1007)");
}
BENCHMARK(BM_SocketAgentCreate_Refused)
    ->ArgName("posts")
    ->Arg(kLibraryPosts)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_SocketCheckLimits_Busy(benchmark::State& state) {
  besideAccepted(state, cappedLibrary().checkRequest, R"("level":"blocked")");
}
BENCHMARK(BM_SocketCheckLimits_Busy)
    ->ArgName("posts")
    ->Arg(kLibraryPosts)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The floor: one transaction with one small write, committed in a database
// file opened as the store opens its own (SQLite's default journal and
// synchronous setting, which the store keeps).
void BM_SqliteCommitFloor(benchmark::State& state) {
  testing::TempDir folder;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((folder / "floor.sqlite").c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    state.SkipWithError("open failed");
    sqlite3_close_v2(db);
    return;
  }
  sqlite3_exec(db, "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv VALUES (?, ?)", -1, &put, nullptr);
  double cpu = 0;
  double wall = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const double cpu0 = processCpuSeconds();
    const double wall0 = wallSeconds();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const std::string key = "k" + std::to_string(n++ % 64);
    sqlite3_bind_text(put, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 2, "a small value", -1, SQLITE_STATIC);
    sqlite3_step(put);
    sqlite3_reset(put);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    cpu += processCpuSeconds() - cpu0;
    wall += wallSeconds() - wall0;
  }
  sqlite3_finalize(put);
  sqlite3_close_v2(db);
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["cpuUs"] = cpu / iterations * 1e6;
  state.counters["perSecond"] = iterations / wall;
}
BENCHMARK(BM_SqliteCommitFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace larkwell
