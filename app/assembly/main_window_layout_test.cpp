// The real main window's schedule at the sizes the window takes: the month
// grid at the default size on a 1280x800 screen, the toolbar and the chips at
// the window's minimum size, and a double click on a chip wherever it is.

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/assembly/app_windows_test_support.h"
#include "app/assembly/application_views.h"
#include "app/schedule/month_view.h"
#include "app/schedule/schedule_view.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_test_support.h"
#include "app/ui/format.h"
#include "app/ui/painting.h"
#include "app/ui/tokens.h"

namespace larkwell {
namespace {

using testing::kPatienceMs;
using testing::shellAccount;
using testing::ShellHarness;
using testing::shellPost;

// Runs the real main window on a workspace with one account, in month mode. Tests place posts by
// grid index instead of by fixed dates, so they hold whichever month the grid shows.
class MainWindowLayout : public ::testing::Test {
 protected:
  MainWindowLayout() {
    // Set before build() so that the shell gets the real makers; the slot can only be filled
    // afterwards, when there is a shell to point to.
    shell.configure = [this](AppShell::Options& options) {
      options.views = applicationViews(shell.harness.defaults, slot);
    };
    shell.build();
    *slot = &shell.shell();
    // With an account in the workspace the schedule shows its own views in place of the first-run
    // card, so there is a month grid to measure.
    shell.store({}, {account});
    model().setCalendarMode(CalendarMode::month);
    shell.shell().showMain();
    window = shell.shell().mainWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
  }

  AppModel& model() { return shell.model(); }

  static void settle() { testing::settleEvents(); }

  // Null while the window holds no schedule view, so tests assert or poll it before they use the
  // cells.
  MonthView* month() const {
    auto* view = window->findChild<ScheduleView*>();
    return view ? view->monthView() : nullptr;
  }

  // `count` posts on the day of the grid's cell at `index`, from 9:00 on.
  std::vector<Post> postsOn(size_t index, int count) {
    // Needs a grid already on show: month() is not checked here, and at() throws for an index past
    // the last cell.
    const Timestamp day = month()->cells().at(index)->day();
    std::vector<Post> posts;
    for (int i = 0; i < count; ++i) {
      // One post an hour at a quarter past: a count of 3 gives 9:15, 10:15 and 11:15.
      const auto at = model().calendar()->settingTime(day, 9 + i, 15);
      posts.push_back(shellPost({account}, PostStatus::scheduled, at, "Launch day"));
    }
    return posts;
  }

  // The cell of `day` once the grid shows `count` posts on it.
  MonthDayCell* cellWith(Timestamp day, int count) {
    // The cell is looked up by day on every poll, so the result doesn't depend on a cell surviving
    // a refresh of the grid. On a timeout the expectation fails and the last lookup is returned,
    // which may be null or a cell with another count.
    MonthDayCell* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          settle();
          found = month() ? month()->cell(day) : nullptr;
          return found && found->postCount() == count;
        },
        kPatienceMs));
    return found;
  }

  void resizeTo(QSize size) {
    window->resize(size);
    settle();
    // The window never goes below its minimum, so the size to wait for is the request raised to
    // that minimum in each dimension: a request of 1x1 waits for the minimum size itself.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->size() == size.expandedTo(window->minimumSize()); }, kPatienceMs));
    settle();
  }

  const Account account = shellAccount(Network::x, "maker");
  ShellSlot slot = std::make_shared<AppShell*>(nullptr);
  ShellHarness shell;
  MainWindow* window = nullptr;
};

// Everything the cell shows lies inside its content, whole.
void expectWhole(const MonthDayCell& cell, const QWidget& item) {
  // An item's geometry is in its parent's coordinates, hence the comparison with a rectangle at
  // the origin. In a content 60 high, an item 18 high passes at y 42 and fails at y 43, where its
  // last row is cut off. The assertion leaves only this helper, not the calling test.
  const QWidget* content = item.parentWidget();
  ASSERT_TRUE(content);
  EXPECT_TRUE(QRect(QPoint(), content->size()).contains(item.geometry()))
      << item.metaObject()->className() << " at " << item.geometry().y() << "+"
      << item.geometry().height() << " in a cell " << cell.height() << " high";
}

