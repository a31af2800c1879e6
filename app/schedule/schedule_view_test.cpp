// The schedule's widgets over a real model and service, without a display:
// drops on the month grid and the timeline, a move the core refuses, the
// empty states' actions, the first-run card, the bulk bar and the menus, and
// what shows whole: the list's empty state, a short day cell, the first hour.

#include "app/schedule/schedule_view.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "app/schedule/calendar_timeline.h"
#include "app/schedule/month_view.h"
#include "app/schedule/post_list_view.h"
#include "app/schedule/schedule_test_support.h"
#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/painting.h"
#include "app/ui/tokens.h"

namespace larkwell {
namespace {

using testing::post;
using testing::ScheduleHarness;
using testing::shellAccount;
using testing::shellPost;

// Looks a chip up by its object name, "chip." followed by the post's id, at any depth below
// `parent`. It returns null when there is none, which the tests use both ways: to prove that a
// chip arrived in a day's cell and that it is absent from another.
PostChip* chipIn(QWidget* parent, const std::string& id) {
  return parent->findChild<PostChip*>(QStringLiteral("chip.") + QString::fromStdString(id));
}

// Drops go straight to the cell's drop(), so no drag has to be simulated. Its return value says
// only whether the cell takes the drop; the move itself runs through the model and finishes later.
TEST(MonthViewDrop, MovesThePostToTheDayAtItsTimeThroughTheModel) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  const auto monday = shellPost({x}, PostStatus::draft, h.fixture.local(2, 14, 30));
  h.shell.store({monday}, {x});
  // Set before the view is built, so the first grid drawn already covers the 2nd and the 5th and
  // cell() finds both days.
  h.model().setAnchorDate(h.fixture.local(4, 12));
  ScheduleView& view = h.build();
  MonthView* month = view.monthView();
  ASSERT_NE(month, nullptr);
  ASSERT_NE(chipIn(month->cell(h.fixture.local(2)), monday.id), nullptr);

  // Monday is before today (Tuesday): refused, and nothing is asked of the model.
  EXPECT_FALSE(month->cell(h.fixture.local(2))->drop({monday.id}));
  EXPECT_TRUE(h.model().pendingIds().empty());

  EXPECT_TRUE(month->cell(h.fixture.local(5))->drop({monday.id}));
  // The move is asynchronous, so the test runs events until nothing is pending and the post has
  // its new time. Pending ids alone would not do, since they also empty after a refused move. The
  // day changes and the time of day stays: the 2nd at 14:30 becomes the 5th at 14:30.
  ASSERT_TRUE(h.runUntil([&] {
    return h.model().pendingIds().empty() &&
           h.model().post(monday.id)->scheduledAt == h.fixture.local(5, 14, 30);
  }));
  // The grid is asked of the view again instead of through `month`, so the check holds even if the
  // redraw put another grid in place.
  EXPECT_NE(chipIn(view.monthView()->cell(h.fixture.local(5)), monday.id), nullptr);
  // A toast is allowed here as long as it is not an error, hence the test for presence before the
  // test of its kind.
  EXPECT_FALSE(h.model().toast() && h.model().toast()->isError);
}

// Covers the second way a drop can fail. The cell accepts it, because the day is not past, and the
// refusal comes back afterwards as an error toast while the post keeps its old time.
TEST(MonthViewDrop, AMoveTheCoreRefusesToastsAndTheChipGoesBack) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  // Already in the network's own scheduler: only the network can move it.
  auto held = shellPost({x}, PostStatus::scheduled, h.fixture.local(4, 10));
  // The hold sits on the target, not on the post, whose own status is plain scheduled. There is
  // one target because the post was made for one account.
  held.targets[0].status = TargetStatus::scheduledNative;
  h.shell.store({held}, {x});
  h.model().setAnchorDate(h.fixture.local(4, 12));
  ScheduleView& view = h.build();

  // True although the move will fail: the cell judges only what it can see, and the answer of the
  // core arrives during the wait below.
  EXPECT_TRUE(view.monthView()->cell(h.fixture.local(6))->drop({held.id}));
  ASSERT_TRUE(h.runUntil([&] {
    return h.model().pendingIds().empty() && h.model().toast() && h.model().toast()->isError;
  }));
  // Both ends are checked, the chip present on the 4th and absent on the 6th, so a chip moved
  // ahead of the answer and never put back would fail here.
  EXPECT_EQ(h.model().post(held.id)->scheduledAt, h.fixture.local(4, 10));
  EXPECT_NE(chipIn(view.monthView()->cell(h.fixture.local(4)), held.id), nullptr);
  EXPECT_EQ(chipIn(view.monthView()->cell(h.fixture.local(6)), held.id), nullptr);
}

// The two posts start on different days and at different times, and both must end at the same
// moment. A timeline drop therefore sets day and time from the pointer, unlike the month grid,
// which keeps each post's time of day.
TEST(TimelineDrop, MovesEveryDroppedPostToTheQuarterHourUnderThePointer) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  const auto a = shellPost({x}, PostStatus::draft, h.fixture.local(2, 14, 30));
  const auto b = shellPost({x}, PostStatus::needsApproval, h.fixture.local(3, 16, 0));
  h.shell.store({a, b}, {x});
  h.model().setAnchorDate(h.fixture.local(4, 12));
  h.model().setCalendarMode(CalendarMode::week);
  ScheduleView& view = h.build();
  ASSERT_NE(view.timeline(), nullptr);
  const auto& columns = view.timeline()->columns();
  // Guards the indexing below. The week starts on Sunday the 1st here, so index 2 is Tuesday the
  // 3rd, which is today, and index 3 is Wednesday the 4th.
  ASSERT_EQ(columns.size(), 7u);
  // Only today's column (Tuesday) has the now line.
  EXPECT_NE(columns[2]->nowLine(), nullptr);
  EXPECT_EQ(columns[3]->nowLine(), nullptr);

  // The second argument is the height in the column, measured from its top; 442 has to come out as
  // 8:30 on the 4th. Neither 14:30 nor 16:00 survives.
  columns[3]->drop({a.id, b.id}, 442);
  ASSERT_TRUE(h.runUntil([&] {
    return h.model().pendingIds().empty() &&
           h.model().post(a.id)->scheduledAt == h.fixture.local(4, 8, 30) &&
           h.model().post(b.id)->scheduledAt == h.fixture.local(4, 8, 30);
  }));
}

