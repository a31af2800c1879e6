#include "core/store/docs.h"

#include <gtest/gtest.h>

#include "core/store/app_database.h"
#include "core/store/test_records.h"

namespace larkwell {
namespace {

using store_test::FakePost;
using store_test::FakeStatus;
using store_test::FakeSwipe;

FakePost post(std::string id, FakeStatus status, std::optional<int64_t> scheduledMs,
              int64_t updatedMs) {
  FakePost p;
  p.id = std::move(id);
  p.status = status;
  if (scheduledMs) p.scheduledAt = Timestamp::fromMillis(*scheduledMs);
  p.updatedAt = Timestamp::fromMillis(updatedMs);
  p.text = "hello /world ✓";
  p.tags = {"a", "b"};
  return p;
}

TEST(Docs, SaveThenFetchGivesAnEqualRecord) {
  AppDatabase db;
  const auto p = post("post_1", FakeStatus::needsApproval, 1'700'000'000'123, 1'700'000'000'500);
  db.write([&](WriteTx& tx) { Docs::save(tx, p); });
  const auto back = db.read([](const ReadTx& tx) { return Docs::fetch<FakePost>(tx, "post_1"); });
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
  EXPECT_FALSE(db.read([](const ReadTx& tx) { return Docs::fetch<FakePost>(tx, "post_2"); }));
}

}  // namespace
}  // namespace larkwell
