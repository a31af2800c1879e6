#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/model/post_list.h"

namespace larkwell {
namespace {

std::unique_ptr<ListedSummary> entry(const std::string& id) {
  PostSummary summary;
  summary.id = id;
  return std::make_unique<ListedSummary>(std::move(summary), PostListKey{});
}

std::unique_ptr<ListedSummary> entryAt(int64_t row) {
  PostSummary summary;
  summary.id = "post_" + std::to_string(row);
  PostListKey key;
  key.row = row;
  return std::make_unique<ListedSummary>(std::move(summary), key);
}

// Whether the list holds exactly `expected`, in order, seen every way a
// reader sees it: walked forwards and backwards, by place, by key.
::testing::AssertionResult holds(const PostList& list,
                                 const std::vector<const ListedSummary*>& expected) {
  if (list.size() != expected.size())
    return ::testing::AssertionFailure() << "size " << list.size() << " != " << expected.size();
  size_t i = 0;
  for (auto it = list.entriesBegin(); it != list.entriesEnd(); ++it, ++i) {
    if (it->get() != expected[i] || it.index() != i)
      return ::testing::AssertionFailure() << "walk differs at " << i;
  }
  i = expected.size();
  for (auto it = list.end(); it != list.begin();) {
    --it;
    --i;
    if (&*it != &expected[i]->post)
      return ::testing::AssertionFailure() << "walk back differs at " << i;
  }
  for (size_t at = 0; at < expected.size(); at += 1 + at / 7) {
    if (&list[at] != &expected[at]->post || &list.entry(at) != expected[at])
      return ::testing::AssertionFailure() << "place " << at << " differs";
    const size_t found =
        list.partitionPoint([&](const ListedSummary& e) { return e.key < expected[at]->key; });
    if (found != at)
      return ::testing::AssertionFailure() << "key of " << at << " found at " << found;
    // Jumps from one place to another, across blocks.
    const auto from = list.entriesBegin() + static_cast<std::ptrdiff_t>(at);
    const size_t back = at / 3;
    if ((from - static_cast<std::ptrdiff_t>(at - back))->get() != expected[back])
      return ::testing::AssertionFailure() << "jump from " << at << " to " << back;
  }
  if (list.partitionPoint([](const ListedSummary&) { return true; }) != expected.size())
    return ::testing::AssertionFailure() << "the end is not found";
  return ::testing::AssertionSuccess();
}

// Joins and departures at random places, in runs that grow the list past
// many blocks and shrink it to nothing again, against a plain vector: the
// list keeps every entry at its place whatever splits and merges its blocks.
TEST(PostList, KeepsItsOrderThroughJoinsAndDepartures) {
  struct Case {
    const char* name;
    size_t initial;  // entries the list is built from
    int steps;
    int joinPercent;  // the share of steps that join, while growing
  };
  const Case cases[] = {
      {"from nothing", 0, 12'000, 80},
      {"from a whole read", 5'000, 12'000, 30},
      {"one block", 300, 3'000, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(11);
    int64_t nextRow = 0;
    PostList::Entries built;
    for (size_t i = 0; i < c.initial; ++i) built.push_back(entryAt(nextRow += 2));
    std::vector<const ListedSummary*> expected;
    for (const auto& e : built) expected.push_back(e.get());
    PostList list(std::move(built));
    ASSERT_TRUE(holds(list, expected));
    bool growing = true;
    for (int step = 0; step < c.steps; ++step) {
      // The list grows to a few thousand, then shrinks to empty, then grows.
      if (expected.size() > 6'000) growing = false;
      if (expected.empty()) growing = true;
      const int joinPercent = growing ? c.joinPercent : 100 - c.joinPercent;
      const bool joins = expected.empty() || int(random() % 100) < joinPercent;
      // Mostly near one spot (as an agent's posts of the same days), else anywhere.
      const size_t n = expected.size();
      size_t at = random() % 4 == 0 ? random() % (n + 1) : std::min(n, n / 3 + random() % 8);
      if (joins) {
        // A row between its neighbours' keeps the keys in order.
        const int64_t low = at == 0 ? -1'000'000'000 : expected[at - 1]->key.row;
        const int64_t high = at == n ? low + 1'000'000 : expected[at]->key.row;
        if (high - low < 2) continue;
        std::unique_ptr<ListedSummary> e = entryAt(low + (high - low) / 2);
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), e.get());
        list.insert(at, std::move(e));
      } else {
        at = std::min(at, n - 1);
        const std::unique_ptr<ListedSummary> gone = list.take(at);
        ASSERT_EQ(gone.get(), expected[at]) << "step " << step;
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
      }
      if (step % 251 == 0) {
        ASSERT_TRUE(holds(list, expected)) << "step " << step;
      }
    }
    ASSERT_TRUE(holds(list, expected));
    while (!expected.empty()) {
      ASSERT_EQ(list.take(0).get(), expected.front());
      expected.erase(expected.begin());
    }
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.begin() == list.end());
  }
}

// Random joins and departures, many ids sharing homes in a small table,
// against a plain map: every held id is found, every gone one is not.
TEST(PostIdIndex, FindsEveryHeldPostThroughJoinsAndDepartures) {
  PostList::Entries held;
  PostIdIndex index(held);
  std::map<std::string, ListedSummary*> expected;
  std::mt19937 random(7);
  for (int step = 0; step < 20'000; ++step) {
    const std::string id = "post_" + std::to_string(random() % 3000);
    if (const auto found = expected.find(id); found != expected.end()) {
      index.erase(found->second);
      expected.erase(found);
    } else {
      held.push_back(entry(id));
      index.insert(held.back().get());
      expected.emplace(id, held.back().get());
    }
    if (step % 997 == 0 || step == 19'999) {
      ASSERT_EQ(index.size(), expected.size());
      for (int i = 0; i < 3000; ++i) {
        const std::string probe = "post_" + std::to_string(i);
        const auto want = expected.find(probe);
        ASSERT_EQ(index.find(probe), want == expected.end() ? nullptr : want->second) << probe;
      }
    }
  }
}

// Posts given from elsewhere may repeat an id: the first in the list's order
// is found, then the next once the first leaves; in a short list and in one
// as long as a library, whose index is made on several threads.
TEST(PostIdIndex, FindsTheFirstOfEqualIds) {
  for (const int size : {40, 50'000}) {
    SCOPED_TRACE(size);
    PostList::Entries held;
    for (int i = 0; i < size; ++i)
      held.push_back(
          entry(i % 2 == 0 && i < 40 ? "twin" + std::to_string(i % 6) : "p" + std::to_string(i)));
    PostIdIndex index(held);
    ASSERT_EQ(index.size(), size_t(size));
    EXPECT_EQ(index.find("twin0"), held[0].get());
    EXPECT_EQ(index.find("twin4"), held[4].get());
    index.erase(held[0].get());
    EXPECT_EQ(index.find("twin0"), held[6].get());
    for (int i = 0; i < size; ++i)
      if (held[i]->post.id == "p" + std::to_string(i)) {
        ASSERT_EQ(index.find(held[i]->post.id), held[i].get()) << i;
      }
    EXPECT_EQ(index.find("absent"), nullptr);
  }
}

}  // namespace
}  // namespace larkwell