TEST(ScheduleEmptyStates, CopyPromptPutsThePromptOnTheClipboardAndSaysSo) {
  ScheduleHarness h;
  // An account without posts is needed here: with neither, the first-run card would take the pane
  // and no filter's empty state would appear.
  h.shell.store({}, {shellAccount(Network::x, "maker")});
  h.model().setSidebarSelection(SidebarItem::schedule(PostFilter::needsApproval));
  h.model().setCalendarMode(CalendarMode::list);
  ScheduleView& view = h.build();
  ASSERT_EQ(view.overlay(), nullptr);  // the list shows its own
  // The cast is unchecked, so the null test after it proves only that an empty state is there, not
  // which type it has.
  auto* empty = static_cast<ScheduleEmptyState*>(view.listView()->emptyState());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->button()->accessibleName(), QStringLiteral("Copy a Prompt for Your Agent"));
  empty->button()->click();
  ASSERT_EQ(h.clipboard.texts.size(), 1u);
  EXPECT_EQ(h.clipboard.texts[0],
            QStringLiteral("Use Larkwell: read my product context, then draft 3 posts for this "
                           "week for my connected accounts and propose times. I will approve "
                           "them in the app."));
  ASSERT_TRUE(h.model().toast());
  EXPECT_EQ(h.model().toast()->message, "Prompt copied. Paste it into your agent.");
  EXPECT_FALSE(h.model().toast()->isError);

  // Over a calendar, the failed filter's card switches to all posts.
  h.model().setSidebarSelection(SidebarItem::schedule(PostFilter::failed));
  // The overlay is read only after this switch, because in list mode the empty state belongs to
  // the list and overlay() is null.
  h.model().setCalendarMode(CalendarMode::month);
  auto* card = static_cast<ScheduleEmptyState*>(view.overlay());
  ASSERT_NE(card, nullptr);
  card->button()->click();
  // No events are run between the click and these checks, so the new selection and the redraw have
  // to be complete when click() returns. The card goes although there are still no posts: an empty
  // calendar under the filter for all posts has none.
  EXPECT_EQ(h.model().sidebarSelection(), SidebarItem::schedule(PostFilter::all));
  EXPECT_EQ(view.overlay(), nullptr);
}

// The filter is set to failed on purpose. With an account that would give the filter's own card
// over the calendar, and the test shows that the first-run card takes precedence and stands alone,
// as content and not as overlay.
TEST(ScheduleFirstRun, FillsThePaneWithoutPostsOrAccountsWhateverTheFilter) {
  ScheduleHarness h;
  h.shell.store({});
  h.model().setSidebarSelection(SidebarItem::schedule(PostFilter::failed));
  ScheduleView& view = h.build();
  // Unlike a static cast this one tests the type, so null means that something other than the
  // first-run card fills the pane.
  auto* card = qobject_cast<ScheduleFirstRun*>(view.content());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(view.overlay(), nullptr);
  card->button()->click();
  EXPECT_TRUE(h.model().showOnboarding());
}

// Three posts are selected but only one waits for approval, so the button's count and the request
// it sends must both leave out the rejected and the scheduled post.
TEST(ScheduleBulkBar, ApprovesTheSelectedDraftsAndApprovalsOnly) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  const auto asks = shellPost({x}, PostStatus::needsApproval, h.fixture.local(5, 9));
  const auto rejected = shellPost({x}, PostStatus::rejected, h.fixture.local(5, 10));
  const auto scheduled = shellPost({x}, PostStatus::scheduled, h.fixture.local(5, 11));
  h.shell.store({asks, rejected, scheduled}, {x});
  ScheduleView& view = h.build();
  // The view is never shown in this test, so isVisible() would be false throughout.
  // isVisibleTo(&view) asks whether the bar would show if the view did.
  EXPECT_FALSE(view.bulkBar()->isVisibleTo(&view));
  h.model().setSelectedPostIds({asks.id, rejected.id, scheduled.id});
  ASSERT_TRUE(view.bulkBar()->isVisibleTo(&view));
  EXPECT_EQ(view.bulkBar()->approveButton()->text(), QStringLiteral("Approve 1"));
  view.bulkBar()->approveButton()->click();
  // Read straight after the click, before events run and the service can answer, so the pending
  // ids are exactly the posts the button asked to approve.
  EXPECT_EQ(h.model().pendingIds(), (std::set<std::string>{asks.id}));
  view.bulkBar()->clearButton()->click();
  EXPECT_TRUE(h.model().selectedPostIds().empty());
  EXPECT_FALSE(view.bulkBar()->isVisibleTo(&view));
  // Lets the approval that was started finish before the harness is torn down. Its outcome is not
  // part of the test, so the result is not checked.
  h.runUntil([&] { return h.model().pendingIds().empty(); });
}

