// The schedule's widgets over a real model and service, without a display:
// drops on the month grid and the timeline, a move the core refuses, the
// empty states' actions, the first-run card, the bulk bar and the menus.

#include "app/schedule/schedule_view.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include "app/schedule/calendar_timeline.h"
#include "app/schedule/month_view.h"
#include "app/schedule/post_list_view.h"
#include "app/schedule/schedule_test_support.h"
#include "app/ui/components.h"

namespace larkwell {
namespace {

using testing::ScheduleHarness;
using testing::shellAccount;
using testing::shellPost;

PostChip* chipIn(QWidget* parent, const std::string& id) {
  return parent->findChild<PostChip*>(QStringLiteral("chip.") + QString::fromStdString(id));
}

TEST(MonthViewDrop, MovesThePostToTheDayAtItsTimeThroughTheModel) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  const auto monday = shellPost({x}, PostStatus::draft, h.fixture.local(2, 14, 30));
  h.shell.store({monday}, {x});
  h.model().setAnchorDate(h.fixture.local(4, 12));
  ScheduleView& view = h.build();
  MonthView* month = view.monthView();
  ASSERT_NE(month, nullptr);
  ASSERT_NE(chipIn(month->cell(h.fixture.local(2)), monday.id), nullptr);

  // Monday is before today (Tuesday): refused, and nothing is asked of the model.
  EXPECT_FALSE(month->cell(h.fixture.local(2))->drop({monday.id}));
  EXPECT_TRUE(h.model().pendingIds().empty());

  EXPECT_TRUE(month->cell(h.fixture.local(5))->drop({monday.id}));
  ASSERT_TRUE(h.runUntil([&] {
    return h.model().pendingIds().empty() &&
           h.model().post(monday.id)->scheduledAt == h.fixture.local(5, 14, 30);
  }));
  EXPECT_NE(chipIn(view.monthView()->cell(h.fixture.local(5)), monday.id), nullptr);
  EXPECT_FALSE(h.model().toast() && h.model().toast()->isError);
}

TEST(MonthViewDrop, AMoveTheCoreRefusesToastsAndTheChipGoesBack) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  // Already in the network's own scheduler: only the network can move it.
  auto held = shellPost({x}, PostStatus::scheduled, h.fixture.local(4, 10));
  held.targets[0].status = TargetStatus::scheduledNative;
  h.shell.store({held}, {x});
  h.model().setAnchorDate(h.fixture.local(4, 12));
  ScheduleView& view = h.build();

  EXPECT_TRUE(view.monthView()->cell(h.fixture.local(6))->drop({held.id}));
  ASSERT_TRUE(h.runUntil([&] {
    return h.model().pendingIds().empty() && h.model().toast() && h.model().toast()->isError;
  }));
  EXPECT_EQ(h.model().post(held.id)->scheduledAt, h.fixture.local(4, 10));
  EXPECT_NE(chipIn(view.monthView()->cell(h.fixture.local(4)), held.id), nullptr);
  EXPECT_EQ(chipIn(view.monthView()->cell(h.fixture.local(6)), held.id), nullptr);
}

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
  ASSERT_EQ(columns.size(), 7u);
  // Only today's column (Tuesday) has the now line.
  EXPECT_NE(columns[2]->nowLine(), nullptr);
  EXPECT_EQ(columns[3]->nowLine(), nullptr);

  columns[3]->drop({a.id, b.id}, 442);
  ASSERT_TRUE(h.runUntil([&] {
    return h.model().pendingIds().empty() &&
           h.model().post(a.id)->scheduledAt == h.fixture.local(4, 8, 30) &&
           h.model().post(b.id)->scheduledAt == h.fixture.local(4, 8, 30);
  }));
}

TEST(ScheduleEmptyStates, CopyPromptPutsThePromptOnTheClipboardAndSaysSo) {
  ScheduleHarness h;
  h.shell.store({}, {shellAccount(Network::x, "maker")});
  h.model().setSidebarSelection(SidebarItem::schedule(PostFilter::needsApproval));
  h.model().setCalendarMode(CalendarMode::list);
  ScheduleView& view = h.build();
  ASSERT_EQ(view.overlay(), nullptr);  // the list shows its own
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
  h.model().setCalendarMode(CalendarMode::month);
  auto* card = static_cast<ScheduleEmptyState*>(view.overlay());
  ASSERT_NE(card, nullptr);
  card->button()->click();
  EXPECT_EQ(h.model().sidebarSelection(), SidebarItem::schedule(PostFilter::all));
  EXPECT_EQ(view.overlay(), nullptr);
}

