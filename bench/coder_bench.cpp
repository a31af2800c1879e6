// The JSON coder beside nlohmann's own parse and dump of the same bytes.
// Goal: the coder's decode plus encode of the 20-field record (text straight into
// the record and back to text) takes at most the time of nlohmann's parse plus
// dump of the same bytes (BM_CoderDecodeEncode against BM_NlohmannParseDump).
#include <benchmark/benchmark.h>

#include "core/foundation/json.h"

namespace larkwell {
namespace {

LW_ENUM(BenchStatus, draft, needsApproval, scheduled, published);

struct BenchTarget {
  std::string accountId;
  BenchStatus status = BenchStatus::draft;
  std::optional<std::string> remoteUrl;
  LW_RECORD(BenchTarget, accountId, status, remoteUrl);
};

struct BenchRecord {
  std::string id;
  std::string text;
  BenchStatus status = BenchStatus::draft;
  int64_t revision = 0;
  Timestamp createdAt;
  Timestamp updatedAt;
  std::optional<Timestamp> scheduledAt;
  std::vector<std::string> mediaIds;
  std::vector<BenchTarget> targets;
  std::optional<std::string> note;
  std::optional<std::string> sourceUrl;
  double score = 0;
  double ratio = 0;
  bool pinned = false;
  bool archived = false;
  std::optional<int64_t> views;
  std::optional<int64_t> likes;
  std::map<std::string, int64_t> counters;
  std::optional<std::string> createdBy;
  std::string title;
  LW_RECORD(BenchRecord, id, text, status, revision, createdAt, updatedAt, scheduledAt, mediaIds,
            targets, note, sourceUrl, score, ratio, pinned, archived, views, likes, counters,
            createdBy, title);
};

BenchRecord sample() {
  BenchRecord r;
  r.id = "post_0123456789abcdef0123";
  r.text =
      "Shipping the new release today: faster sync, offline drafts and a calmer inbox. "
      "Details at https://example.com/blog/release";
  r.status = BenchStatus::needsApproval;
  r.revision = 7;
  r.createdAt = Timestamp{1'795'512'600'000};
  r.updatedAt = Timestamp{1'795'512'700'250};
  r.scheduledAt = Timestamp{1'795'600'000'000};
  r.mediaIds = {"med_aaaaaaaaaaaaaaaaaaaa", "med_bbbbbbbbbbbbbbbbbbbb"};
  r.targets = {{"acc_1", BenchStatus::scheduled, std::nullopt},
               {"acc_2", BenchStatus::published, "https://x.com/a/status/1"},
               {"acc_3", BenchStatus::draft, std::nullopt}};
  r.note = "from the research brief";
  r.score = 2.75;
  r.ratio = 0.5;
  r.pinned = true;
  r.views = 1200;
  r.counters = {{"replies", 3}, {"reposts", 9}};
  r.createdBy = "agent";
  r.title = "Release day";
  return r;
}

void BM_NlohmannParseDump(benchmark::State& state) {
  const std::string bytes = JSONCoding::encode(sample());
  for (auto _ : state) {
    auto j = Json::parse(bytes);
    benchmark::DoNotOptimize(j.dump());
  }
}
BENCHMARK(BM_NlohmannParseDump);

void BM_CoderDecodeEncode(benchmark::State& state) {
  const std::string bytes = JSONCoding::encode(sample());
  for (auto _ : state) {
    auto r = JSONCoding::decode<BenchRecord>(bytes);
    benchmark::DoNotOptimize(JSONCoding::encode(r));
  }
}
BENCHMARK(BM_CoderDecodeEncode);

void BM_NlohmannParse(benchmark::State& state) {
  const std::string bytes = JSONCoding::encode(sample());
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(bytes));
}
BENCHMARK(BM_NlohmannParse);

void BM_CoderDecode(benchmark::State& state) {
  const std::string bytes = JSONCoding::encode(sample());
  for (auto _ : state) benchmark::DoNotOptimize(JSONCoding::decode<BenchRecord>(bytes));
}
BENCHMARK(BM_CoderDecode);

void BM_NlohmannDump(benchmark::State& state) {
  const Json tree = Json::parse(JSONCoding::encode(sample()));
  for (auto _ : state) benchmark::DoNotOptimize(tree.dump());
}
BENCHMARK(BM_NlohmannDump);

void BM_CoderEncode(benchmark::State& state) {
  const BenchRecord r = sample();
  for (auto _ : state) benchmark::DoNotOptimize(JSONCoding::encode(r));
}
BENCHMARK(BM_CoderEncode);

}  // namespace
}  // namespace larkwell
