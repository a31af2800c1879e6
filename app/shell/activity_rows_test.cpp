/*
 * Checks the row texts against a fixed clock and a fixed locale, so the expected strings hold on
 * any machine and at any hour. Two helpers build runs and steps with only the fields a case cares
 * about, and most tests walk a table of named cases through one function. The values sit on both
 * sides of the limits in the code, such as 59 and 61 minutes around the hour.
 */
#include "app/shell/activity_rows.h"

#include <gtest/gtest.h>

#include "app/ui/ui_test_support.h"

namespace larkwell {
namespace {

constexpr Timestamp kRunNow = Timestamp::fromMillis(1'800'000'000'000);

Timestamp minutesAgo(int64_t minutes) {
  return kRunNow - std::chrono::minutes(minutes);
}

// The goal is the same for each run, so "Find hooks" in an expected text shows that the goal was
// used and not a step's message.
Run run(std::string id, RunStatus status, std::optional<Timestamp> finishedAt = std::nullopt,
        std::vector<RunStep> steps = {}) {
  Run r;
  r.id = std::move(id);
  r.goal = "Find hooks";
  r.status = status;
  r.finishedAt = finishedAt;
  r.steps = std::move(steps);
  return r;
}

RunStep step(std::string message, std::optional<int64_t> done = std::nullopt,
             std::optional<int64_t> total = std::nullopt) {
  RunStep s;
  // Has no effect on the results, as the functions under test do not read a step's time.
  s.at = minutesAgo(2);
  s.message = std::move(message);
  s.done = done;
  s.total = total;
  return s;
}

// relativeTime() takes its words from ICU's default locale, so tests that expect English forms
// need this fixture. With a plain TEST they would depend on the machine's language.
class ActivityRowsTest : public ::testing::Test {
  testing::ScopedFormatLocale locale_{"en_US", "America/New_York"};
};

TEST_F(ActivityRowsTest, ShowsTheRunningRunElseOneFinishedWithinTheHour) {
  const auto running = run("r1", RunStatus::running);
  const auto recent = run("r59", RunStatus::finished, minutesAgo(59));
  const auto old = run("r61", RunStatus::finished, minutesAgo(61));
  const auto unfinished = run("rx", RunStatus::cancelled);
  // Run is written with its namespace here because testing::Test has a member function called Run,
  // which hides the type inside a test body. The first case also lists a recent finished run, to
  // show that the active one wins. The second puts a run without a finish time and an expired one
  // ahead of the match, so the scan has to pass over both.
  const struct {
    const char* name;
    std::vector<larkwell::Run> runs;
    std::optional<larkwell::Run> active;
    std::optional<std::string> shown;
  } cases[] = {
      {"running run wins", {recent, running}, running, "r1"},
      {"finished 59 minutes ago", {unfinished, old, recent}, std::nullopt, "r59"},
      {"finished 61 minutes ago", {old}, std::nullopt, std::nullopt},
      {"no finish time", {unfinished}, std::nullopt, std::nullopt},
      {"nothing", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shown = ActivityRows::shownRun(c.runs, c.active, kRunNow);
    // Stops the test on a mismatch, so the dereference of c.shown below is reached only when both
    // sides hold a value.
    ASSERT_EQ(shown.has_value(), c.shown.has_value());
    if (shown) {
      EXPECT_EQ(shown->id, *c.shown);
    }
  }
}

TEST_F(ActivityRowsTest, ProgressTextPerRun) {
  // Several cases pin the order of the checks in progressText(). "Read: 2/2" shows that counts
  // beat the finish time, and "no steps" has a finish time yet gives the bare goal. The cancelled
  // run has no finish time and so falls through to its message.
  const struct {
    const char* name;
    larkwell::Run run;
    const char* text;
  } cases[] = {
      {"running with counts",
       run("a", RunStatus::running, std::nullopt, {step("Start"), step("Reading posts", 3, 10)}),
       "Reading posts: 3/10"},
      {"running without counts", run("b", RunStatus::running, std::nullopt, {step("Reading")}),
       "Reading"},
      {"finished without counts", run("c", RunStatus::finished, minutesAgo(5), {step("Done")}),
       "Find hooks · 5 min. ago"},
      {"finished with counts", run("d", RunStatus::finished, minutesAgo(5), {step("Read", 2, 2)}),
       "Read: 2/2"},
      {"cancelled without a finish time",
       run("e", RunStatus::cancelled, std::nullopt, {step("Stopped")}), "Stopped"},
      {"no steps", run("f", RunStatus::failed, minutesAgo(5)), "Find hooks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ActivityRows::progressText(c.run, kRunNow), QString::fromUtf8(c.text));
  }
  EXPECT_EQ(ActivityRows::title(run("a", RunStatus::running)),
            QStringLiteral("Agent is researching"));
  // Any status but running gets the finished title, a cancelled run included.
  EXPECT_EQ(ActivityRows::title(run("a", RunStatus::cancelled)),
            QStringLiteral("Research finished"));
}

TEST_F(ActivityRowsTest, RelativeTimesUseNamedAndShortForms) {
  EXPECT_EQ(ActivityRows::relativeTime(kRunNow - std::chrono::seconds(30), kRunNow),
            QStringLiteral("30 sec. ago"));
  // 5400 seconds hold one whole hour, and the remaining half is dropped, not rounded up.
  EXPECT_EQ(ActivityRows::relativeTime(minutesAgo(90), kRunNow), QStringLiteral("1 hr. ago"));
  // 1445 minutes are 86700 seconds, just over one day of 86400, so the offset is -1 day, for which
  // ICU has a word of its own. The five extra minutes keep the case clear of the limit.
  EXPECT_EQ(ActivityRows::relativeTime(minutesAgo(24 * 60 + 5), kRunNow),
            QStringLiteral("yesterday"));
}

TEST_F(ActivityRowsTest, StatusTagsAreCapitalisedWireNames) {
  EXPECT_EQ(ActivityRows::statusText(RunStatus::running), QStringLiteral("Running"));
  EXPECT_EQ(ActivityRows::statusText(RunStatus::cancelled), QStringLiteral("Cancelled"));
  EXPECT_EQ(ActivityRows::stepCount(step("x", 3, 10)), QStringLiteral("3/10"));
  // A count with no total gives an empty text, not "3/".
  EXPECT_EQ(ActivityRows::stepCount(step("x", 3)), QString());
}

TEST_F(ActivityRowsTest, EngineRowOnlyWhileTheEngineIsNotRunning) {
  EngineHealth health;
  health.state = EngineState::running;
  EXPECT_FALSE(ActivityRows::engineRow(health));

  using Row = ActivityRows::EngineRow;
  // The expected value is a whole row, and its defaulted equality compares text, tone and tooltip
  // together. A missing row fails as well, since an empty optional never equals a value.
  const struct {
    EngineState state;
    std::optional<std::string> error;
    Row row;
  } cases[] = {
      {EngineState::stopped,
       std::nullopt,
       {QStringLiteral("Browser engine stopped"), Tone::approval, {}}},
      {EngineState::starting,
       std::nullopt,
       {QStringLiteral("Starting the browser engine…"), Tone::approval, {}}},
      {EngineState::restarting,
       std::nullopt,
       {QStringLiteral("Restarting the browser engine…"), Tone::approval, {}}},
      {EngineState::failed,
       "No Chromium-family browser found.",
       {QStringLiteral("Browser engine unavailable"), Tone::failed,
        QStringLiteral("No Chromium-family browser found.")}},
  };
  for (const auto& c : cases) {
    // The same health object serves each case, so both fields are set every time; otherwise an
    // error could carry over into the next case.
    health.state = c.state;
    health.lastError = c.error;
    EXPECT_EQ(ActivityRows::engineRow(health), c.row) << wireString(c.state);
  }
}

}  // namespace
}  // namespace larkwell
