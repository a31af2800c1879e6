#include "core/dispatch/dispatch_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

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

TEST(DispatchPool, AQuickCallRunsOnTheAskingThreadOnlyWhileTheQuickLaneHasRoom) {
  DispatchPool pool(DispatchPool::Limits{2, 2});
  const auto caller = std::this_thread::get_id();
  std::thread::id ranOn;
  pool.runOrPost("posts.list", [&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, caller);

  // A waiting call never runs on the asking thread.
  std::promise<std::thread::id> waitingRanOn;
  pool.runOrPost("accounts.requestSignIn",
                 [&] { waitingRanOn.set_value(std::this_thread::get_id()); });
  auto waitingThread = waitingRanOn.get_future();
  ASSERT_EQ(waitingThread.wait_for(testing::kPatience), std::future_status::ready);
  EXPECT_NE(waitingThread.get(), caller);

  // Two quick calls under way fill the lane: the next one queues behind them.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  for (int i = 0; i < 2; ++i) {
    pool.post("posts.list", [&, released] {
      ++started;
      released.wait();
    });
  }
  std::atomic<bool> queuedRan{false};
  pool.runOrPost("posts.list", [&] { queuedRan = true; });
  EXPECT_FALSE(queuedRan.load());
  release.set_value();
  while (!queuedRan) std::this_thread::yield();

  // Once the lane is idle again the asking thread runs the call itself. The
  // calls posted while it was busy may still run as the pool goes, after this
  // scope's locals: they write to state of their own.
  const auto again = std::make_shared<std::atomic<std::thread::id>>();
  while (again->load() != caller)
    pool.runOrPost("posts.list", [again] { *again = std::this_thread::get_id(); });
}

}  // namespace
}  // namespace larkwell