TEST(PostChipWidget, ClicksSelectAndTheMenuCopiesPlainText) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  // Text that looks like HTML, to show that neither the accessible name nor the clipboard treats a
  // post as markup: the tags and the ampersand must come through as typed.
  const auto a = shellPost({x}, PostStatus::draft, h.fixture.local(5, 9), "<b>bold</b> & plain");
  const auto b = shellPost({x}, PostStatus::draft, h.fixture.local(5, 10));
  h.shell.store({a, b}, {x});
  h.model().setAnchorDate(h.fixture.local(4, 12));
  ScheduleView& view = h.build();
  PostChip* chipA = chipIn(&view, a.id);
  PostChip* chipB = chipIn(&view, b.id);
  ASSERT_TRUE(chipA && chipB);
  // The character between the time and AM is U+202F, a narrow no-break space. An ordinary space in
  // the expected string would not match.
  EXPECT_EQ(chipA->accessibleName(), QStringLiteral("Draft, 9:00\u202FAM, X: <b>bold</b> & plain"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(chipA)->role(), QAccessible::Button);
  auto* cell = view.monthView()->cell(h.fixture.local(3));
  EXPECT_EQ(cell->accessibleName(), QStringLiteral("Tuesday, Mar 3"));
  EXPECT_EQ(cell->findChild<DayNumber*>()->accessibleName(), QStringLiteral("Today, Mar 3"));
  view.show();
  // Comparing with an empty list, instead of testing for emptiness, lets a failure print the items
  // that lack a name.
  EXPECT_EQ(testing::unnamedAccessibleItems(view), QStringList());

  chipA->click(Qt::NoModifier);
  EXPECT_EQ(h.model().selectedPostIds(), (std::set<std::string>{a.id}));
  EXPECT_TRUE(h.model().showInspector());
  chipB->click(Qt::ControlModifier);
  EXPECT_EQ(h.model().selectedPostIds(), (std::set<std::string>{a.id, b.id}));
  // Ctrl toggles, and Shift held with it does not change that: a was selected, so this click takes
  // it out and leaves b.
  chipA->click(Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(h.model().selectedPostIds(), (std::set<std::string>{b.id}));
  // Shift without Ctrl does not toggle. b is the whole selection already and must stay in it,
  // where a toggle would leave nothing selected.
  chipB->click(Qt::ShiftModifier);
  EXPECT_EQ(h.model().selectedPostIds(), (std::set<std::string>{b.id}));

  // The menu is filled and its action triggered directly, never opened, because exec() would block
  // the test in an event loop of its own.
  QMenu menu;
  fillPostActionsMenu(menu, view.context(), {a.id});
  QAction* copy = nullptr;
  for (QAction* action : menu.actions()) {
    if (action->text() == QStringLiteral("Copy Text")) copy = action;
  }
  ASSERT_NE(copy, nullptr);
  copy->trigger();
  ASSERT_EQ(h.clipboard.texts.size(), 1u);
  EXPECT_EQ(h.clipboard.texts[0], QStringLiteral("<b>bold</b> & plain"));
}

// Compares pictures instead of strings: a chip whose text has a break between the words must be
// pixel for pixel the chip with an ordinary space. A break that drew a box, vanished or began a
// new line would change the image.
TEST(PostChipWidget, EveryLineOrParagraphBreakReadsAsASpace) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  const Post plain = shellPost({x}, PostStatus::draft, h.fixture.local(5, 9), "Launch day");
  h.shell.store({plain}, {x});
  ScheduleView& view = h.build();
  // The chip as drawn, one line and two, for the post with `text`.
  const auto drawn = [&](const std::string& text, int lines) {
    // A copy of the same post with only the text replaced, so id, time, status and account cannot
    // make two pictures differ.
    Post post = plain;
    post.text = text;
    // The chip has no parent and is never shown; grab() renders it all the same. Width is fixed at
    // 180 and height follows the number of lines, so pictures for one line count have the same
    // size.
    PostChip chip(view.context(), PostSummary(post), true, lines);
    chip.resize(180, chip.sizeHint().height());
    return chip.grab().toImage();
  };
  struct Break {
    const char* name;
    const char* utf8;
  };
  const Break breaks[] = {
      {"line feed", "\n"},
      {"carriage return", "\r"},
      {"vertical tab", "\v"},
      {"form feed", "\f"},
      {"next line", "\u0085"},
      {"line separator", "\u2028"},
      {"paragraph separator", "\u2029"},
  };
  // The reference is drawn anew for each line count, since one line and two give different heights
  // and could not be compared with each other.
  for (const int lines : {1, 2}) {
    const QImage expected = drawn("Launch day", lines);
    for (const Break& b : breaks) {
      SCOPED_TRACE(::testing::Message() << b.name << ", " << lines << " lines");
      // There is no space around the break in the text, so the gap between the words can come only
      // from the break itself.
      EXPECT_EQ(drawn(std::string("Launch") + b.utf8 + "day", lines), expected);
    }
  }
}

TEST(PostListWidget, SelectionFollowsTheModelAndDoubleClickEditsOnlyEditablePosts) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  const auto draft = shellPost({x}, PostStatus::draft, h.fixture.local(5, 9));
  auto published = shellPost({x}, PostStatus::published, h.fixture.local(1, 9));
  // The menu at the end needs a published target with an address; "Open on Network" takes the link
  // from the target, not from the post.
  published.targets[0].status = TargetStatus::published;
  published.targets[0].remoteUrl = "https://x.com/maker/status/1";
  const auto untimed = shellPost({x}, PostStatus::draft, std::nullopt);
  h.shell.store({draft, published, untimed}, {x});
  h.model().setCalendarMode(CalendarMode::list);
  ScheduleView& view = h.build();
  PostListView* list = view.listView();
  ASSERT_NE(list, nullptr);
  // Time ascending; the untimed post last.
  EXPECT_EQ(list->idAt(0), published.id);
  EXPECT_EQ(list->idAt(2), untimed.id);

  h.model().setSelectedPostIds({draft.id, untimed.id});
  EXPECT_EQ(list->table()->selectionModel()->selectedRows().size(), 2);
  // With the rows in time order (published, draft, untimed), row 1 is part of the selection and
  // its menu covers the whole selection. Row 0 is outside, so its menu is for that post alone.
  EXPECT_EQ(list->menuIds(1), (std::vector<std::string>{draft.id, untimed.id}));
  EXPECT_EQ(list->menuIds(0), (std::vector<std::string>{published.id}));

  // primaryAction is called directly in place of a double click. It must open the composer for
  // exactly one editable post, so a published post and, next, a pair of drafts both leave it
  // closed.
  list->primaryAction({published.id});
  EXPECT_FALSE(h.model().composer());
  list->primaryAction({draft.id, untimed.id});
  EXPECT_FALSE(h.model().composer());
  list->primaryAction({draft.id});
  ASSERT_TRUE(h.model().composer());
  EXPECT_EQ(h.model().composer()->editing->id, draft.id);

  // The published post's menu opens its page through the link opener.
  QMenu menu;
  fillPostActionsMenu(menu, view.context(), {published.id});
  for (QAction* action : menu.actions()) {
    if (action->text() == QStringLiteral("Open on Network")) action->trigger();
  }
  // The harness records the links instead of passing them to the desktop, so no browser starts and
  // the exact address can be compared.
  ASSERT_EQ(h.opened.size(), 1u);
  EXPECT_EQ(h.opened[0], QUrl(QStringLiteral("https://x.com/maker/status/1")));
}

