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
