// The Send Feedback window on a real window system (Xvfb), with a report the
// agent filed waiting for the user's Send, loaded into the form.

#include <QApplication>

#include <gtest/gtest.h>

#include "app/feedback/feedback_window.h"
#include "app/settings/settings_test_support.h"
#include "app/ui/screenshot_test_support.h"

namespace larkwell {
namespace {

TEST(FeedbackScreenshot, AWaitingAgentReport) {
  QApplication::setCursorFlashTime(0);
  testing::ViewWorld world;
  FeedbackDraft report;
  report.id = "fbk_00000000000000000001";
  report.origin = FeedbackOrigin::agent;
  report.message =
      "Publishing to Threads failed twice with \"session expired\" right after a successful "
      "session check.";
  report.includeDiagnostics = true;
  report.wantsScreenshot = true;
  FeedbackQueueState queue;
  queue.awaitingUser = {report};
  world.model->setFeedbackQueue(queue);
  FeedbackWindow window(*world.context, FeedbackWindow::Options{});
  const QImage image = testing::captureWindow(window, QSize(560, 640));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(window.draft().id, report.id);
  EXPECT_TRUE(testing::matchesReference(image, "feedback_waiting_report"));
  EXPECT_TRUE(testing::unnamedAccessibleItems(window).isEmpty())
      << testing::unnamedAccessibleItems(window).join("; ").toStdString();
}

}  // namespace
}  // namespace larkwell