// The sort belongs to the list widget and goes with it, while the selection belongs to the model
// and stays. The test changes the filter, which keeps the widget, and then the mode, which
// replaces it.
TEST(PostListWidget, TheSortLastsWhileTheListShowsAndStartsAtTimeWhenShownAgain) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  const auto early = shellPost({x}, PostStatus::scheduled, h.fixture.local(5, 9), "Early");
  const auto late = shellPost({x}, PostStatus::draft, h.fixture.local(6, 9), "Late");
  const auto untimed = shellPost({x}, PostStatus::failed, std::nullopt, "Untimed");
  h.shell.store({early, late, untimed}, {x});
  h.model().setCalendarMode(CalendarMode::list);
  ScheduleView& view = h.build();
  // Asks the view for its list on every call. The list is replaced whenever the mode leaves and
  // returns, so a pointer captured once would go stale.
  const auto order = [&view] {
    std::vector<std::string> ids;
    for (int r = 0; r < view.listView()->table()->model()->rowCount(); ++r)
      ids.push_back(view.listView()->idAt(r));
    return ids;
  };
  const std::vector<std::string> byTime{early.id, late.id, untimed.id};
  const std::vector<std::string> byStatusDown{untimed.id, early.id, late.id};
  ASSERT_NE(view.listView(), nullptr);
  EXPECT_EQ(order(), byTime);

  // Sorted by status, as a click on its header does; the selection is the model's.
  QHeaderView* header = view.listView()->table()->horizontalHeader();
  // Moving the indicator is enough to sort the table. Descending by status gives failed,
  // scheduled, draft, which differs from the order by time, so the two cannot be confused.
  header->setSortIndicator(int(PostColumn::status), Qt::DescendingOrder);
  EXPECT_EQ(order(), byStatusDown);
  h.model().setSelectedPostIds({late.id});
  // The sort lasts while the list shows, whatever it shows.
  h.model().setSidebarSelection(SidebarItem::schedule(PostFilter::draft));
  h.model().setSidebarSelection(SidebarItem::schedule(PostFilter::all));
  EXPECT_EQ(order(), byStatusDown);

  // Each way out of the list is tried, as the month grid and the two timelines are different
  // content for the view to switch to.
  for (const CalendarMode away : {CalendarMode::month, CalendarMode::week, CalendarMode::day}) {
    SCOPED_TRACE(std::string(wireString(away)));
    h.model().setCalendarMode(away);
    EXPECT_EQ(view.listView(), nullptr);
    h.model().setCalendarMode(CalendarMode::list);
    ASSERT_NE(view.listView(), nullptr);
    // Fetched again because the earlier header belonged to the list that left and must not be used
    // any more.
    header = view.listView()->table()->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), int(PostColumn::time));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(order(), byTime);
    // The selection outlives the list.
    ASSERT_EQ(view.listView()->table()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(
        view.listView()->idAt(view.listView()->table()->selectionModel()->selectedRows()[0].row()),
        late.id);
    // Leaves the list in another order than its default before the next round. Without this a list
    // that wrongly kept its sort would still show the posts by time and pass.
    header->setSortIndicator(int(PostColumn::status), Qt::DescendingOrder);
    EXPECT_EQ(order(), byStatusDown);
  }
  // The list that left is gone with what it held once its deletion runs.
  QPointer<PostListView> left = view.listView();
  // The QPointer turns null by itself when the list is destroyed, so it can be tested safely after
  // a plain pointer would dangle.
  h.model().setCalendarMode(CalendarMode::month);
  // Deferred deletions normally wait for control to return to the event loop. Sending them
  // explicitly runs them now; processEvents() would leave them queued.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(left.isNull());
}

