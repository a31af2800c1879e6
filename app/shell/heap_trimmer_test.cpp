#include "app/shell/heap_trimmer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "app/model/app_model_signals.h"
#include "app/model/model_test_support.h"
#include "app/shell/shell_test_support.h"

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

}  // namespace
}  // namespace larkwell
