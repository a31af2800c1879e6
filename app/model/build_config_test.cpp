/*
 * Checks how settings are read and gathered into a GrowthSetup, then drives SelfUpdater over a
 * scripted framework. The fixture keeps a raw pointer to the fake it hands over, so a test can
 * play the framework's part through the delegate and read back what the updater asked for. The
 * updater's requests travel through the test executor, so tests run its pending tasks before they
 * look at the fake's counters.
 */
#include "app/model/build_config.h"

#include <gtest/gtest.h>

#include "app/model/model_test_support.h"
#include "core/agents/peer_check.h"
#include "core/analytics/analytics_config.h"
#include "core/updates/api_server_client.h"

namespace larkwell {
namespace {

// The dictionary holds one entry for each way a value can be usable or not. "inner dollar" marks
// the limit of the unexpanded rule: only a leading "$(" makes a value missing, so "a$(b)" comes
// back whole.
TEST(BuildConfig, InfoTrimsAndTreatsBlankOrUnexpandedValuesAsMissing) {
  const Json dictionary = {
      {"plain", "https://api.example"},
      {"padded", " \t value \n"},
      {"spaces", "   "},
      {"empty", ""},
      {"unexpanded", "$(LW_SERVER_URL)"},
      {"number", 42},
      {"array", Json::array({"a"})},
      {"inner dollar", "a$(b)"},
  };
  // "missing" is deliberately absent from the dictionary above, which covers the lookup of an
  // unknown key.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"plain", "https://api.example"}, {"padded", "value"},          {"spaces", std::nullopt},
      {"empty", std::nullopt},          {"unexpanded", std::nullopt}, {"number", std::nullopt},
      {"array", std::nullopt},          {"missing", std::nullopt},    {"inner dollar", "a$(b)"},
  };
  for (const auto& [key, expected] : cases) {
    // Names the key in a failure message, since the expectation is the same line for each case.
    SCOPED_TRACE(key);
    EXPECT_EQ(BuildConfig::info(dictionary, key), expected);
  }
  // This build's own map carries its version.
  EXPECT_TRUE(BuildConfig::info(BuildConfig::builtInfo(), BuildConfig::kVersionKey));
}

TEST(BuildConfig, GrowthSetupFromTheSettings) {
  const auto main = std::make_shared<testing::TestMainExecutor>();
  const std::map<std::string, std::string> noEnvironment;
  // A cast to a reference throws std::bad_cast for a server of another class, so a wrong type
  // fails the test instead of giving a null pointer.
  const auto serverOf = [](const GrowthSetup& g) {
    return dynamic_cast<const ApiServerClient&>(*g.server).baseURL();
  };

  // Blank and unexpanded addresses take the built-in server and ingestion host.
  for (const char* blank : {"   ", "$(LW_SERVER_URL)"}) {
    SCOPED_TRACE(blank);
    const GrowthSetup g = BuildConfig::growthSetup(
        Json{{"LWServerURL", blank}, {"LWTelvarHost", blank}}, noEnvironment, "1.2.3", main);
    EXPECT_EQ(serverOf(g), BuildConfig::kDefaultServerURL);
    EXPECT_FALSE(g.analytics.key);
    // The built-in host may be empty, depending on the build. growthSetup() then finds no web
    // address in it and leaves the host unset, so the expectation below allows for both builds.
    const std::string builtInHost = AnalyticsConfig::defaultTelvarHost();
    EXPECT_EQ(g.analytics.host,
              builtInHost.empty() ? std::nullopt : std::optional<std::string>(builtInHost));
  }

  // Unlike the blank hosts above, this host is real text, so info() returns it and the default is
  // not used; it then fails the address test and is dropped. The CI variable makes the detected
  // environment ci in place of the production fallback that growthSetup() passes.
  const GrowthSetup g = BuildConfig::growthSetup(Json{{"LWServerURL", "https://api.example/base"},
                                                      {"LWTelvarKey", " phc_key "},
                                                      {"LWTelvarHost", "not a web address"}},
                                                 {{"CI", ""}}, "1.2.3", main);
  EXPECT_EQ(serverOf(g), "https://api.example/base");
  EXPECT_EQ(g.analytics.key, "phc_key");
  EXPECT_FALSE(g.analytics.host);
  EXPECT_TRUE(g.analytics.release);
  EXPECT_EQ(g.analytics.environment, AnalyticsConfig::Environment::ci);
  EXPECT_EQ(g.analytics.appVersion, "1.2.3");
  EXPECT_EQ(g.analytics.os, AnalyticsConfig::osVersion());
  EXPECT_EQ(g.analytics.arch, AnalyticsConfig::machineArch());
  // growthSetup() does not fill in the install id or the opt-out, so both must still be unset
  // here.
  EXPECT_FALSE(g.analytics.installId);
  EXPECT_FALSE(g.analytics.optOut);
  EXPECT_EQ(g.peerPolicy, PeerPolicy::configured());
  // No update feed: no self-updater.
  EXPECT_FALSE(g.appUpdater);

  // "api.example" has no http or https scheme. It is not blank either, so the default server does
  // not step in and the setup throws.
  EXPECT_THROW(
      BuildConfig::growthSetup(Json{{"LWServerURL", "api.example"}}, noEnvironment, "1.2.3", main),
      std::invalid_argument);
}

TEST(BuildConfig, WebAddressesAndVersion) {
  EXPECT_EQ(BuildConfig::docsURL(Json::object()), "https://larkwell.app/docs");
  EXPECT_EQ(BuildConfig::docsURL(Json{{"LWWebsiteURL", "https://example.org/"}}),
            "https://example.org/docs");
  EXPECT_EQ(BuildConfig::supportEmail(Json{{"LWSupportEmail", " help@example.org "}}),
            "help@example.org");
  // An unexpanded reference counts as missing, so the built-in version is returned.
  EXPECT_EQ(BuildConfig::appVersion(Json{{"LWVersion", "$(VERSION)"}}), "0.1.0");
}

// ---- The self-updater, over a scripted framework ----

class FakeFramework final : public UpdateFramework {
 public:
  // Keeps a reference, so the delegate must outlive the fake.
  explicit FakeFramework(UpdateFrameworkDelegate& d) : delegate(d) {}
  bool automaticallyChecksForUpdates() const override { return automatic; }
  void setAutomaticallyChecksForUpdates(bool on) override { automatic = on; }
  std::optional<Timestamp> lastUpdateCheckDate() const override { return lastCheck; }
  void checkForUpdateInformation() override { ++backgroundChecks; }
  void checkForUpdates() override { ++windows; }