// The list's own sort is checked against a simple stable sort of the same rows, for three columns
// in both directions. The posts go straight into a list made here; the model holds only the
// account.
TEST(PostListWidget, AWholeSortOfManyRowsMatchesAPlainSortAndKeepsTheSelection) {
  // Enough rows for the sort to run in parts side by side; many texts and
  // times repeat, so ties show whether they keep the list's order.
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  h.shell.store({}, {x});
  ScheduleView& view = h.build();
  const char* words[] = {"Launch", "\u00e9t\u00e9", "zebra", "Apple", "apple", "3",
                         "10",     "\u00c9t\u00e9"};
  std::vector<PostSummary> library;
  // The texts repeat on purpose. Posts 0 and 192 both read "Launch Launch": 192 is a multiple of
  // 8, of 64 and of 3, so both words are the same and neither gets a number.
  for (int i = 0; i < 20'000; ++i) {
    const std::string text = std::string(words[i % 8]) + " " + words[(i / 8) % 8] +
                             (i % 3 == 0 ? "" : " " + std::to_string(i % 50));
    // Every seventh post has no time, and the others share 20 moments, since i % 20 also fixes i %
    // 5. Sorting by time therefore meets both long ties and missing values.
    const std::optional<Timestamp> at =
        i % 7 == 0 ? std::nullopt : std::optional(h.fixture.local(1 + i % 20, 9 + i % 5));
    const PostStatus statuses[] = {PostStatus::draft, PostStatus::needsApproval,
                                   PostStatus::scheduled, PostStatus::failed};
    library.emplace_back(shellPost({x}, statuses[i % 4], at, text));
  }
  // Made only when the library is full, because growing the vector would move its elements.
  // Library and refs are also declared before the list and so outlive it.
  const PostRefs posts(library);
  PostListView list(view.context());
  list.setPosts(posts);
  const auto shown = [&list] {
    std::vector<std::string> ids;
    for (int r = 0; r < list.table()->model()->rowCount(); ++r) ids.push_back(list.idAt(r));
    return ids;
  };
  // Descending swaps the arguments of rowLess instead of reversing the result, so rows that
  // compare equal keep the library's order in both directions. If rows 0 and 4 tie, 0 comes before
  // 4 going up and going down; a reversed list would put 4 first.
  const auto plain = [&](PostColumn column, bool ascending) {
    std::vector<int> order(library.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<PostRow> rows;
    // Rows are worked out once per post and the sort moves only indices, so the comparison does
    // not rebuild a row each time it is called.
    for (const PostSummary& p : library) rows.push_back(postRow(p, h.model().accounts()));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return ascending ? rowLess(rows[size_t(a)], rows[size_t(b)], column)
                       : rowLess(rows[size_t(b)], rows[size_t(a)], column);
    });
    std::vector<std::string> ids;
    for (int i : order) ids.push_back(library[size_t(i)].id.str());
    return ids;
  };
  // One post near the start, one further in and the very last, so that the selection has to be
  // followed across the whole length of the list.
  const std::set<std::string> chosen = {library[5].id.str(), library[777].id.str(),
                                        library[19'999].id.str()};
  h.model().setSelectedPostIds(chosen);
  // Every sort starts from the order the last one left, yet the expected order is always worked
  // out from the library. Ties must therefore fall back to the order given to setPosts, not to the
  // order on screen before.
  for (const PostColumn column : {PostColumn::content, PostColumn::time, PostColumn::status}) {
    for (const bool ascending : {true, false}) {
      SCOPED_TRACE(std::to_string(int(column)) + (ascending ? " up" : " down"));
      list.table()->sortByColumn(int(column), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
      EXPECT_EQ(shown(), plain(column, ascending));
      // Compared by id, since each sort moves the chosen posts to other rows.
      std::set<std::string> selected;
      for (const QModelIndex& i : list.table()->selectionModel()->selectedRows())
        selected.insert(list.idAt(i.row()));
      EXPECT_EQ(selected, chosen);
    }
  }
}

TEST(PostListEmptyState, ShowsAtOnceWithinTheListAndFollowsTheFilter) {
  ScheduleHarness h;
  h.shell.store({}, {shellAccount(Network::x, "maker")});
  h.model().setSidebarSelection(SidebarItem::schedule(PostFilter::failed));
  h.model().setCalendarMode(CalendarMode::list);
  ScheduleView& view = h.build();
  view.resize(1000, 700);
  view.show();
  QCoreApplication::processEvents();
  PostListView* list = view.listView();
  ASSERT_NE(list, nullptr);
  // Whole, inside the list, and what a click there reaches.
  const auto reachable = [list](QPushButton* button) {
    const QRect area(button->mapTo(list, QPoint()), button->size());
    return button->isVisible() && !button->size().isEmpty() && list->rect().contains(area) &&
           list->childAt(area.center()) == button;
  };
  auto* failed = static_cast<ScheduleEmptyState*>(list->emptyState());
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->button()->text(), QStringLiteral("Show All Posts"));
  EXPECT_TRUE(reachable(failed->button()));

  // The filter's change gives the list another empty state, so it is fetched again and `failed` is
  // not used from here on.
  h.model().setSidebarSelection(SidebarItem::schedule(PostFilter::needsApproval));
  QCoreApplication::processEvents();
  auto* approval = static_cast<ScheduleEmptyState*>(list->emptyState());
  ASSERT_NE(approval, nullptr);
  EXPECT_EQ(approval->button()->accessibleName(), QStringLiteral("Copy a Prompt for Your Agent"));
  ASSERT_TRUE(reachable(approval->button()));
  // A real mouse event, unlike click(), needs a shown and laid-out button, so the checks above
  // come first.
  QTest::mouseClick(approval->button(), Qt::LeftButton);
  EXPECT_EQ(h.clipboard.texts.size(), 1u);
}

TEST(PostListWidget, ARightClickOutsideTheSelectionLeavesTheSelection) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  const auto a = shellPost({x}, PostStatus::draft, h.fixture.local(5, 9));
  const auto b = shellPost({x}, PostStatus::draft, h.fixture.local(5, 10));
  const auto c = shellPost({x}, PostStatus::draft, h.fixture.local(5, 11));
  h.shell.store({a, b, c}, {x});
  h.model().setCalendarMode(CalendarMode::list);
  ScheduleView& view = h.build();
  view.resize(1000, 700);
  view.show();
  QCoreApplication::processEvents();
  PostListView* list = view.listView();
  h.model().setSelectedPostIds({a.id, b.id});
  ASSERT_EQ(list->idAt(2), c.id);
  // visualRect gives viewport coordinates, which is why the mouse events below go to the viewport
  // and not to the table.
  const QRect row = list->table()->visualRect(list->table()->model()->index(2, 0));
  // Press and release are sent separately, as item views can change the selection on either. Both
  // the model's ids and the table's rows are then checked, since one could change without the
  // other.
  QTest::mousePress(list->table()->viewport(), Qt::RightButton, {}, row.center());
  QTest::mouseRelease(list->table()->viewport(), Qt::RightButton, {}, row.center());
  EXPECT_EQ(h.model().selectedPostIds(), (std::set<std::string>{a.id, b.id}));
  EXPECT_EQ(list->table()->selectionModel()->selectedRows().size(), 2);
  // The menu of that click is the clicked post's alone.
  EXPECT_EQ(list->menuIds(2), (std::vector<std::string>{c.id}));
  // A left click still selects.
  QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(h.model().selectedPostIds(), (std::set<std::string>{c.id}));
}