TEST_F(MainWindowLayout, AtTheDefaultSizeOfA1280By800ScreenADayShowsThreeChipsWhole) {
  resizeTo(QSize(1280, 800));
  ASSERT_TRUE(month());
  // Indexes 9 and 10 are neighbouring days in the grid's second row, so the full day and the
  // overflowing one are measured at the same row height.
  std::vector<Post> posts = postsOn(9, 3);
  const std::vector<Post> four = postsOn(10, 4);
  posts.insert(posts.end(), four.begin(), four.end());
  shell.store(posts, {account});
  for (const bool inspector : {false, true}) {
    model().setShowInspector(inspector);
    settle();
    struct Case {
      size_t cell;
      int posts;
      QString more;
    };
    // Three posts fill the three chips and leave nothing over; four still give three chips, and
    // the button counts the remaining 4 - 3 = 1.
    for (const Case& c : {Case{9, 3, QString()}, Case{10, 4, QStringLiteral("1 more")}}) {
      SCOPED_TRACE(::testing::Message() << c.posts << " posts, inspector " << inspector);
      // Waits for the stored posts to reach the grid; reading the chips straight after the store
      // could find the cell without them.
      MonthDayCell* cell = cellWith(month()->cells().at(c.cell)->day(), c.posts);
      ASSERT_TRUE(cell);
      ASSERT_EQ(cell->chips().size(), 3u);
      for (PostChip* chip : cell->chips()) {
        EXPECT_TRUE(chip->isVisibleTo(window));
        expectWhole(*cell, *chip);
      }
      // A cell without overflow may have no button at all or keep a hidden one; both count as not
      // shown.
      if (c.more.isEmpty()) {
        EXPECT_TRUE(!cell->moreButton() || !cell->moreButton()->isVisibleTo(window));
      } else {
        ASSERT_TRUE(cell->moreButton());
        EXPECT_EQ(cell->moreButton()->text(), c.more);
        EXPECT_TRUE(cell->moreButton()->isVisibleTo(window));
        expectWhole(*cell, *cell->moreButton());
      }
    }
  }
}

TEST_F(MainWindowLayout, AtTheMinimumSizeNoControlIsDrawnOverAnotherAndChipTimesAreWhole) {
  std::vector<Post> posts;
  // The first and last columns of the grid's second and third rows, so chips are measured at both
  // edges of the grid.
  for (size_t cell : {7, 13, 14, 20}) {
    const std::vector<Post> day = postsOn(cell, 2);
    posts.insert(posts.end(), day.begin(), day.end());
  }
  shell.store(posts, {account});
  for (const bool inspector : {false, true}) {
    SCOPED_TRACE(::testing::Message() << "inspector " << inspector);
    model().setShowInspector(inspector);
    // Resized after the inspector is switched, so each pass measures the window at its minimum
    // with the inspector in that state.
    resizeTo(QSize(1, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return month() && !month()->cells().empty(); }, kPatienceMs));
    const QWidget* bar = window->findChild<QWidget*>(QStringLiteral("schedule.toolbar"));
    ASSERT_TRUE(bar);
    std::vector<const QWidget*> controls;
    // Only direct children share the bar's coordinates and are meant to lie side by side; a nested
    // widget would overlap its own container. Children that are windows are left out because their
    // geometry is not relative to the bar.
    for (const QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisibleTo(window) && !w->isWindow()) controls.push_back(w);
    // Keeps the pairwise check below from passing on a bar that is nearly empty.
    ASSERT_GE(controls.size(), 6u);
    for (size_t i = 0; i < controls.size(); ++i) {
      const QWidget& a = *controls[i];
      const QString name = a.accessibleName().isEmpty() ? a.objectName() : a.accessibleName();
      SCOPED_TRACE(name.toStdString());
      EXPECT_TRUE(bar->rect().contains(a.geometry()));
      EXPECT_GE(a.width(), a.minimumSizeHint().width());
      // Starting after i compares each pair once: six controls make 15 comparisons.
      for (size_t j = i + 1; j < controls.size(); ++j) {
        const QWidget& b = *controls[j];
        EXPECT_FALSE(a.geometry().intersects(b.geometry()))
            << "over "
            << (b.accessibleName().isEmpty() ? b.objectName() : b.accessibleName()).toStdString();
      }
    }
    // Every chip's time shows whole: the chip holds its leading inset, the
    // time and its trailing inset. A day's first chip shows whole.
    int chips = 0;
    for (MonthDayCell* cell : month()->cells()) {
      if (!cell->chips().empty()) expectWhole(*cell, *cell->chips().front());
      for (PostChip* chip : cell->chips()) {
        ++chips;
        const QString time = Format::time(*chip->post().scheduledAt);
        // The 8 and the 5 are the leading and trailing insets, so a time 40 wide needs a chip of
        // at least 53.
        EXPECT_GE(chip->width(), 8 + tabularWidth(dsCaptionStrong(), time) + 5)
            << time.toStdString() << " in a chip " << chip->width() << " wide";
      }
    }
    // Four days with two posts each; a missing chip would otherwise escape the width check
    // unnoticed.
    EXPECT_EQ(chips, 8);
  }
}

