// The swipe file's table: filtering 5,000 saved posts and sorting what passes
// by the table's comparators, in its item model, beside std::stable_sort of
// the same records by the same keys in the same run. Two orders: the
// opening one (outlier score, highest first) under the "2× or more" filter,
// and the post text (the locale's order for people) then the score, with no
// filter. Goal: at most 2x the rival.
//
// Beside each, the fair rival: the same filter and sort over prepared keys
// (BM_SwipePreparedSortByScore, BM_SwipePreparedSortByText): pointers to the
// passing records sorted by their score and by a collation key made once a
// record, then each passing record copied once. Goal: at most 2x this rival
// too.
//
// The text rivals collate with the table's own collator: a default QCollator
// under a C locale compares bytes and would skip the locale's order the
// table pays for.

#include <QCollator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "app/research/swipe_models.h"

namespace larkwell {
namespace {

const std::vector<SwipeItem>& swipes() {
  static const std::vector<SwipeItem> all = [] {
    std::mt19937 random(45);
    std::uniform_real_distribution<double> score(0, 12);
    std::uniform_int_distribution<int> views(0, 2'000'000);
    const char* words[] = {"Shipping", "launch", "pricing", "onboarding", "Week", "founder",
                           "growth",   "Nobody", "tells",   "you",        "this"};
    std::vector<SwipeItem> out;
    for (int i = 0; i < 5000; ++i) {
      SwipeItem s;
      s.id = "swp_" + std::to_string(i);
      s.handle = "maker" + std::to_string(i % 97);
      for (int w = 0; w < 8; ++w) s.text += std::string(words[random() % 11]) + " ";
      s.text += std::to_string(random() % 100);
      if (i % 5 != 0) s.outlierScore = std::round(score(random) * 10) / 10;
      s.metrics.views = views(random);
      s.capturedAt = Timestamp::fromMillis(1'772'568'300'000 - int64_t(i) * 60'000);
      out.push_back(std::move(s));
    }
    return out;
  }();
  return all;
}

void tableModel(benchmark::State& state, SwipeFilter filter, std::vector<SwipeSort> order) {
  SwipeTableModel model;
  model.setOrder(std::move(order));
  for (auto _ : state) {
    model.setSwipes(swipes(), filter);
    benchmark::DoNotOptimize(model.rows().data());
  }
  state.counters["rows"] = double(model.rows().size());
}

void BM_SwipeTableByScore(benchmark::State& state) {
  tableModel(state, SwipeFilter{std::nullopt, std::nullopt, 2, std::nullopt}, {SwipeSort{}});
}
BENCHMARK(BM_SwipeTableByScore);

void BM_SwipeStableSortByScore(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<SwipeItem> rows;
    for (const SwipeItem& s : swipes())
      if (s.outlierScore.value_or(0) >= 2) rows.push_back(s);
    std::stable_sort(rows.begin(), rows.end(), [](const SwipeItem& a, const SwipeItem& b) {
      return a.outlierScore.value_or(-1) > b.outlierScore.value_or(-1);
    });
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_SwipeStableSortByScore);

void BM_SwipeTableByText(benchmark::State& state) {
  tableModel(state, SwipeFilter{},
             {SwipeSort{SwipeColumn::post, true}, SwipeSort{SwipeColumn::outlier, false}});
}
BENCHMARK(BM_SwipeTableByText);

void BM_SwipeStableSortByText(benchmark::State& state) {
  const QCollator& collator = peopleCollator();
  for (auto _ : state) {
    std::vector<SwipeItem> rows = swipes();
    std::stable_sort(rows.begin(), rows.end(), [&](const SwipeItem& a, const SwipeItem& b) {
      const int text =
          collator.compare(QString::fromStdString(a.text), QString::fromStdString(b.text));
      if (text != 0) return text < 0;
      return a.outlierScore.value_or(-1) > b.outlierScore.value_or(-1);
    });
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_SwipeStableSortByText);

// The passing records in their order, each copied once.
std::vector<SwipeItem> copiedInOrder(const std::vector<const SwipeItem*>& order) {
  std::vector<SwipeItem> rows;
  rows.reserve(order.size());
  for (const SwipeItem* s : order) rows.push_back(*s);
  return rows;
}

void BM_SwipePreparedSortByScore(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<const SwipeItem*> passing;
    for (const SwipeItem& s : swipes())
      if (s.outlierScore.value_or(0) >= 2) passing.push_back(&s);
    std::stable_sort(passing.begin(), passing.end(), [](const SwipeItem* a, const SwipeItem* b) {
      return a->outlierScore.value_or(-1) > b->outlierScore.value_or(-1);
    });
    std::vector<SwipeItem> rows = copiedInOrder(passing);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_SwipePreparedSortByScore);

void BM_SwipePreparedSortByText(benchmark::State& state) {
  const QCollator& collator = peopleCollator();
  for (auto _ : state) {
    struct Keyed {
      QCollatorSortKey text;
      double score;
      const SwipeItem* swipe;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(swipes().size());
    for (const SwipeItem& s : swipes())
      keyed.push_back(
          {collator.sortKey(QString::fromStdString(s.text)), s.outlierScore.value_or(-1), &s});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      const int text = a.text.compare(b.text);
      if (text != 0) return text < 0;
      return a.score > b.score;
    });
    std::vector<const SwipeItem*> order;
    order.reserve(keyed.size());
    for (const Keyed& k : keyed) order.push_back(k.swipe);
    std::vector<SwipeItem> rows = copiedInOrder(order);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_SwipePreparedSortByText);

}  // namespace
}  // namespace larkwell