TEST(PostListCells, TheFromResearchMarkFollowsTheText) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  auto researched = shellPost({x}, PostStatus::draft, h.fixture.local(5, 9));
  // A set idea id is what gives the post its mark; the tooltip and the accessible text below
  // depend on it.
  researched.ideaId = "ida_1";
  h.shell.store({researched}, {x});
  h.model().setCalendarMode(CalendarMode::list);
  ScheduleView& view = h.build();
  PostTableModel* rows = view.listView()->rows();
  const QModelIndex content = rows->index(0, 0);
  // No picture in front of the text; the mark is named with it.
  EXPECT_FALSE(rows->data(content, Qt::DecorationRole).isValid());
  EXPECT_EQ(rows->data(content, Qt::ToolTipRole).toString(), QStringLiteral("From research"));
  EXPECT_EQ(rows->data(content, Qt::AccessibleTextRole).toString(),
            QStringLiteral("Launch day, From research"));

  const QFont font = view.listView()->table()->font();
  // The cell starts at 10 rather than 0, so a layout that forgot to add the cell's left edge would
  // be found out. Its right edge is at 310.
  const QRectF cell(10, 0, 300, 44);
  const ResearchMarked shortText = layOutResearchMarked(QStringLiteral("Launch day"), font, cell);
  const double advance = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Launch day"));
  // The mark sits 6 after the end of the text: 10 plus the text's advance plus 6, within one pixel
  // to allow for rounding.
  EXPECT_NEAR(shortText.mark.left(), cell.left() + advance + 6, 1.0);
  // Far wider than the 300 available, so the text must be cut with an ellipsis to make room for
  // the mark, which may not be pushed out of the cell.
  const ResearchMarked longText =
      layOutResearchMarked(QStringLiteral("a long launch note ").repeated(20), font, cell);
  EXPECT_TRUE(longText.shown.endsWith(QStringLiteral("\u2026")));
  EXPECT_LE(longText.mark.right(), cell.right() + 0.5);
  EXPECT_GE(longText.mark.left(), longText.text.left());
}

// A day cell shows only whole chips, at most three; its button counts every
// post of the day without one, at every height from the cell's minimum up.
TEST(MonthDayCellLayout, TheButtonCountsEveryPostWithoutAWholeChip) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  std::vector<Post> posts;
  for (int hour = 9; hour < 16; ++hour)
    posts.push_back(shellPost({x}, PostStatus::draft, h.fixture.local(5, hour)));
  h.shell.store(posts, {x});
  ScheduleView& view = h.build();
  // The cells receive pointers into this vector. It is built whole, is const and outlives every
  // cell, so the pointers stay valid.
  const std::vector<PostSummary> summaries(posts.begin(), posts.end());
  // Covers days below, at and above the limit of three chips. With 4 and 7 posts the button is
  // needed even when the cell is tall.
  for (const size_t count : {size_t(1), size_t(2), size_t(3), size_t(4), size_t(7)}) {
    std::vector<const PostSummary*> day;
    for (size_t i = 0; i < count; ++i) day.push_back(&summaries[i]);
    MonthDayCell cell(view.context(), h.fixture.local(5), day, true, 3);
    const int lowest = cell.minimumHeight();
    int last = 0;
    // Goes up pixel by pixel on one and the same cell, so each height also tests the step from the
    // last layout, where a chip or the button may just have appeared or gone.
    for (int height = lowest; height <= 400; ++height) {
      SCOPED_TRACE(::testing::Message() << count << " posts, " << height << " high");
      cell.resize(140, height);
      cell.show();
      QCoreApplication::processEvents();
      auto* number = cell.findChild<DayNumber*>();
      ASSERT_NE(number, nullptr);
      // The day number's parent is the widget holding the cell's content. Its geometry is in the
      // cell's coordinates, while those of the number, chips and button are relative to it, hence
      // the separate rectangle at the origin below.
      const QRect content = number->parentWidget()->geometry();
      // Inside the grid lines, whatever it holds.
      EXPECT_TRUE(cell.rect().adjusted(0, 0, -1, -1).contains(content));
      const QRect inside(QPoint(), content.size());
      EXPECT_TRUE(inside.contains(number->geometry()));
      int shown = 0;
      // Starts at the bottom of the day number, so the first chip must lie under the number and
      // each later chip under the one before.
      int below = number->geometry().bottom();
      for (PostChip* chip : cell.chips()) {
        if (!chip->isVisibleTo(&cell)) continue;
        ++shown;
        // Whole, in order, one under the other.
        EXPECT_TRUE(inside.contains(chip->geometry()));
        EXPECT_GT(chip->geometry().top(), below);
        below = chip->geometry().bottom();
      }
      EXPECT_EQ(cell.postCount(), int(count));
      // More height may never show fewer chips. A layout that flickered between two counts as the
      // window grows would fail here.
      EXPECT_GE(shown, last);
      last = shown;
      if (height == lowest) {
        EXPECT_EQ(shown, 1);
      }
      if (height == 400) {
        EXPECT_EQ(shown, std::min(3, int(count)));
      }
      QPushButton* more = cell.moreButton();
      // With every post on a chip the button may be absent or hidden, and nothing is left to check
      // at this height.
      if (shown == int(count)) {
        EXPECT_TRUE(!more || !more->isVisibleTo(&cell));
        continue;
      }
      ASSERT_NE(more, nullptr);
      ASSERT_TRUE(more->isVisibleTo(&cell));
      // For seven posts the button reads "6 more" at the lowest height, where one chip fits, and
      // "4 more" at 400, where three do.
      EXPECT_EQ(more->text(), QStringLiteral("%1 more").arg(int(count) - shown));
      EXPECT_TRUE(inside.contains(more->geometry()));
      for (PostChip* chip : cell.chips()) {
        // Hidden chips are left out, because their geometry says nothing about what is on screen.
        if (chip->isVisibleTo(&cell)) {
          EXPECT_FALSE(chip->geometry().intersects(more->geometry()));
        }
      }
    }
  }
  // The button's label is in the secondary style, not the plain text colour.
  std::vector<const PostSummary*> day;
  for (const PostSummary& p : summaries) day.push_back(&p);
  MonthDayCell cell(view.context(), h.fixture.local(5), day, true, 3);
  cell.resize(140, 400);
  cell.show();
  QCoreApplication::processEvents();
  ASSERT_NE(cell.moreButton(), nullptr);
  const QImage label = cell.moreButton()->grab().toImage();
  // Finds the darkest pixel of the button's picture, on a scale from 0 for black to 255 for white.
  // Above 80 rules out a label in near-black text; below 250 proves that a label was drawn at all.
  int darkest = 255;
  for (int y = 0; y < label.height(); ++y)
    for (int x = 0; x < label.width(); ++x)
      darkest = std::min(darkest, label.pixelColor(x, y).lightness());
  EXPECT_GT(darkest, 80);
  EXPECT_LT(darkest, 250);
}