TEST_F(MainWindowLayout, ADoubleClickOnAChipEditsItWhereverItIs) {
  // The last column: the inspector column opens over where it was.
  const std::vector<Post> posts = postsOn(13, 1);
  shell.store(posts, {account});
  resizeTo(QSize(1280, 800));
  for (const bool inspector : {false, true}) {
    SCOPED_TRACE(::testing::Message() << "inspector " << inspector);
    // The double click at the end of a pass leaves a composer open and the first click leaves a
    // selection, so both are cleared to give each pass the same start.
    model().setComposer(std::nullopt);
    model().setSelectedPostIds({});
    model().setShowInspector(inspector);
    settle();
    MonthDayCell* cell = cellWith(month()->cells().at(13)->day(), 1);
    ASSERT_TRUE(cell);
    PostChip* chip = cell->chips().at(0);
    // Taken in window coordinates before the first click, so it stays the pointer's place even if
    // that click moves the layout.
    const QPoint at = chip->mapTo(window, chip->rect().center());
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    settle();
    // The second press lands on what is under the pointer now: the same chip.
    QWidget* under = window->childAt(at);
    ASSERT_TRUE(under);
    EXPECT_EQ(under, chip) << under->metaObject()->className() << " "
                           << under->objectName().toStdString() << " " << under->geometry().x()
                           << "," << under->geometry().y() << " chip "
                           << chip->mapTo(window, QPoint()).x();
    // Sent by hand to the widget found under the pointer, with the position mapped into that
    // widget, so the event goes where the layout puts it and not to a target chosen beforehand.
    QMouseEvent twice(QEvent::MouseButtonDblClick, under->mapFrom(window, at),
                      window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &twice);
    // Both levels are asserted before the id is read, since a composer can be open without editing
    // a post.
    ASSERT_TRUE(model().composer());
    ASSERT_TRUE(model().composer()->editing);
    EXPECT_EQ(model().composer()->editing->id, posts[0].id);
  }

  // A single click alone selects the post and opens the inspector once the
  // double-click time is past.
  model().setComposer(std::nullopt);
  // The inspector was left open by the last pass; unless it is closed here, the wait below would
  // succeed before the click had any effect.
  model().setShowInspector(false);
  settle();
  MonthDayCell* cell = cellWith(month()->cells().at(13)->day(), 1);
  ASSERT_TRUE(cell);
  QTest::mouseClick(cell->chips().at(0), Qt::LeftButton);
  // Polled because the click opens the inspector only after a delay. The selection must then be
  // exactly this one post.
  EXPECT_TRUE(QTest::qWaitFor([&] { return model().showInspector(); }, kPatienceMs));
  EXPECT_EQ(model().selectedPostIds(), std::set<std::string>{posts[0].id});
}

}  // namespace
}  // namespace larkwell
