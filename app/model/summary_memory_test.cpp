#include "app/model/summary_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/model/post_list.h"

namespace larkwell {
namespace {

Post postNumbered(int i) {
  Post post;
  post.id = "post_" + std::to_string(i);
  post.text = "Shipping build " + std::to_string(i);
  PostTarget target;
  target.accountId = "acc_x";
  target.network = Network::x;
  target.remoteUrl = "https://x.example/" + std::to_string(i);
  post.targets = {target};
  return post;
}

// Summaries made while a batch is in use lie in its slabs, on every thread
// that uses it, and read as those made on the heap; the slabs go back once
// the batch and the last summary in them are gone, in whatever order and on
// whatever thread they are let go.
TEST(SummaryMemory, SlabsHoldABatchsSummariesUntilTheLastIsGone) {
  const size_t before = SummaryMemory::slabsHeld();
  std::vector<std::unique_ptr<ListedSummary>> made(4000);
  {
    SummaryMemory::Batch batch;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = t; i < 4000; i += 4) {
          const SummaryMemory::Use use(batch);
          made[size_t(i)] =
              std::make_unique<ListedSummary>(PostSummary(postNumbered(i)), PostListKey{.row = i});
        }
      });
    }
    for (std::thread& t : threads) t.join();
  }
  ASSERT_GT(SummaryMemory::slabsHeld(), before);
  for (int i = 0; i < 4000; ++i) {
    const ListedSummary& entry = *made[size_t(i)];
    ASSERT_TRUE(SummaryMemory::fromSlab(&entry)) << i;
    ASSERT_TRUE(SummaryMemory::fromSlab(entry.post.id.data())) << i;
    EXPECT_EQ(entry.post, PostSummary(postNumbered(i)));
    EXPECT_EQ(entry.key.row, i);
  }
  // A copy made with no batch in use is the heap's, and outlives the slabs.
  const PostSummary copy = made[7]->post;
  EXPECT_FALSE(SummaryMemory::fromSlab(copy.text.data()));
  // Half let go on another thread, the rest (a text replaced first) here.
  std::thread([&] {
    for (size_t i = 0; i < made.size(); i += 2) made[i].reset();
  }).join();
  for (size_t i = 1; i < made.size(); i += 2) {
    made[i]->post.text = "Edited";
    EXPECT_EQ(made[i]->post.text, "Edited");
    made[i].reset();
  }
  EXPECT_EQ(SummaryMemory::slabsHeld(), before);
  EXPECT_EQ(copy, PostSummary(postNumbered(7)));
}

// With no batch in use, and for a block too large for a slab, memory comes
// from the heap; a Use ends where it was, an inner one's batch for its span.
TEST(SummaryMemory, OnlyABatchInUseGivesSlabMemory) {
  const auto held = [](const PostSummary& summary) {
    return SummaryMemory::fromSlab(summary.text.data());
  };
  SummaryMemory::Batch outer;
  SummaryMemory::Batch inner;
  PostSummary none(postNumbered(1));
  Post longPost = postNumbered(2);
  longPost.text = std::string(100'000, 'a');
  std::optional<PostSummary> inOuter, inInner, afterInner, large;
  {
    const SummaryMemory::Use use(outer);
    inOuter.emplace(postNumbered(3));
    {
      const SummaryMemory::Use nested(inner);
      inInner.emplace(postNumbered(4));
    }
    afterInner.emplace(postNumbered(5));
    large.emplace(longPost);
  }
  const PostSummary after(postNumbered(6));
  EXPECT_FALSE(held(none));
  EXPECT_TRUE(held(*inOuter));
  EXPECT_TRUE(held(*inInner));
  EXPECT_TRUE(held(*afterInner));
  EXPECT_FALSE(held(*large));
  EXPECT_EQ(large->text, longPost.text);
  EXPECT_FALSE(held(after));
  EXPECT_FALSE(SummaryMemory::fromSlab(&none));
}

}  // namespace
}  // namespace larkwell
