#include "app/shell/heap_trimmer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/model/app_model_signals.h"
#include "app/model/model_test_support.h"
#include "app/shell/shell_test_support.h"
#include "core/foundation/heap_trim.h"

#if defined(__SANITIZE_ADDRESS__)
#define LW_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LW_OWN_ALLOCATOR 1
#endif
#endif

namespace larkwell {
namespace {

TEST(HeapTrimmer, ABurstOfReloadsTrimsOnceAfterThePause) {
  testing::ModelHarness harness;
  // No runtime: the lists change only when the test sets them.
  std::ofstream(harness.root() / "file") << "x";
  harness.environment["LW_DATA_DIR"] = (harness.root() / "file" / "data").string();
  AppModel model(harness.setup());
  AppModelSignals signals(model);
  int trims = 0;
  HeapTrimmer trimmer(
      signals, [&] { ++trims; }, std::chrono::milliseconds(50));
  EXPECT_FALSE(trimmer.isWaiting());
  for (int i = 0; i < 3; ++i) {
    Post p;
    p.id = "post_" + std::to_string(i);
    model.setPosts({p});
  }
  EXPECT_TRUE(trimmer.isWaiting());
  EXPECT_EQ(trims, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return trims > 0; }, testing::kPatienceMs));
  EXPECT_EQ(trims, 1);
  EXPECT_FALSE(trimmer.isWaiting());
}

// The trim gives pages back and leaves the allocator's threshold as the launch
// set it: a large block freed after the first trim still goes back to the
// system at once, and the next one is mapped on its own again.
TEST(HeapTrimmer, AfterTheTrimLargeBlocksStillHavePagesOfTheirOwn) {
#if defined(LW_OWN_ALLOCATOR) || !defined(__GLIBC__)
  GTEST_SKIP() << "the C library's allocator is not the one in use";
#else
  HeapTrim::keepLargeBlocksApart();
  HeapTrimmer::trimHeap();
  constexpr std::size_t kBlock = std::size_t{4} << 20;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    auto block = std::make_unique<char[]>(kBlock);
    // Seen from outside, so the allocation stays.
    asm volatile("" : : "g"(block.get()) : "memory");
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + kBlock);
    block.reset();
    EXPECT_LT(mallinfo2().hblkhd, mappedBefore + kBlock);
  }
#endif
}

TEST(HeapTrimmer, SmallBlocksAWorkerTookAndAnotherThreadFreedLeaveItsArena) {
#if defined(LW_OWN_ALLOCATOR) || !defined(__GLIBC__)
  GTEST_SKIP() << "the C library's allocator is not the one in use";
#else
  HeapTrim::keepLargeBlocksApart();
  HeapTrim::mergeSmallBlocksAtOnce();
  HeapTrimmer::trimHeap();
  // As a sort's collation keys: many small blocks made on a worker thread
  // (in its own arena), freed later on this one.
  constexpr int kBlocks = 200'000;
  constexpr std::size_t kSize = 64;
  std::vector<char*> blocks(kBlocks);
  std::thread worker([&] {
    for (char*& b : blocks) {
      b = static_cast<char*>(std::malloc(kSize));
      asm volatile("" : : "g"(b) : "memory");
    }
  });
  worker.join();
  const std::size_t held = mallinfo2().arena;
  for (char* b : blocks) std::free(b);
  HeapTrimmer::trimHeap();
  // Their 15 MB or so went back, not merely to the arena's free space.
  EXPECT_LT(mallinfo2().arena + kBlocks * kSize / 2, held);
#endif
}

}  // namespace
}  // namespace larkwell