  // Public so that tests can send the framework's events to the updater directly.
  UpdateFrameworkDelegate& delegate;
  bool automatic = true;
  std::optional<Timestamp> lastCheck = testing::at("2026-05-01T08:00:00.000Z");
  // Separate counters tell a silent background check from a request that opens the framework's
  // window.
  int backgroundChecks = 0;
  int windows = 0;
};

class SelfUpdaterTest : public ::testing::Test {
 protected:
  SelfUpdaterTest() {
    // The factory runs inside makeIfConfigured(), so `framework` is set by the time the call
    // returns. withFeed and main are ready for use here because member initializers run before the
    // constructor's body.
    updater = SelfUpdater::makeIfConfigured(withFeed, "2.3.0", main, [this](auto& delegate) {
      auto f = std::make_unique<FakeFramework>(delegate);
      // Taken before the unique_ptr is handed over. The pointer does not own the fake and is valid
      // only while the updater keeps it alive.
      framework = f.get();
      return f;
    });
    updater->setUpdateReporter([this](const std::string& word) { words.push_back(word); });
  }

  const Json withFeed = {{"LWUpdateFeedURL", "https://updates.example/feed.xml"},
                         {"LWUpdatePublicEDKey", "key"}};
  std::shared_ptr<testing::TestMainExecutor> main = std::make_shared<testing::TestMainExecutor>();
  FakeFramework* framework = nullptr;
  std::shared_ptr<SelfUpdater> updater;
  std::vector<std::string> words;
};

// The first three calls each leave out one requirement: the public key, the feed address, then the
// factory. With all of them present, growthSetup() passes the map and the factory on and an
// updater results.
TEST_F(SelfUpdaterTest, MadeOnlyWithBothFeedKeysAndAFramework) {
  const UpdateFrameworkFactory make = [](auto& d) { return std::make_unique<FakeFramework>(d); };
  EXPECT_FALSE(SelfUpdater::makeIfConfigured(Json{{"LWUpdateFeedURL", "https://u.example"}}, "1",
                                             main, make));
  EXPECT_FALSE(SelfUpdater::makeIfConfigured(Json{{"LWUpdatePublicEDKey", "k"}}, "1", main, make));
  EXPECT_FALSE(SelfUpdater::makeIfConfigured(withFeed, "1", main, {}));
  const GrowthSetup g = BuildConfig::growthSetup(withFeed, {}, "1", main, make);
  EXPECT_TRUE(std::dynamic_pointer_cast<SelfUpdater>(g.appUpdater));

  // Fresh: up to date, with the framework's own setting and last check.
  const UpdateComponentStatus s = updater->status();
  EXPECT_EQ(s.component, UpdateComponent::app);
  EXPECT_EQ(s.current, "2.3.0");
  EXPECT_EQ(s.state, UpdateState::upToDate);
  EXPECT_FALSE(s.available);
  EXPECT_FALSE(s.detail);
  EXPECT_TRUE(updater->automaticChecks());
  EXPECT_EQ(updater->lastCheckedAt(), framework->lastCheck);
}

TEST_F(SelfUpdaterTest, ChecksFindUpdatesAndFailuresAreReported) {
  updater->check();
  // The state changes within check() itself, before the main thread's tasks have run.
  EXPECT_EQ(updater->status().state, UpdateState::checking);
  main->runPending();
  EXPECT_EQ(framework->backgroundChecks, 1);
  framework->delegate.didFindValidUpdate("2.4.0");
  UpdateComponentStatus s = updater->status();
  EXPECT_EQ(s.state, UpdateState::available);
  EXPECT_EQ(s.available, "2.4.0");
  EXPECT_EQ(s.detail, "Version 2.4.0 is available.");
  EXPECT_EQ(words, std::vector<std::string>{"available"});

  // An error while available keeps the state and replaces the detail.
  framework->delegate.didAbort(7, "The feed answered 500.");
  EXPECT_EQ(updater->status().state, UpdateState::available);
  EXPECT_EQ(updater->status().detail, "The feed answered 500.");
  EXPECT_EQ(words.back(), "failed");

  // The framework's "no update" error fails a check without a word.
  words.clear();
  updater->check();
  // The outcome is delivered straight through the delegate, so the main queue need not run first.
  framework->delegate.didAbort(SelfUpdater::kNoUpdateErrorCode, "You're up to date!");
  EXPECT_EQ(updater->status().state, UpdateState::failed);
  EXPECT_EQ(updater->status().detail, "You're up to date!");
  EXPECT_TRUE(words.empty());

  // The end of a cycle is what the test uses to make the updater show the framework's new check
  // date.
  framework->lastCheck = testing::at("2026-05-02T08:00:00.000Z");
  framework->delegate.didFinishUpdateCycle();
  EXPECT_EQ(updater->lastCheckedAt(), framework->lastCheck);
  framework->delegate.didDownloadUpdate();
  EXPECT_EQ(updater->status().state, UpdateState::readyToInstall);
  framework->delegate.willInstallUpdate();
  // The words were cleared before the failed check, which added none, so only the download and the
  // installation remain.
  EXPECT_EQ(words, (std::vector<std::string>{"downloaded", "installed"}));

  // install() answers at once; the framework's window is counted after the main queue has run.
  EXPECT_EQ(updater->install(), SelfUpdater::kInstallAnswer);
  main->runPending();
  EXPECT_EQ(framework->windows, 1);
}

TEST_F(SelfUpdaterTest, AutomaticChecksShowAtOnceAndReachTheFrameworkOnTheMainThread) {
  updater->setAutomaticChecks(false);
  EXPECT_FALSE(updater->automaticChecks());
  // The updater already shows the new setting while the framework still has the old one; they
  // agree once the posted task runs.
  EXPECT_TRUE(framework->automatic);
  main->runPending();
  EXPECT_FALSE(framework->automatic);
}

TEST_F(SelfUpdaterTest, ARelaunchWaitsWhileOperationsRun) {
  bool relaunched = false;
  // Idle (and before any probe is set): never postponed, never blocked.
  EXPECT_FALSE(framework->delegate.shouldPostponeRelaunch([&] { relaunched = true; }));
  updater->setBusyProbe([] { return false; });
  EXPECT_FALSE(framework->delegate.shouldPostponeRelaunch([&] { relaunched = true; }));
  EXPECT_TRUE(words.empty());

  // Captured by reference, so the probe sees the later change without being set again.
  bool busy = true;
  updater->setBusyProbe([&] { return busy; });
  EXPECT_TRUE(framework->delegate.shouldPostponeRelaunch([&] { relaunched = true; }));
  EXPECT_EQ(words, std::vector<std::string>{"blocked"});
  EXPECT_EQ(updater->status().state, UpdateState::blocked);
  EXPECT_EQ(updater->status().detail, SelfUpdater::kWaitingDetail);
  // Posted tasks run before the clock moves, so that a timer they may set counts from the present
  // time and not from the end of advance().
  main->runPending();
  main->advance(SelfUpdater::kBusyRecheck * 3);
  EXPECT_FALSE(relaunched);
  // The relaunch closure was kept while busy, and one more recheck period after the work ends is
  // enough to run it.
  busy = false;
  main->advance(SelfUpdater::kBusyRecheck);
  EXPECT_TRUE(relaunched);
}

}  // namespace
}  // namespace larkwell
