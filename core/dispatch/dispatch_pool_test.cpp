#include "core/dispatch/dispatch_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "core/dispatch/core_dispatcher.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

TEST(DispatchPool, WaitingCallsQueueOnTheirOwnLaneAndNeverStarveTheQuickOnes) {
  ASSERT_TRUE(CoreDispatcher::waits("accounts.requestSignIn"));
  ASSERT_FALSE(CoreDispatcher::waits("posts.list"));
  ASSERT_FALSE(CoreDispatcher::waits("no.such.method"));

  DispatchPool pool(DispatchPool::Limits{2, 3});
  std::promise<void> release;
  std::shared_future<void> engineAnswers = release.get_future().share();
  constexpr int kWaiting = 50;
  std::atomic<int> waited{0};
  for (int i = 0; i < kWaiting; ++i)
    pool.post("accounts.requestSignIn", [&, engineAnswers] {
      engineAnswers.wait();
      ++waited;
    });

  // Every waiting thread is taken, yet a quick call runs at once.
  std::promise<void> quick;
  pool.post("posts.list", [&] { quick.set_value(); });
  EXPECT_EQ(quick.get_future().wait_for(testing::kPatience), std::future_status::ready);
  EXPECT_EQ(waited.load(), 0);
  EXPECT_LE(pool.waitingThreadCount(), 3u);

  release.set_value();
  while (waited < kWaiting) std::this_thread::yield();
  EXPECT_LE(pool.waitingThreadCount(), 3u);
  EXPECT_LE(pool.quickThreadCount(), 2u);
}

}  // namespace
}  // namespace larkwell