TEST(PostChipHeader, TheTimeKeepsItsWidthAndTheMarksAfterItGiveWay) {
  // A time 50 wide: 8 before it, 2 after it and 5 at the trailing edge; the
  // status mark takes 14, each network mark 13 and 2 more after the last.
  struct Row {
    double chip;
    double time;
    bool status;
    int networks;
    ChipHeader shown;
  };
  // The rows sit on the edges of the sums. The time takes 8 + 50 + 2 + 5 = 65, and the status mark
  // brings that to 79, so 79 shows it and 78 does not. A first network mark needs 13 + 2 = 15
  // more: 94 shows one and 93 none. Without a status mark 80 is enough for one.
  const Row rows[] = {
      {200, 50, true, 3, {true, 3}},
      {200, 50, true, 7, {true, 5}},  // five marks at most
      {94, 50, true, 3, {true, 1}},
      {93, 50, true, 3, {true, 0}},
      {79, 50, true, 3, {true, 0}},
      {78, 50, true, 3, {false, 0}},
      {80, 50, false, 3, {false, 1}},
      {40, 0, true, 3, {true, 0}},  // no time: the marks have the row
      {60, 0, false, 3, {false, 3}},
      {30, 50, true, 3, {false, 0}},  // narrower than the time: the time still whole
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.chip << " wide, time " << row.time);
    EXPECT_EQ(chipHeader(row.chip, row.time, row.status, row.networks), row.shown);
  }
  // Wider never shows less.
  ChipHeader last;
  // Adds the status mark to the network marks, so giving up one kind to gain the other still
  // counts. With five networks everything fits from 79 + 5 * 13 + 2 = 146 on, so the range covers
  // the whole change and a stretch where nothing more may happen.
  for (int width = 40; width <= 220; ++width) {
    const ChipHeader now = chipHeader(width, 50, true, 5);
    EXPECT_GE(now.marks + int(now.statusMark), last.marks + int(last.statusMark)) << width;
    last = now;
  }
}

