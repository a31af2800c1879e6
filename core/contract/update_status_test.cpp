/*
 * Fixes the wire form of the update status records: snake-case keys in sorted order, unset
 * optionals left out, and enumeration strings matched exactly. adapters() gives a minimal
 * component status, and the full status is built on it, then broken one key at a time to check the
 * error kind and path.
 */
#include "core/contract/update_status.h"

#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"

namespace larkwell {
namespace {

using namespace testing;

// Filled by position, in the order component, current, available, state, blockedBy, detail;
// reordering the struct's members would break this helper.
UpdateComponentStatus adapters() {
  return {UpdateComponent::adapters, "built-in",   std::nullopt,
          UpdateState::upToDate,     std::nullopt, std::nullopt};
}

TEST(UpdateStatusRecords, ComponentStatusGolden) {
  expectGolden(adapters(), R"({"component":"adapters","current":"built-in","state":"up_to_date"})");
  expectGolden(
      UpdateComponentStatus{UpdateComponent::app, "1.2.0", "1.3.0", UpdateState::blocked,
                            "A post is publishing.", "Installs after the post is out."},
      R"({"available":"1.3.0","blocked_by":"A post is publishing.","component":"app",)"
      R"("current":"1.2.0","detail":"Installs after the post is out.","state":"blocked"})");
}

TEST(UpdateStatusRecords, StatusGolden) {
  UpdateStatus minimal{adapters(), adapters(), std::nullopt, false, "Up to date."};
  // The app slot starts as a copy of the adapters' status, so its component and version are
  // replaced.
  minimal.app.component = UpdateComponent::app;
  minimal.app.current = "1.2.0";
  expectGolden(minimal,
               R"({"adapters":{"component":"adapters","current":"built-in","state":"up_to_date"},)"
               R"("app":{"component":"app","current":"1.2.0","state":"up_to_date"},)"
               R"("automatic_checks":false,"message":"Up to date."})");
  auto full = minimal;
  // The time is written back with milliseconds, as 09:30:00.000Z.
  full.lastCheckedAt = at("2026-11-24T09:30:00Z");
  full.automaticChecks = true;
  full.app.state = UpdateState::readyToInstall;
  full.app.available = "1.3.0";
  expectGolden(full,
               R"({"adapters":{"component":"adapters","current":"built-in","state":"up_to_date"},)"
               R"("app":{"available":"1.3.0","component":"app","current":"1.2.0",)"
               R"("state":"ready_to_install"},"automatic_checks":true,)"
               R"("last_checked_at":"2026-11-24T09:30:00.000Z","message":"Up to date."})");

  // The JSON is taken afresh from minimal before each break, so one failure cannot hide another.
  // automatic_checks is required although the struct gives it a default.
  auto json = JSONCoding::toJson(minimal);
  json.erase("message");
  expectFailure<UpdateStatus>(JSONCoding::dump(json), DecodeErrorKind::keyNotFound, "message");
  json = JSONCoding::toJson(minimal);
  json.erase("automatic_checks");
  expectFailure<UpdateStatus>(JSONCoding::dump(json), DecodeErrorKind::keyNotFound,
                              "automatic_checks");
  json = JSONCoding::toJson(minimal);
  // The C++ spelling is not a wire string; the path app.state shows that the error arose in the
  // nested record.
  json["app"]["state"] = "readyToInstall";
  expectFailure<UpdateStatus>(JSONCoding::dump(json), DecodeErrorKind::dataCorrupted, "app.state");
}

TEST(UpdateStatusRecords, Vocabularies) {
  EXPECT_EQ(allCases<UpdateState>().size(), 9u);
  EXPECT_EQ(wireString(UpdateState::upToDate), "up_to_date");
  EXPECT_EQ(enumFromWire<UpdateState>("ready_to_install"), UpdateState::readyToInstall);
  EXPECT_FALSE(enumFromWire<UpdateState>("readyToInstall").has_value());
  EXPECT_EQ(allCases<UpdateComponent>(),
            (std::vector<UpdateComponent>{UpdateComponent::app, UpdateComponent::adapters}));
}

TEST(UpdateStatusRecords, Params) {
  EXPECT_EQ(JSONCoding::decode<UpdateStatusParams>("{}"), UpdateStatusParams{});
  // An unset flag is left out, while an explicit false is written.
  expectGolden(UpdateStatusParams{std::nullopt, true}, R"({"install":true})");
  expectGolden(UpdateStatusParams{true, false}, R"({"check":true,"install":false})");
}

}  // namespace
}  // namespace larkwell
