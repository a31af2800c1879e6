/*
 * Checks the gate's verdicts, the detection of the environment and the host's own texts. Each gate
 * row after the first starts from settings that let everything through and spoils one or more of
 * them, so the reason shows which condition won. The environment rows pass their variables in as
 * maps, so the machine running the tests has no influence on them.
 */
#include "core/analytics/analytics_gate.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/analytics/analytics_test_support.h"
#include "core/contract/analytics_catalog.h"

namespace larkwell {
namespace {

using testing::allowedAnalytics;

struct GateRow {
  const char* name;
  std::function<void(AnalyticsConfig&)> change;
  bool enabled;
  const char* reason;
};

TEST(AnalyticsGate, DecisionTable) {
  const std::vector<GateRow> rows = {
      {"everything in order", [](auto&) {}, true, "real user"},
      {"no key", [](auto& c) { c.key.reset(); }, false, "no project key configured"},
      {"empty key", [](auto& c) { c.key = ""; }, false, "no project key configured"},
      {"no host", [](auto& c) { c.host.reset(); }, false, "no project key configured"},
      {"no key beats a debug build",
       [](auto& c) {
         c.key.reset();
         c.release = false;
       },
       false, "no project key configured"},
      {"debug build", [](auto& c) { c.release = false; }, false, "not a release build"},
      {"staging, whatever else",
       [](auto& c) {
         // Three later conditions would refuse as well; the environment is tested before them and
         // must supply the reason.
         c.environment = AnalyticsEnvironment::staging;
         c.optOut = true;
         c.internalInstall = true;
         c.installId.reset();
       },
       false, "staging environment"},
      {"test", [](auto& c) { c.environment = AnalyticsEnvironment::test; }, false,
       "test environment"},
      {"ci", [](auto& c) { c.environment = AnalyticsEnvironment::ci; }, false, "ci environment"},
      {"development", [](auto& c) { c.environment = AnalyticsEnvironment::development; }, false,
       "development environment"},
      {"internal and opted out",
       [](auto& c) {
         c.internalInstall = true;
         c.optOut = true;
       },
       false, "internal install"},
      {"opted out", [](auto& c) { c.optOut = true; }, false, "the user opted out"},
      {"no install id", [](auto& c) { c.installId.reset(); }, false, "no install id"},
      {"empty install id", [](auto& c) { c.installId = ""; }, false, "no install id"},
  };
  for (const auto& row : rows) {
    // A fresh copy for each row keeps one row's changes out of the next.
    auto config = allowedAnalytics();
    row.change(config);
    EXPECT_EQ(AnalyticsGate::decide(config), (AnalyticsDecision{row.enabled, row.reason}))
        << row.name;
  }
}

TEST(AnalyticsConfig, DetectEnvironment) {
  using Env = AnalyticsEnvironment;
  struct Row {
    std::map<std::string, std::string> env;
    Env expected;
  };
  // LW_TEST and LW_ENVIRONMENT need the exact value, so "true" and "Staging" don't match, while CI
  // and XCTestBundlePath count even when empty. XCTestBundlePath with CI gives test, and
  // GITHUB_ACTIONS with staging gives ci, which pins the order of the checks.
  const std::vector<Row> rows = {
      {{}, Env::production},
      {{{"LW_TEST", "1"}}, Env::test},
      {{{"LW_TEST", "true"}}, Env::production},
      {{{"LW_TEST", "true"}, {"CI", "x"}}, Env::ci},
      {{{"XCTestBundlePath", ""}, {"CI", "1"}}, Env::test},
      {{{"XCTestConfigurationFilePath", "/x"}}, Env::test},
      {{{"CI", ""}}, Env::ci},
      {{{"GITHUB_ACTIONS", "true"}, {"LW_ENVIRONMENT", "staging"}}, Env::ci},
      {{{"LW_ENVIRONMENT", "staging"}}, Env::staging},
      {{{"LW_ENVIRONMENT", "Staging"}}, Env::production},
  };
  for (const auto& row : rows)
    EXPECT_EQ(AnalyticsConfig::detectEnvironment(row.env, Env::production), row.expected)
        << ::testing::PrintToString(row.env);
  // The table uses production as its fallback throughout, so a different one here shows that the
  // argument itself is returned.
  EXPECT_EQ(AnalyticsConfig::detectEnvironment({}, Env::development), Env::development);
}

// The host's own texts are ones the catalogue accepts on every event.
TEST(AnalyticsConfig, HostTextsPassTheCatalogue) {
  // These texts come from the machine running the test, so a pass speaks for that system only.
  const std::map<std::string, AnalyticsValue> props = {{"os", AnalyticsConfig::osVersion()},
                                                       {"arch", AnalyticsConfig::machineArch()}};
  EXPECT_TRUE(AnalyticsValidator::problems(AnalyticsEvent::appLaunched, props, "app").empty());
  EXPECT_FALSE(AnalyticsConfig::osVersion().empty());
}

}  // namespace
}  // namespace larkwell
