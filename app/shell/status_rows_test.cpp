/*
 * Tests the sidebar's status rows, the run log and the toast through a shell with seeded data. A
 * test builds a widget on the fixture's context, changes the shared model and reads the widget
 * back. Many checks follow the model call directly, so they depend on its signals reaching the
 * widget within that call. Where layout or an animation has to settle first, the test handles
 * events or waits with qWaitFor. Widgets are locals of the test body and so go before the fixture
 * whose context they refer to.
 */
#include "app/shell/status_rows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "app/shell/shell_test_support.h"
#include "app/shell/toast_view.h"
#include "app/ui/components.h"
#include "app/ui/format.h"

namespace larkwell {
namespace {

using testing::ShellHarness;

// The finish time is not checked against the status, so callers keep the pair consistent: running
// goes with nullopt, finished with a time.
Run runWith(RunStatus status, std::optional<Timestamp> finishedAt) {
  Run r;
  r.id = "run_1";
  r.goal = "Study launch posts";
  r.status = status;
  r.finishedAt = finishedAt;
  r.startedAt = SystemClock().now() - std::chrono::minutes(10);
  RunStep step;
  // Copied from the run, so startedAt has to be set before this.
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
    // Set ahead of build(), so that whatever the shell reads from the environment while it is put
    // together finds it.
    shell.harness.environment["LW_SEED_DEMO"] = "1";
    shell.build();
  }
  ShellContext& context() { return shell.shell().context(); }
  // gtest makes a new fixture for each test, so runs and toasts set in one test do not carry over
  // to the next.
  ShellHarness shell;
};

TEST_F(StatusRowsTest, ActivityRowShowsTheRunAndItsLogOffersStopOnlyWhileRunning) {
  AgentActivityRow row(context());
  EXPECT_TRUE(row.isHidden());

  // The row already exists at this point, so its appearing shows that it follows the model and
  // does not read it just once.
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
  // A widget given up with deleteLater() stays in the tree until its deferred delete is handled,
  // and findChild would still find the old stop button in it. The null receiver covers objects
  // anywhere in the application.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(row.logPopup());
  EXPECT_FALSE(row.logPopup()->findChild<QPushButton*>(QStringLiteral("button.stopRun")));

  // Finished more than an hour ago: nothing to show.
  shell.model().setRuns(
      {runWith(RunStatus::finished, SystemClock().now() - std::chrono::minutes(62))});
  // The row compares the finish time with the present when the runs change, so setting it back 62
  // minutes takes the place of waiting an hour.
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
  // The narrower width comes second, so the row has to cut its text again on a resize; a text
  // fitted to the first width could be too wide for the next.
  for (int width : {220, 140}) {
    row.resize(width, row.sizeHint().height());
    row.show();
    // Delivers the pending resize and layout events. Before that the label may still have its old
    // width and text.
    QCoreApplication::processEvents();
    const QString shown = detail->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Measured in the label's own font against its inner width, so the check holds for whatever
    // font the platform picks.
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
  // The tags tell escaped text from markup: a Qt tool tip guesses its format, and unescaped tags
  // would make the word bold and vanish from view.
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
  // Two empty drafts will do, since the badge counts entries and does not look into them.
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
  // isHidden() reports the widget's own state, so it works although the host is not shown here;
  // isVisible() would be false throughout.
  EXPECT_FALSE(toast.isHidden());
  EXPECT_EQ(toast.message(), QStringLiteral("Could not <i>approve</i>"));
  EXPECT_TRUE(toast.isError());
  EXPECT_EQ(toast.findChild<QLabel*>()->textFormat(), Qt::PlainText);
  QTest::mouseClick(&toast, Qt::LeftButton);
  // Asks the model and not toast.isHidden(): the click clears the model's toast at once, while the
  // view hides when its fade out has ended.
  EXPECT_FALSE(shell.model().toast());
}

TEST_F(StatusRowsTest, TheRunLogOfARowAtTheScreensBottomOpensOnScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The row at the bottom of a window that fills the screen, as in the sidebar.
  QWidget window;
  window.setGeometry(area);
  // Declared after the window, so it is destroyed first and takes itself off the parent, which
  // would otherwise delete an object on the stack.
  AgentActivityRow row(context(), &window);
  shell.model().setRuns({runWith(RunStatus::running, std::nullopt)});
  // In an area 800 high the row covers 740 to 791, which leaves 8 pixels below it. A log that
  // simply opened downwards would run off the screen.
  row.setGeometry(0, area.height() - 60, 220, 52);
  window.show();
  QCoreApplication::processEvents();
  row.openLog();
  ASSERT_TRUE(row.logPopup());
  const QRect popup = row.logPopup()->geometry();
  EXPECT_TRUE(area.contains(popup))
      << popup.x() << "," << popup.y() << " " << popup.width() << "x" << popup.height();
  auto* stop = row.logPopup()->findChild<QPushButton*>(QStringLiteral("button.stopRun"));
  ASSERT_TRUE(stop);
  // A widget's geometry is relative to its parent, so the button's corner is mapped to the screen
  // before the comparison. It is checked apart from the popup, whose own rectangle says nothing
  // about where its content lies.
  EXPECT_TRUE(area.contains(QRect(stop->mapToGlobal(QPoint()), stop->size())));
  row.logPopup()->close();
}

TEST_F(StatusRowsTest, ALongToastWrapsWithinTheWindowAndShowsWhole) {
  QWidget host;
  host.resize(600, 400);
  ToastView toast(context(), &host);
  host.show();
  const QString message =
      QStringLiteral("Could not publish to @maker on X: the network refused the post because ") +
      QStringLiteral("its text is longer than the account allows; shorten it and try again. ")
          .repeated(3);
  shell.model().showToast(message.toStdString(), true);
  EXPECT_EQ(toast.message(), message);
  // Once it has slid in.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return host.rect().contains(toast.geometry()); }, testing::kPatienceMs))
      << toast.geometry().y() << " " << toast.geometry().height();
  auto* label = toast.findChild<QLabel*>();
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->wordWrap());
  // Every line of the message fits the capsule.
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  // More than two line spacings means that the text really wrapped to three lines or more.
  EXPECT_GT(label->height(), 2 * label->fontMetrics().lineSpacing());
}

// A bar of actions along the bottom stays readable under a toast about what
// it did: the toast rises above it while it is shown.
TEST_F(StatusRowsTest, AToastLeavesABarThatAsksToBeKeptClearUncovered) {
  QWidget host;
  host.resize(700, 400);
  QWidget detail(&host);
  detail.setGeometry(100, 0, 600, 400);
  QWidget bar(&detail);
  bar.setProperty(ToastView::kKeepClearProperty, true);
  // In the host's coordinates the bar covers x 190 to 609 and y 344 to 387. A toast centred at 350
  // with its bottom at 381 would lie right on it.
  bar.setGeometry(90, 400 - 12 - 44, 420, 44);
  ToastView toast(context(), &host);
  host.show();
  const auto settled = [&] {
    // The toast's animations delete themselves when they stop, so once none is left among its
    // children both the fade and the slide are over and the geometry is final.
    return QTest::qWaitFor([&] { return !toast.findChild<QPropertyAnimation*>(); },
                           testing::kPatienceMs);
  };
  // Hiding the bar does not change its geometry, so one rectangle serves both rounds.
  const QRect barArea(bar.mapTo(&host, QPoint(0, 0)), bar.size());
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "bar shown" : "bar hidden");
    bar.setVisible(shown);
    shell.model().showToast(shown ? "None of the 5 posts was approved" : "Approved 5 posts", true);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(host.rect().contains(toast.geometry()));
    EXPECT_EQ(toast.geometry().intersects(barArea), !shown);
    if (!shown) {
      // QRect::bottom() is the last row inside the rectangle, hence the extra 1: 400 - 1 - 18 =
      // 381. The 18 repeats kBottomMargin of toast_view.cpp, so the two change together.
      EXPECT_EQ(toast.geometry().bottom(), host.height() - 1 - 18);
    }
  }
}

