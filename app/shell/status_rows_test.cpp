#include "app/shell/status_rows.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/shell/shell_test_support.h"
#include "app/shell/toast_view.h"

namespace larkwell {
namespace {

using testing::ShellHarness;

Run runWith(RunStatus status, std::optional<Timestamp> finishedAt) {
  Run r;
  r.id = "run_1";
  r.goal = "Study launch posts";
  r.status = status;
  r.finishedAt = finishedAt;
  r.startedAt = SystemClock().now() - std::chrono::minutes(10);
  RunStep step;
  step.at = r.startedAt;
  step.message = "Reading posts";
  step.done = 3;
  step.total = 10;
  r.steps = {step};
  return r;
}

class StatusRowsTest : public ::testing::Test {
 protected:
  StatusRowsTest() {
    shell.harness.environment["LW_SEED_DEMO"] = "1";
    shell.build();
  }
  ShellContext& context() { return shell.shell().context(); }
  ShellHarness shell;
};

TEST_F(StatusRowsTest, ActivityRowShowsTheRunAndItsLogOffersStopOnlyWhileRunning) {
  AgentActivityRow row(context());
  EXPECT_TRUE(row.isHidden());

  shell.model().setRuns({runWith(RunStatus::running, std::nullopt)});
  EXPECT_FALSE(row.isHidden());
  EXPECT_EQ(row.accessibleName(), QStringLiteral("Agent is researching"));
  EXPECT_EQ(row.accessibleDescription(), QStringLiteral("Reading posts: 3/10"));
  EXPECT_TRUE(row.findChild<Spinner*>());
  row.click();
  ASSERT_TRUE(row.logPopup());
  EXPECT_TRUE(row.logPopup()->findChild<QPushButton*>(QStringLiteral("button.stopRun")));

  // The log follows the run: once finished, no stop button.
  shell.model().setRuns({runWith(RunStatus::finished, SystemClock().now())});
  EXPECT_EQ(row.accessibleName(), QStringLiteral("Research finished"));
  EXPECT_FALSE(row.findChild<Spinner*>());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(row.logPopup());
  EXPECT_FALSE(row.logPopup()->findChild<QPushButton*>(QStringLiteral("button.stopRun")));

  // Finished more than an hour ago: nothing to show.
  shell.model().setRuns(
      {runWith(RunStatus::finished, SystemClock().now() - std::chrono::minutes(62))});
  EXPECT_TRUE(row.isHidden());
}

TEST_F(StatusRowsTest, ActivityDetailIsCutWithAnEllipsisToTheRowsWidth) {
  AgentActivityRow row(context());
  auto run = runWith(RunStatus::finished, SystemClock().now());
  run.goal = "Find what works this month for the accounts most like ours, and why";
  run.steps.back().total = std::nullopt;
  shell.model().setRuns({run});
  auto* detail = row.findChild<QLabel*>(QStringLiteral("label.runDetail"));
  ASSERT_TRUE(detail);
  for (int width : {220, 140}) {
    row.resize(width, row.sizeHint().height());
    row.show();
    QCoreApplication::processEvents();
    const QString shown = detail->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(detail->fontMetrics().horizontalAdvance(shown), detail->contentsRect().width());
  }
  // The whole text stays available to assistive technology.
  EXPECT_TRUE(row.accessibleDescription().startsWith(QString::fromStdString(run.goal)));
}

TEST_F(StatusRowsTest, EngineRowOnlyWhileTheEngineIsNotRunning) {
  EngineStatusRow row(context());
  EngineHealth health;
  health.state = EngineState::running;
  shell.model().setEngineHealth(health);
  EXPECT_TRUE(row.isHidden());

  health.state = EngineState::failed;
  health.lastError = "No <b>browser</b> found.";
  shell.model().setEngineHealth(health);
  EXPECT_FALSE(row.isHidden());
  EXPECT_EQ(row.stateText(), QStringLiteral("Browser engine unavailable"));
  // The error shows as written, never as markup.
  EXPECT_TRUE(row.toolTip().contains(QStringLiteral("&lt;b&gt;")));
}

TEST_F(StatusRowsTest, FeedbackButtonCarriesTheWaitingDrafts) {
  SidebarFooter footer(context());
  EXPECT_EQ(footer.feedbackButton()->badge(), 0);
  FeedbackQueueState queue;
  queue.awaitingUser.resize(2);
  shell.model().setFeedbackQueue(queue);
  EXPECT_EQ(footer.feedbackButton()->badge(), 2);
  EXPECT_EQ(footer.feedbackButton()->accessibleName(), QStringLiteral("Send Feedback"));
}

TEST_F(StatusRowsTest, ToastShowsTheMessageAndAClickClearsIt) {
  QWidget host;
  host.resize(600, 400);
  ToastView toast(context(), &host);
  EXPECT_TRUE(toast.isHidden());
  shell.model().showToast("Could not <i>approve</i>", true);
  EXPECT_FALSE(toast.isHidden());
  EXPECT_EQ(toast.message(), QStringLiteral("Could not <i>approve</i>"));
  EXPECT_TRUE(toast.isError());
  EXPECT_EQ(toast.findChild<QLabel*>()->textFormat(), Qt::PlainText);
  QTest::mouseClick(&toast, Qt::LeftButton);
  EXPECT_FALSE(shell.model().toast());
}

}  // namespace
}  // namespace larkwell