TEST(ScheduleFirstRun, FillsThePaneWithoutPostsOrAccountsWhateverTheFilter) {
  ScheduleHarness h;
  h.shell.store({});
  h.model().setSidebarSelection(SidebarItem::schedule(PostFilter::failed));
  ScheduleView& view = h.build();
  auto* card = qobject_cast<ScheduleFirstRun*>(view.content());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(view.overlay(), nullptr);
  card->button()->click();
  EXPECT_TRUE(h.model().showOnboarding());
}

TEST(ScheduleBulkBar, ApprovesTheSelectedDraftsAndApprovalsOnly) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  const auto asks = shellPost({x}, PostStatus::needsApproval, h.fixture.local(5, 9));
  const auto rejected = shellPost({x}, PostStatus::rejected, h.fixture.local(5, 10));
  const auto scheduled = shellPost({x}, PostStatus::scheduled, h.fixture.local(5, 11));
  h.shell.store({asks, rejected, scheduled}, {x});
  ScheduleView& view = h.build();
  EXPECT_FALSE(view.bulkBar()->isVisibleTo(&view));
  h.model().setSelectedPostIds({asks.id, rejected.id, scheduled.id});
  ASSERT_TRUE(view.bulkBar()->isVisibleTo(&view));
  EXPECT_EQ(view.bulkBar()->approveButton()->text(), QStringLiteral("Approve 1"));
  view.bulkBar()->approveButton()->click();
  EXPECT_EQ(h.model().pendingIds(), (std::set<std::string>{asks.id}));
  view.bulkBar()->clearButton()->click();
  EXPECT_TRUE(h.model().selectedPostIds().empty());
  EXPECT_FALSE(view.bulkBar()->isVisibleTo(&view));
  h.runUntil([&] { return h.model().pendingIds().empty(); });
}

TEST(PostChipWidget, ClicksSelectAndTheMenuCopiesPlainText) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  const auto a = shellPost({x}, PostStatus::draft, h.fixture.local(5, 9), "<b>bold</b> & plain");
  const auto b = shellPost({x}, PostStatus::draft, h.fixture.local(5, 10));
  h.shell.store({a, b}, {x});
  h.model().setAnchorDate(h.fixture.local(4, 12));
  ScheduleView& view = h.build();
  PostChip* chipA = chipIn(&view, a.id);
  PostChip* chipB = chipIn(&view, b.id);
  ASSERT_TRUE(chipA && chipB);
  EXPECT_EQ(chipA->accessibleName(), QStringLiteral("Draft, 9:00\u202FAM, X: <b>bold</b> & plain"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(chipA)->role(), QAccessible::Button);
  auto* cell = view.monthView()->cell(h.fixture.local(3));
  EXPECT_EQ(cell->accessibleName(), QStringLiteral("Tuesday, Mar 3"));
  EXPECT_EQ(cell->findChild<DayNumber*>()->accessibleName(), QStringLiteral("Today, Mar 3"));
  view.show();
  EXPECT_EQ(testing::unnamedAccessibleItems(view), QStringList());

  chipA->click(Qt::NoModifier);
  EXPECT_EQ(h.model().selectedPostIds(), (std::set<std::string>{a.id}));
  EXPECT_TRUE(h.model().showInspector());
  chipB->click(Qt::ControlModifier);
  EXPECT_EQ(h.model().selectedPostIds(), (std::set<std::string>{a.id, b.id}));
  chipA->click(Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(h.model().selectedPostIds(), (std::set<std::string>{b.id}));
  chipB->click(Qt::ShiftModifier);
  EXPECT_EQ(h.model().selectedPostIds(), (std::set<std::string>{b.id}));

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

TEST(PostListWidget, SelectionFollowsTheModelAndDoubleClickEditsOnlyEditablePosts) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  const auto draft = shellPost({x}, PostStatus::draft, h.fixture.local(5, 9));
  auto published = shellPost({x}, PostStatus::published, h.fixture.local(1, 9));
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
  EXPECT_EQ(list->menuIds(1), (std::vector<std::string>{draft.id, untimed.id}));
  EXPECT_EQ(list->menuIds(0), (std::vector<std::string>{published.id}));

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
  ASSERT_EQ(h.opened.size(), 1u);
  EXPECT_EQ(h.opened[0], QUrl(QStringLiteral("https://x.com/maker/status/1")));
}

}  // namespace
}  // namespace larkwell