TEST_F(StatusRowsTest, AToastsCapsuleGrowsWithItsLines) {
  // A wide window keeps a short message on one line; a narrow one wraps it,
  // and the capsule holds both lines.
  const struct {
    int hostWidth;
    bool wraps;
  } rows[] = {{900, false}, {150, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hostWidth);
    // At 150 the side margins would leave 102 pixels, so the toast's lower limit of 120 applies
    // and the message wraps, still inside the host.
    QWidget host;
    host.resize(row.hostWidth, 400);
    ToastView toast(context(), &host);
    host.show();
    shell.model().showToast("Deleted from the network", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.rect().contains(toast.geometry()); },
                                testing::kPatienceMs));
    auto* label = toast.findChild<QLabel*>();
    ASSERT_TRUE(label);
    const int line = label->fontMetrics().lineSpacing();
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // The limit lies halfway between one line and two, so small differences in rounding do not
    // matter: with a spacing of 16 it is 24, against 16 for one line and about 32 for two.
    EXPECT_EQ(label->heightForWidth(label->width()) > 3 * line / 2, row.wraps);
    EXPECT_TRUE(toast.rect().contains(label->geometry()));

    // A larger font once shown: the capsule follows.
    QFont larger = label->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.6);
    // The capsule follows through later layout and resize events, which is why the check below
    // waits.
    label->setFont(larger);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return label->height() >= label->heightForWidth(label->width()) &&
                 toast.rect().contains(label->geometry());
        },
        testing::kPatienceMs))
        << label->height() << " < " << label->heightForWidth(label->width());
    // The next round's view calls refresh() in its constructor and would start with this toast if
    // the model still held it.
    shell.model().setToast(std::nullopt);
  }
}

