// Saving and reading 10,000 documents through Docs, beside hand-written prepared
// statements that insert and read the same rows. Goals: each Docs benchmark takes
// at most 1.5x the time of its HandWritten baseline in the same run, and saving
// through Docs (encoding included) at most 1.3x saving the already encoded bytes
// (BM_SaveDocs against BM_SaveRawBytes; the figure to trust is "x_docs" of
// BM_SaveDocsBesideRawBytesInterleaved, which saves both in each iteration so
// that what the machine does meanwhile falls on both alike).
//
// Both paths encode and decode with the shared JSON coder, so the ratio shows
// what the document layer adds (statement cache, index columns, error wrapping).
// The RawBytes benchmarks leave the coder out, to show how much of the time is
// JSON and how much is SQLite. The save benchmarks write into the same schema
// through the same statement text, so only the row writing differs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/store/app_database.h"
#include "core/store/docs.h"
#include "core/store/store_test_support.h"

namespace larkwell {
namespace {

using testing::FakePost;
using testing::FakeStatus;

constexpr int kDocs = 10'000;

const std::vector<FakePost>& documents() {
  static const std::vector<FakePost> docs = [] {
    std::vector<FakePost> out;
    out.reserve(kDocs);
    for (int i = 0; i < kDocs; ++i) {
      FakePost p;
      p.id = "post_" + std::to_string(i);
      p.status = i % 3 == 0 ? FakeStatus::draft : FakeStatus::scheduled;
      if (i % 3 != 0) p.scheduledAt = Timestamp::fromMillis(1'700'000'000'000 + i * 60'000LL);
      p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + i);
      p.text = "Shipping build " + std::to_string(i) + " of the app today, with a changelog.";
      p.tags = {"launch", "indie"};
      out.push_back(std::move(p));
    }
    return out;
  }();
  return docs;
}

constexpr const char* kInsert =
    "INSERT OR REPLACE INTO posts (id, json, scheduledAt, status, updatedAt) VALUES (?, ?, ?, ?, "
    "?)";

void handInsert(Statement& stmt, const FakePost& p, std::string_view json) {
  stmt.bindText(1, p.id);
  stmt.bindBlob(2, json);
  if (p.scheduledAt)
    stmt.bind(3, p.scheduledAt->secondsSince1970());
  else
    stmt.bindNull(3);
  stmt.bindText(4, wireString(p.status));
  stmt.bind(5, p.updatedAt.secondsSince1970());
  stmt.run();
  stmt.reset();
}

void fillWithDocs(AppDatabase& db) {
  db.write([](WriteTx& tx) {
    for (const auto& p : documents()) Docs::save(tx, p);
  });
}

// Each save benchmark writes the 10,000 documents in one transaction into a
// fresh database with the application's schema; making and dropping the
// database is left out of the timing, so the three differ only in how a row is
// written.
template <class Body>
void saveIntoFreshDatabases(benchmark::State& state, Body body) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<AppDatabase>();
    state.ResumeTiming();
    db->write(body);
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kDocs);
}

void BM_SaveDocs(benchmark::State& state) {
  const auto& docs = documents();
  saveIntoFreshDatabases(state, [&](WriteTx& tx) {
    for (const auto& p : docs) Docs::save(tx, p);
  });
}
BENCHMARK(BM_SaveDocs)->Unit(benchmark::kMillisecond);

void BM_SaveHandWritten(benchmark::State& state) {
  const auto& docs = documents();
  saveIntoFreshDatabases(state, [&](WriteTx& tx) {
    auto stmt = tx.statement(kInsert);
    for (const auto& p : docs) handInsert(*stmt, p, JSONCoding::encode(p));
  });
}
BENCHMARK(BM_SaveHandWritten)->Unit(benchmark::kMillisecond);

void BM_SaveRawBytes(benchmark::State& state) {
  const auto& docs = documents();
  std::vector<std::string> json;
  for (const auto& p : docs) json.push_back(JSONCoding::encode(p));
  saveIntoFreshDatabases(state, [&](WriteTx& tx) {
    auto stmt = tx.statement(kInsert);
    for (size_t i = 0; i < docs.size(); ++i) handInsert(*stmt, docs[i], json[i]);
  });
}
BENCHMARK(BM_SaveRawBytes)->Unit(benchmark::kMillisecond);

