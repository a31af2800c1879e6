/*
 * Runs reading and partial updating of the preferences against the fixture's service and store,
 * then compares the answer with what was stored, logged and emitted. The updates go through the
 * service, while stored bytes that do not decode are planted directly under the preferences key.
 */
#include <gtest/gtest.h>

#include "core/service/service_test_support.h"
#include "core/service/system_test_support.h"
#include "core/store/kv_keys.h"

namespace larkwell {
namespace {

using testing::FakeAppUpdater;

struct PreferencesTest : ::testing::Test, testing::ServiceFixture {};

// Only the switch that defaults to on is set here; the other fields rest on the initial values of
// AppPreferences.
AppPreferences defaults() {
  AppPreferences p;
  p.automaticUpdateChecks = true;
  return p;
}

TEST_F(PreferencesTest, NothingStoredOrUndecodableGivesTheDefaults) {
  EXPECT_EQ(service->preferencesGet(), defaults());
  // A string where a boolean belongs makes decoding throw, which the read turns into the defaults.
  setKvBytes(R"({"ask_before_feedback":"yes"})", KvKeys::preferences);
  EXPECT_EQ(service->preferencesGet(), defaults());
}

TEST_F(PreferencesTest, EmptyUpdateWritesTheDefaultsLogsAndAnnounces) {
  // With no field set there is nothing to merge, but the record is still written.
  EXPECT_EQ(service->preferencesUpdate({}, Actor::user), defaults());
  EXPECT_EQ(kv<AppPreferences>(KvKeys::preferences), defaults());
  const auto ops = operations("preferences.update");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].detail, "Updated preferences");
  EXPECT_EQ(ops[0].actor, Actor::user);
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::feedbackChanged});
}

TEST_F(PreferencesTest, PartialUpdatesMergeAndHeardFromIsCut) {
  // The 250 letters are cut to 200, and the second update must leave both of these fields alone.
  service->preferencesUpdate({.askBeforeFeedback = true, .heardFrom = std::string(250, 'h')},
                             Actor::user);
  const AppPreferences p = service->preferencesUpdate({.analyticsOptOut = true}, Actor::agent);
  EXPECT_TRUE(p.askBeforeFeedback);
  EXPECT_TRUE(p.analyticsOptOut);
  EXPECT_EQ(p.heardFrom, std::string(200, 'h'));
  // An empty answer replaces a stored one.
  EXPECT_EQ(service->preferencesUpdate({.heardFrom = ""}, Actor::user).heardFrom, "");
}

TEST_F(PreferencesTest, InternalInstallFlagShowsButIsNeverStored) {
  service->setInternalInstallFlag([] { return true; });
  EXPECT_TRUE(service->preferencesGet().internalInstall);
  EXPECT_TRUE(service->preferencesUpdate({.askBeforeFeedback = true}, Actor::user).internalInstall);
  // The flag is mixed into the answer after the write, so the stored record keeps false.
  EXPECT_FALSE(kv<AppPreferences>(KvKeys::preferences)->internalInstall);
}

TEST_F(PreferencesTest, AutomaticChecksAreForwardedToTheAppUpdater) {
  // Without an updater the switch is stored all the same.
  EXPECT_FALSE(service->preferencesUpdate({.automaticUpdateChecks = false}, Actor::user)
                   .automaticUpdateChecks);
  auto updater = std::make_shared<FakeAppUpdater>();
  service->attach(std::shared_ptr<AppUpdating>(updater));
  service->preferencesUpdate({.automaticUpdateChecks = false}, Actor::user);
  service->preferencesUpdate({.askBeforeFeedback = true}, Actor::user);
  // The updater was attached after the first update, and the last one leaves the switch unset, so
  // just one call arrives.
  EXPECT_EQ(updater->calls->current(), std::vector<std::string>{"app.automatic.off"});
}

TEST_F(PreferencesTest, UpdateOverAnUndecodableValueFailsAndLeavesIt) {
  setKvBytes("not json", KvKeys::preferences);
  EXPECT_THROW(service->preferencesUpdate({.askBeforeFeedback = true}, Actor::user), CoreError);
  EXPECT_EQ(db.read([](const ReadTx& tx) { return Docs::getValueBytes(tx, KvKeys::preferences); }),
            "not json");
  // Decoding throws inside the transaction, before the log entry and before the event that follows
  // the commit.
  EXPECT_TRUE(operations("preferences.update").empty());
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_EQ(service->preferencesGet(), defaults());
}

}  // namespace
}  // namespace larkwell
