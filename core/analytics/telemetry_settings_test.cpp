/*
 * Exercises both forms of write inside a TempHome directory and compares the file's exact bytes
 * and its mode with what is expected. The direct form is given the flag by the test; the other
 * form takes it from an AnalyticsClient at the moment of the call.
 */
#include "core/analytics/telemetry_settings.h"

#include <gtest/gtest.h>

#include "core/agents/agent_setup_test_support.h"
#include "core/analytics/analytics_test_support.h"

namespace larkwell {
namespace {

using testing::allowedAnalytics;
using testing::kInstallId;

namespace fs = std::filesystem;
using larkwell::testing::TempHome;
using namespace std::chrono_literals;

TEST(TelemetrySettings, WritesTheVerdictOwnerOnly) {
  TempHome dir;
  const auto file = dir / "telemetry.json";
  TelemetrySettings::write(file, true, kInstallId);
  EXPECT_EQ(TempHome::read(file), R"({"enabled":true,"installId":"ins_0123456789abcdef01234567"})");
  EXPECT_EQ(TempHome::modeOf(file), 0600u);
}

TEST(TelemetrySettings, NarrowsAWiderFileItReplaces) {
  TempHome dir;
  // The old content says true and the new write says false, so leftover bytes cannot pass for a
  // successful write.
  const auto file = dir.write("telemetry.json", R"({"enabled":true})", fs::perms(0644));
  TelemetrySettings::write(file, false, kInstallId);
  EXPECT_EQ(TempHome::read(file),
            R"({"enabled":false,"installId":"ins_0123456789abcdef01234567"})");
  EXPECT_EQ(TempHome::modeOf(file), 0600u);
}

// A link placed at the file's name is replaced, never written through.
TEST(TelemetrySettings, ReplacesALinkInsteadOfWritingThroughIt) {
  TempHome dir;
  const auto elsewhere = dir.write("elsewhere.txt", "keep", fs::perms(0644));
  fs::create_symlink(elsewhere, dir / "telemetry.json");
  TelemetrySettings::write(dir / "telemetry.json", true, kInstallId);
  EXPECT_EQ(TempHome::read(elsewhere), "keep");
  // Changing permissions follows links by default, so write narrows only what symlink_status
  // reports as a regular file; otherwise this target would end up 0600.
  EXPECT_EQ(TempHome::modeOf(elsewhere), 0644u);
  // symlink_status looks at the name itself: a surviving link would fail here even though its
  // target is a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "telemetry.json")));
}

TEST(TelemetrySettings, AFailedWriteThrows) {
  TempHome dir;
  // With no file there the narrowing step is skipped, so the exception comes from a later step.
  EXPECT_THROW(TelemetrySettings::write(dir / "missing" / "telemetry.json", true, kInstallId),
               fs::filesystem_error);
}

TEST(TelemetrySettings, CarriesTheClientsVerdict) {
  TempHome dir;
  const AppPaths paths(dir.path());
  ManualClock clock(Timestamp::fromMillis(0));
  WorkerPool pool;
  AnalyticsClient client(allowedAnalytics(), 5s, nullptr, nullptr, pool, clock);
  TelemetrySettings::write(paths, client, kInstallId);
  EXPECT_EQ(TempHome::read(paths.telemetry()),
            R"({"enabled":true,"installId":"ins_0123456789abcdef01234567"})");

  // Only optOut changes, so the flip to false below is due to that setting alone.
  client.update([](AnalyticsConfig& c) { c.optOut = true; });
  TelemetrySettings::write(paths, client, kInstallId);
  EXPECT_EQ(TempHome::read(paths.telemetry()),
            R"({"enabled":false,"installId":"ins_0123456789abcdef01234567"})");
  EXPECT_EQ(TempHome::modeOf(paths.telemetry()), 0600u);
}

}  // namespace
}  // namespace larkwell
