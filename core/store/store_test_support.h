#pragma once
// Small records used by the store's tests and benchmark in place of the
// contract's records. FakePost lives in the real "posts" table.

#include <optional>
#include <string>
#include <vector>

#include "core/foundation/json.h"
#include "core/store/stored_record.h"

namespace larkwell::testing {

LW_ENUM(FakeStatus, draft, needsApproval, scheduled, published);

struct FakePost {
  std::string id;
  FakeStatus status = FakeStatus::draft;
  std::optional<Timestamp> scheduledAt;
  Timestamp updatedAt;
  std::string text;
  std::vector<std::string> tags;
  LW_RECORD(FakePost, id, status, scheduledAt, updatedAt, text, tags);
};

// A record for the swipes table: text, optional text, optional double, time.
struct FakeSwipe {
  std::string id;
  std::string network;
  std::optional<std::string> trackedAccountId;
  std::optional<double> outlierScore;
  Timestamp capturedAt;
  LW_RECORD(FakeSwipe, id, network, trackedAccountId, outlierScore, capturedAt);
};

}  // namespace larkwell::testing

namespace larkwell {
LW_STORED_RECORD(testing::FakePost, "posts", status, scheduledAt, updatedAt);

template <>
struct StoredRecord<testing::FakeSwipe> {
  static constexpr std::string_view table = "swipes";
  static constexpr auto columns =
      std::make_tuple(indexColumn("network", &testing::FakeSwipe::network),
                      indexColumn("trackedAccountId", &testing::FakeSwipe::trackedAccountId),
                      indexColumn("outlierScore", &testing::FakeSwipe::outlierScore),
                      indexColumn(
                          "capturedAt", +[](const testing::FakeSwipe& s) -> IndexValue {
                            return s.capturedAt.secondsSince1970();
                          }));
};
}  // namespace larkwell
