/*
 * Drives a TelvarSink against a kit of its own whose sender records envelopes, then looks at what
 * reached the kit or the sender. The cases cover when apply starts the kit and moves it between
 * opted out and in, which settings kitConfig derives, and what send makes of plain events and
 * exceptions. Envelopes can be read without further waiting, because send returns only after the
 * kit's flush has ended.
 */
#include "telemetry/telvar_sink.h"

#include <gtest/gtest.h>

#include <future>

#include "core/analytics/analytics_test_support.h"
#include "core/foundation/foundation_test_support.h"
#include "telemetry/telemetry_test_support.h"

namespace larkwell::telvar {
namespace {

using larkwell::testing::allowedAnalytics;
using larkwell::testing::kInstallId;

// Declaration order matters: members are destroyed in reverse, so the sink goes before the kit it
// refers to, and the kit before its storage folder.
struct SinkKit {
  SinkKit() : sender(std::make_shared<larkwell::testing::RecordingSender>()) {
    Telvar::Options options;
    options.sender = sender;
    options.client.watchNetwork = false;
    kit = std::make_unique<Telvar>(options);
    sink = std::make_unique<TelvarSink>(dir.path(), *kit);
  }
  // Flattens the envelopes, so a test does not depend on how items were split into batches.
  std::vector<Json> sentItems() const {
    std::vector<Json> items;
    for (const auto& envelope : sender->envelopes())
      for (const auto& item : envelope.at("items")) items.push_back(item);
    return items;
  }

  larkwell::testing::TempDir dir;
  std::shared_ptr<larkwell::testing::RecordingSender> sender;
  std::unique_ptr<Telvar> kit;
  std::unique_ptr<TelvarSink> sink;
};

AnalyticsWireEvent exception(std::map<std::string, AnalyticsValue> props) {
  return AnalyticsWireEvent{"$exception", kInstallId, "2026-01-01T00:00:00.000Z", std::move(props)};
}

TEST(TelvarSink, TheKitStartsOnlyWhenAnalyticsIsAllowedWithEverySetting) {
  struct Case {
    const char* what;
    std::function<void(AnalyticsConfig&)> change;
    bool enabled;
  };
  // Each row breaks one condition of apply: the first has complete settings but a closed gate, the
  // others an open gate and one unusable setting.
  const Case cases[] = {
      {"gate closed", [](AnalyticsConfig&) {}, false},
      {"no install id", [](AnalyticsConfig& c) { c.installId.reset(); }, true},
      {"no key", [](AnalyticsConfig& c) { c.key.reset(); }, true},
      {"plain http elsewhere", [](AnalyticsConfig& c) { c.host = "http://telemetry.example"; },
       true},
  };
  for (const auto& c : cases) {
    // A fresh kit for each row, since a started kit stays started and would spoil the rows after
    // it.
    SinkKit s;
    AnalyticsConfig config = allowedAnalytics();
    c.change(config);
    s.sink->apply(config, c.enabled);
    EXPECT_FALSE(s.kit->isStarted()) << c.what;
    EXPECT_TRUE(larkwell::testing::queueFiles(s.dir.path()).empty()) << c.what;
    // A batch without a started kit makes no capture, and send still returns.
    s.sink->send({AnalyticsWireEvent{"app_opened", kInstallId, "", {}}});
    EXPECT_TRUE(s.sender->envelopes().empty()) << c.what;
  }
}

TEST(TelvarSink, AllowedStartsOnceThenOptsOutAndBackIn) {
  SinkKit s;
  s.sink->apply(allowedAnalytics(), true);
  ASSERT_TRUE(s.kit->isStarted());
  EXPECT_FALSE(s.kit->isOptedOut());
  EXPECT_EQ(s.kit->distinctId(), kInstallId);

  s.sink->apply(allowedAnalytics(), false);
  EXPECT_TRUE(s.kit->isOptedOut());
  // Repeating the refusal changes nothing: the sink's optedOut flag is already set, so it makes no
  // second optOut call.
  s.sink->apply(allowedAnalytics(), false);
  EXPECT_TRUE(s.kit->isOptedOut());

  AnalyticsConfig other = allowedAnalytics();
  // A new identifier shows that apply syncs the identity on every allowed call, not just on the
  // one that starts the kit.
  other.installId = "ins_fedcba9876543210fedcba98";
  s.sink->apply(other, true);
  EXPECT_FALSE(s.kit->isOptedOut());
  EXPECT_EQ(s.kit->distinctId(), "ins_fedcba9876543210fedcba98");
}

TEST(TelvarSink, TheKitSettingsNameLinuxAndMaskReplay) {
  SinkKit s;
  const Config config = s.sink->kitConfig(allowedAnalytics());
  EXPECT_EQ(config.service, "linux");
  EXPECT_EQ(config.release, "larkwell-linux@1.2.3");
  EXPECT_EQ(config.environment, "production");
  EXPECT_EQ(config.inAppIncludes, std::vector<std::string>{"LarkwellCore"});
  EXPECT_FALSE(config.captureLifecycleEvents);
  EXPECT_FALSE(config.metricKit);
  EXPECT_FALSE(config.hangReporting);
  EXPECT_TRUE(config.replay.enabled);
  EXPECT_TRUE(config.replay.maskAllTextInputs);
  EXPECT_TRUE(config.replay.maskAllImages);
  EXPECT_EQ(config.storageDirectory, s.dir.path());
}

TEST(TelvarSink, EventsAndErrorsBecomeKitCapturesFollowedByAFlush) {
  SinkKit s;
  s.sink->apply(allowedAnalytics(), true);
  s.sink->send({
      AnalyticsWireEvent{"post_created", kInstallId, "", {{"network", "x"}, {"count", 2}}},
      exception({{"exception_message", "disk full"}, {"handled", true}}),
      exception({{"exception_type", "CoreError"}, {"exception_message", "bad"}}),
  });
  const auto items = s.sentItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].at("name"), "post_created");
  EXPECT_EQ(items[0].at("props"), (Json{{"network", "x"}, {"count", 2.0}}));
  EXPECT_EQ(items[0].at("distinct_id"), kInstallId);
  EXPECT_EQ(items[0].at("service"), "linux");

  const auto& handled = items[1];
  EXPECT_EQ(handled.at("level"), "error");
  // This event has no exception_type, so send falls back to "Error"; the code in the value is the
  // 0 that send passes for every error.
  EXPECT_EQ(handled.at("exception").at("values")[0].at("type"), "Error");
  EXPECT_EQ(handled.at("exception").at("values")[0].at("value"), "disk full (Code: 0)");
  EXPECT_EQ(handled.at("tags"), (Json{{"source", "app"}}));
  EXPECT_EQ(handled.at("extra").at("handled"), true);
  // Without a handled property the event counts as unhandled, which makes it fatal.
  EXPECT_EQ(items[2].at("level"), "fatal");
  EXPECT_EQ(items[2].at("exception").at("values")[0].at("type"), "CoreError");
}

}  // namespace
}  // namespace larkwell::telvar