// Every post of a timeline has a chip where its slot puts it, at least 40
// wide, with a strip of its own that later chips leave uncovered, and what
// it shows kept to that strip: clusters
// of 2, 4 and 20 in week columns about 95 wide (the inspector open), and
// wider ones.
TEST(TimelineClusters, EveryPostKeepsAChipInNarrowColumns) {
  struct Case {
    CalendarMode mode;
    int width;
    std::vector<std::pair<int, std::vector<std::pair<int, int>>>> days;  // day, {hour, minute}
  };
  std::vector<std::pair<int, int>> twenty;
  // Twenty posts two minutes apart, from 10:00 to 10:38, all close enough to overlap.
  for (int i = 0; i < 20; ++i) twenty.emplace_back(10, i * 2);
  // The first width leaves 95 for each of the seven columns after 52 and 16 for what stands beside
  // them. The posts at 23:45 and 23:50 test the end of the day, where a chip has little room left
  // below its time.
  const Case cases[] = {
      {CalendarMode::week,
       52 + 7 * 95 + 16,
       {{3, {{9, 30}, {10, 0}}},
        {2, {{6, 0}, {6, 5}, {6, 10}, {6, 15}}},
        {6, twenty},
        {7, {{23, 45}, {23, 50}}}}},
      {CalendarMode::week, 1600, {{7, {{6, 0}, {6, 5}, {6, 10}, {6, 15}}}}},
      {CalendarMode::day, 900, {{5, twenty}, {5, {{23, 45}, {23, 50}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.mode) << " at " << c.width);
    ScheduleHarness h;
    const auto x = shellAccount(Network::x, "maker");
    std::vector<Post> posts;
    for (const auto& [day, times] : c.days)
      for (const auto& [hour, minute] : times)
        posts.push_back(shellPost({x}, PostStatus::draft, h.fixture.local(day, hour, minute)));
    h.shell.store(posts, {x});
    // The first entry's day picks the week or the day shown. All days of a case must fall in that
    // range, or the count of chips at the end would come out short.
    h.model().setAnchorDate(h.fixture.local(c.days.front().first, 12));
    h.model().setCalendarMode(c.mode);
    ScheduleView& view = h.build();
    view.resize(c.width, 780);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_NE(view.timeline(), nullptr);
    const QScrollArea* scroll = view.timeline()->scrollArea();
    size_t shown = 0;
    for (TimelineDayColumn* column : view.timeline()->columns()) {
      SCOPED_TRACE(column->objectName().toStdString());
      // The column itself sits inside the viewport, clear of the scroll bar.
      EXPECT_LE(column->mapTo(scroll->viewport(), QPoint(column->width(), 0)).x(),
                scroll->viewport()->width());
      // No post may be folded into a count, however crowded the column is.
      EXPECT_TRUE(column->moreShown().empty());
      // Works out the slots anew from the posts on the column's own chips, with the column's real
      // width and the chip height of the mode. This checks the chips' places but could not notice
      // a post without a chip; the total at the end of the case does that.
      const auto slots = Timeline::layout(
          h.fixture.calendar(),
          [&] {
            std::vector<PostSummary> own;
            for (PostChip* chip : column->chips()) own.push_back(chip->post());
            return own;
          }(),
          column->width(),
          {c.mode == CalendarMode::day ? Timeline::kChipHeightDay : Timeline::kChipHeightWeek, {}});
      const auto& chips = column->chips();
      for (size_t i = 0; i < slots.size(); ++i) {
        // Matched by id, as the chips need not be held in the order of the slots.
        const auto found = std::find_if(chips.begin(), chips.end(), [&](PostChip* chip) {
          return chip->post().id == slots[i].post.id;
        });
        ASSERT_NE(found, chips.end());
        PostChip* chip = *found;
        ASSERT_TRUE(chip->isVisibleTo(column));
        ++shown;
        const QRect g = chip->geometry();
        // A chip is inset by 2 on each side of its slot and never narrower than 40. A slot 95 wide
        // gives a chip of 91, and one 20 wide still gives 40, which then reaches under the chips
        // that come later.
        EXPECT_EQ(g.x(), int(slots[i].x + 2));
        EXPECT_EQ(g.width(), int(std::max(slots[i].width - 4, 40.0)));
        EXPECT_GE(g.width(), 40);
        // What of it shows: inside the column, less the later chips.
        QRegion own = QRegion(g.intersected(column->rect()));
        for (size_t j = i + 1; j < slots.size(); ++j)
          for (PostChip* later : chips)
            if (later->post().id == slots[j].post.id) own -= QRegion(later->geometry());
        EXPECT_GE(own.boundingRect().width(), 2) << slots[i].post.id;
        // The chip draws its time, marks and text in the part that shows
        // along its bottom edge.
        int uncovered = 0;
        // Counts pixels along the bottom edge until a later chip covers one. A chip at x 2 and 40
        // wide, with the next at x 6, has 4 pixels uncovered. Only the stretch from the left
        // counts, so a part that reappears behind the later chip is not added.
        for (int x = g.left(); x <= std::min(g.right(), column->width() - 1); ++x, ++uncovered) {
          const QPoint at(x, g.bottom());
          bool covered = false;
          for (size_t j = i + 1; j < slots.size() && !covered; ++j)
            for (PostChip* later : chips)
              if (later->post().id == slots[j].post.id && later->geometry().contains(at))
                covered = true;
          if (covered) break;
        }
        // A shownWidth of 0 stands for no limit, so the chip then uses its full width. This
        // `shown` is a width and hides the counter of the same name outside the loop.
        const int shown = chip->shownWidth() > 0 ? chip->shownWidth() : g.width();
        EXPECT_EQ(shown, uncovered) << slots[i].post.id;
        // Later slots are drawn over earlier ones.
        if (i > 0) {
          // Qt draws siblings in the order of children(), the last on top, so a higher index means
          // a chip in front. The search for the earlier chip cannot come up empty, because the
          // previous round already asserted that it exists.
          const auto order = column->children();
          const auto before = std::find_if(chips.begin(), chips.end(), [&](PostChip* other) {
            return other->post().id == slots[i - 1].post.id;
          });
          EXPECT_GT(order.indexOf(chip), order.indexOf(*before));
        }
      }
    }
    // Every post stored must have been met in some column, which closes the gap left by taking the
    // expected slots from the chips themselves.
    EXPECT_EQ(shown, posts.size());
  }
}

// A chip shows its whole time, or for a time on the hour the hour alone, or
// no time: never a cut one, nor an hour that names another time.
TEST(PostChipTime, WholeOrTheHourOrNone) {
  testing::ScheduleFixture f;
  const QFont strong = dsCaptionStrong();
  // Two times on the hour, where the hour alone is still true, and two that are not, where it
  // would be wrong.
  for (const auto& [hour, minute] : {std::pair{6, 0}, {10, 0}, {10, 45}, {23, 15}}) {
    const Timestamp t = f.local(4, hour, minute);
    const QString whole = Format::time(t);
    const QString alone = f.calendar().format(t, u"j");
    // If both forms were the same string, the steps below could not be told apart.
    ASSERT_NE(whole, alone);
    int level = 2;  // 2 whole, 1 the hour, 0 none; never more when narrower
    for (int width = 160; width >= 30; --width) {
      SCOPED_TRACE(::testing::Message() << whole.toStdString() << " in " << width);
      const QString shown = chipTime(f.calendar(), t, width);
      // Anything other than the three allowed forms, such as a time cut short, becomes -1 and
      // stops the test.
      const int now = shown == whole ? 2 : shown == alone ? 1 : shown.isEmpty() ? 0 : -1;
      ASSERT_GE(now, 0) << shown.toStdString();
      // For 10:45 the hour alone would read as ten o'clock, so such a time goes from whole
      // straight to none.
      if (minute != 0) {
        EXPECT_NE(now, 1);
      }
      EXPECT_LE(now, level);
      level = now;
      // What shows fits inside the chip's insets (8 before, 5 after).
      if (!shown.isEmpty()) {
        EXPECT_LE(tabularWidth(strong, shown), width - 13.0);
      }
      // Ties the two functions together: at the width chipWidthForTime asks for, and at any larger
      // one in the range, chipTime must show the whole time.
      if (width >= chipWidthForTime(post("p", PostStatus::draft, t))) {
        EXPECT_EQ(now, 2);
      }
    }
    EXPECT_EQ(level, 0);
  }
  // Between the two, the hour alone where it fits.
  const Timestamp six = f.local(4, 6, 0);
  // The loop above would also accept a chip that went from the whole time straight to none. This
  // asks for the hour alone at the smallest whole width that holds it, its own width rounded up
  // plus the insets of 13.
  const double hourWidth = tabularWidth(strong, f.calendar().format(six, u"j"));
  EXPECT_EQ(chipTime(f.calendar(), six, std::ceil(hourWidth) + 13), f.calendar().format(six, u"j"));
}

TEST(TimelineScroll, OpensWithTheFirstHoursLabelWhole) {
  ScheduleHarness h;
  h.shell.store({}, {shellAccount(Network::x, "maker")});
  h.model().setCalendarMode(CalendarMode::week);
  ScheduleView& view = h.build();
  view.resize(1000, 600);
  view.show();
  QCoreApplication::processEvents();
  ASSERT_NE(view.timeline(), nullptr);
  // The 08:00 label is drawn 6 points above its line, straddling it.
  const int labelTop = int(Timeline::kFirstHourShown * Timeline::kHourHeight) - 6;
  const int shownFrom = view.timeline()->scrollArea()->verticalScrollBar()->value();
  EXPECT_LE(shownFrom, labelTop);
  // Also bounds the other side: the view may start above the label, but by less than half an
  // hour's height, so opening at midnight would not pass.
  EXPECT_GT(shownFrom, labelTop - int(Timeline::kHourHeight) / 2);
}

}  // namespace
}  // namespace larkwell