TEST_F(StatusRowsTest, TheRunLogsTimesAndCountsHaveDigitsOfOneWidth) {
  // Needs the namespace: within a gtest fixture the plain name finds the member function
  // testing::Test::Run.
  larkwell::Run run = runWith(RunStatus::running, std::nullopt);
  RunStep later = run.steps.front();
  later.message = "Saving posts";
  later.done = 11;
  later.total = 11;
  run.steps.push_back(later);
  RunLogView log(context(), run);
  QStringList tabular;
  for (TabularLabel* label : log.findChildren<TabularLabel*>()) tabular << label->text();
  EXPECT_TRUE(tabular.contains(QStringLiteral("3/10")));
  EXPECT_TRUE(tabular.contains(QStringLiteral("11/11")));
  EXPECT_TRUE(tabular.contains(Format::time(run.steps.front().at)));
  // No other label shows a count or a time.
  for (QLabel* label : log.findChildren<QLabel*>()) {
    // The search for QLabel returns the tabular labels too, and they would match their own texts.
    if (qobject_cast<TabularLabel*>(label)) continue;
    EXPECT_FALSE(tabular.contains(label->text())) << label->text().toStdString();
  }
}

TEST_F(StatusRowsTest, AToastShowsInTheWindowInFrontThatShowsToasts) {
  QWidget main;
  main.resize(600, 400);
  ToastView mainToast(context(), &main);
  QWidget settings;
  settings.resize(500, 400);
  ToastView settingsToast(context(), &settings, ToastView::Scope::ownWindow);
  main.show();
  settings.show();

  // Sets what QApplication::activeWindow() returns, which is what the toast views ask, without
  // waiting for the window system to pass the focus.
  QApplication::setActiveWindow(&settings);
  shell.model().showToast("Saved", false);
  EXPECT_EQ(settingsToast.message(), QStringLiteral("Saved"));
  // The main window's view got the same signal but left the toast alone, because the active window
  // has a toast view of its own. A hidden view reports an empty message.
  EXPECT_TRUE(mainToast.message().isEmpty());

  QApplication::setActiveWindow(&main);
  shell.model().showToast("Approved", false);
  EXPECT_EQ(mainToast.message(), QStringLiteral("Approved"));

  // With no window in front the main window shows it; the settings window
  // only while it is in front.
  QApplication::setActiveWindow(nullptr);
  shell.model().showToast("Copied", false);
  EXPECT_EQ(mainToast.message(), QStringLiteral("Copied"));
}

}  // namespace
}  // namespace larkwell