// Both saves of BM_SaveDocs and BM_SaveRawBytes in every iteration, each into
// a fresh database and timed on its own, the first of the two alternating.
// Reports the medians ("docs_ms", "raw_ms"), the median of the iterations'
// ratios ("x_docs", the goal's figure) and their spread ("x_docs_min",
// "x_docs_max").
void BM_SaveDocsBesideRawBytesInterleaved(benchmark::State& state) {
  const auto& docs = documents();
  std::vector<std::string> json;
  for (const auto& p : docs) json.push_back(JSONCoding::encode(p));
  const auto timedSave = [](const std::function<void(WriteTx&)>& body) {
    auto db = std::make_unique<AppDatabase>();
    const auto start = std::chrono::steady_clock::now();
    db->write(body);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
  };
  const auto saveDocs = [&] {
    return timedSave([&](WriteTx& tx) {
      for (const auto& p : docs) Docs::save(tx, p);
    });
  };
  const auto saveRaw = [&] {
    return timedSave([&](WriteTx& tx) {
      auto stmt = tx.statement(kInsert);
      for (size_t i = 0; i < docs.size(); ++i) handInsert(*stmt, docs[i], json[i]);
    });
  };
  std::vector<double> docsMs, rawMs, ratios;
  bool docsFirst = true;
  for (auto _ : state) {
    double d = 0;
    double r = 0;
    if (docsFirst) {
      d = saveDocs();
      r = saveRaw();
    } else {
      r = saveRaw();
      d = saveDocs();
    }
    docsFirst = !docsFirst;
    docsMs.push_back(d);
    rawMs.push_back(r);
    ratios.push_back(d / std::max(1e-9, r));
  }
  state.counters["docs_ms"] = bench::median(docsMs);
  state.counters["raw_ms"] = bench::median(rawMs);
  state.counters["x_docs"] = bench::median(ratios);
  state.counters["x_docs_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["x_docs_max"] = *std::max_element(ratios.begin(), ratios.end());
}
BENCHMARK(BM_SaveDocsBesideRawBytesInterleaved)
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FetchEachDocs(benchmark::State& state) {
  AppDatabase db;
  fillWithDocs(db);
  const auto& docs = documents();
  for (auto _ : state) {
    db.read([&](const ReadTx& tx) {
      for (const auto& p : docs) benchmark::DoNotOptimize(Docs::fetch<FakePost>(tx, p.id));
    });
  }
  state.SetItemsProcessed(state.iterations() * kDocs);
}
BENCHMARK(BM_FetchEachDocs)->Unit(benchmark::kMillisecond);

void BM_FetchEachHandWritten(benchmark::State& state) {
  AppDatabase db;
  fillWithDocs(db);
  const auto& docs = documents();
  for (auto _ : state) {
    db.read([&](const ReadTx& tx) {
      auto stmt = tx.statement("SELECT json FROM posts WHERE id = ?");
      for (const auto& p : docs) {
        stmt->bindText(1, p.id);
        if (stmt->step())
          benchmark::DoNotOptimize(JSONCoding::decode<FakePost>(stmt->columnBytes(0)));
        stmt->reset();
      }
    });
  }
  state.SetItemsProcessed(state.iterations() * kDocs);
}
BENCHMARK(BM_FetchEachHandWritten)->Unit(benchmark::kMillisecond);

void BM_FetchAllDocs(benchmark::State& state) {
  AppDatabase db;
  fillWithDocs(db);
  for (auto _ : state) {
    auto all = db.read(
        [](const ReadTx& tx) { return Docs::fetchAll<FakePost>(tx, {.orderBy = "updatedAt"}); });
    benchmark::DoNotOptimize(all);
  }
  state.SetItemsProcessed(state.iterations() * kDocs);
}
BENCHMARK(BM_FetchAllDocs)->Unit(benchmark::kMillisecond);

void BM_FetchAllHandWritten(benchmark::State& state) {
  AppDatabase db;
  fillWithDocs(db);
  for (auto _ : state) {
    auto all = db.read([](const ReadTx& tx) {
      std::vector<FakePost> out;
      auto stmt = tx.statement("SELECT json FROM posts ORDER BY updatedAt");
      while (stmt->step()) out.push_back(JSONCoding::decode<FakePost>(stmt->columnBytes(0)));
      return out;
    });
    benchmark::DoNotOptimize(all);
  }
  state.SetItemsProcessed(state.iterations() * kDocs);
}
BENCHMARK(BM_FetchAllHandWritten)->Unit(benchmark::kMillisecond);

void BM_FetchAllRawBytes(benchmark::State& state) {
  AppDatabase db;
  fillWithDocs(db);
  for (auto _ : state) {
    auto all = db.read([](const ReadTx& tx) {
      std::vector<std::string> out;
      auto stmt = tx.statement("SELECT json FROM posts ORDER BY updatedAt");
      while (stmt->step()) out.emplace_back(stmt->columnBytes(0));
      return out;
    });
    benchmark::DoNotOptimize(all);
  }
  state.SetItemsProcessed(state.iterations() * kDocs);
}
BENCHMARK(BM_FetchAllRawBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell
