// The schedule shows a change of a few posts by redrawing what shows them:
// after each change of a table (posts joining, leaving, moving, changing
// state or text, inside and outside what shows; the user's own moves before
// the store has them; filters changing), the view that followed the changes
// shows exactly what a view built afresh shows, and a change outside what
// shows rebuilds nothing.

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <set>

#include "app/schedule/calendar_timeline.h"
#include "app/schedule/month_view.h"
#include "app/schedule/post_list_view.h"
#include "app/schedule/schedule_test_support.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

using testing::ScheduleHarness;
using testing::shellAccount;
using testing::shellPost;

// What a schedule view shows, in values.
struct Shown {
  QString title;
  QString subtitle;
  QString content;
  bool overlay = false;
  // Month: each day with its posts' chips and how many posts it holds.
  struct Day {
    Timestamp day;
    std::vector<PostSummary> chips;
    int posts = 0;
    bool operator==(const Day&) const = default;
  };
  std::vector<Day> days;
  // List: the rows in the model's order, and the ids in the table's order.
  std::vector<PostRow> rows;
  std::vector<std::string> tableOrder;
  std::set<std::string> selectedRows;
  // Week: each column's chips.
  std::vector<std::vector<PostSummary>> columns;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  out << s.title.toStdString() << " / " << s.subtitle.toStdString() << " / "
      << s.content.toStdString() << (s.overlay ? " +overlay" : "") << "\n";
  for (const auto& d : s.days) {
    if (d.posts == 0) continue;
    out << "  " << formatTimestamp(d.day) << " (" << d.posts << "):";
    for (const auto& p : d.chips) out << " " << p.id;
    out << "\n";
  }
  for (const auto& id : s.tableOrder) out << "  row " << id << "\n";
  for (const auto& c : s.columns) {
    out << "  column:";
    for (const auto& p : c) out << " " << p.id;
    out << "\n";
  }
  return out;
}

Shown shown(ScheduleView& view) {
  Shown s;
  s.title = view.title();
  s.subtitle = view.subtitle();
  s.content = view.content() ? view.content()->objectName() : QString();
  s.overlay = view.overlay() != nullptr;
  if (view.content() == view.monthView()) {
    for (MonthDayCell* cell : view.monthView()->cells()) {
      Shown::Day day{cell->day(), {}, cell->postCount()};
      for (PostChip* chip : cell->chips()) day.chips.push_back(chip->post());
      s.days.push_back(std::move(day));
    }
  } else if (view.content() == view.listView()) {
    PostListView* list = view.listView();
    for (int r = 0; r < list->rows()->rowCount(); ++r) {
      s.rows.push_back(list->rows()->row(r));
      s.tableOrder.push_back(list->idAt(r));
    }
    for (const auto& index : list->table()->selectionModel()->selectedRows())
      s.selectedRows.insert(list->idAt(index.row()));
  } else if (view.content() == view.timeline()) {
    for (TimelineDayColumn* column : view.timeline()->columns()) {
      std::vector<PostSummary> chips;
      for (PostChip* chip : column->chips()) chips.push_back(chip->post());
      s.columns.push_back(std::move(chips));
    }
  }
  return s;
}

// A library around March 2026 (the month shown: 1 March to 11 April), and
// the changes made to it in turn.
class ScheduleChanges {
 public:
  ScheduleChanges() {
    x = shellAccount(Network::x, "maker");
    // Four posts on the 10th, two at the same time: a full day cell.
    a = shellPost({x}, PostStatus::draft, at(10, 9), "A draft");
    b = shellPost({x}, PostStatus::scheduled, at(10, 9), "B scheduled");
    c = shellPost({x}, PostStatus::needsApproval, at(12, 14), "C asks");
    d = shellPost({x}, PostStatus::scheduled, at(10, 11), "D scheduled");
    e = shellPost({x}, PostStatus::scheduled, at(10, 12), "E scheduled");
    outside = shellPost({x}, PostStatus::scheduled, at(20, 10, 5), "F in May");
    untimed = shellPost({x}, PostStatus::draft, std::nullopt, "G untimed");
    failed = shellPost({x}, PostStatus::failed, at(20, 8), "H failed");
    h.shell.store({a, b, c, d, e, outside, untimed, failed}, {x});
    h.model().setAnchorDate(h.fixture.local(4, 12));
  }

  // Saves the posts and lets the model read what changed, as the core's
  // change event makes it do.
  void save(const std::vector<Post>& posts) {
    h.model().runtime()->database().write([&](WriteTx& tx) {
      for (const Post& p : posts) Docs::save(tx, p);
    });
    reload(posts);
  }
  void remove(const Post& p) {
    h.model().runtime()->database().write([&](WriteTx& tx) { Docs::remove<Post>(tx, p.id); });
    reload({p});
  }
  void reload(const std::vector<Post>& posts) {
    std::vector<std::string> ids;
    for (const Post& p : posts) ids.push_back(p.id);
    h.model().reloadPosts(ids);
  }
  Timestamp at(int day, int hour, int month = 3) const {
    return h.fixture.local(day, hour, 0, 0, month);
  }

  ScheduleHarness h;
  Account x;
  Post a, b, c, d, e, outside, untimed, failed;
  Post added;
};

struct Change {
  const char* name;
  // Whether the change touches the month shown (the days a view rebuilds).
  bool insideMonth;
  std::function<void(ScheduleChanges&)> make;
};

const std::vector<Change>& changes() {
  static const std::vector<Change> table = {
      {"a post joins inside the month", true,
       [](ScheduleChanges& s) {
         s.added = shellPost({s.x}, PostStatus::scheduled, s.at(10, 8), "Early");
         s.save({s.added});
       }},
      {"a post joins outside the month", false,
       [](ScheduleChanges& s) {
         s.save({shellPost({s.x}, PostStatus::scheduled, s.at(1, 9, 6), "June")});
       }},
      {"an untimed draft joins", false,
       [](ScheduleChanges& s) { s.save({shellPost({s.x}, PostStatus::draft, std::nullopt)}); }},
      {"a post's text changes inside", true,
       [](ScheduleChanges& s) {
         s.c.text = "C asks, edited";
         s.save({s.c});
       }},
      {"a post moves within the month", true,
       [](ScheduleChanges& s) {
         s.c.scheduledAt = s.at(15, 10);
         s.save({s.c});
       }},
      {"a post moves out of the month", true,
       [](ScheduleChanges& s) {
         s.d.scheduledAt = s.at(2, 10, 5);
         s.save({s.d});
       }},
      {"a post moves into the month", true,
       [](ScheduleChanges& s) {
         s.outside.scheduledAt = s.at(11, 10);
         s.save({s.outside});
       }},
      {"a post moves outside the month", false,
       [](ScheduleChanges& s) {
         s.d.scheduledAt = s.at(3, 10, 5);
         s.save({s.d});
       }},
      {"a draft comes to need approval", true,
       [](ScheduleChanges& s) {
         s.a.status = PostStatus::needsApproval;
         s.save({s.a});
       }},
      {"a post fails", true,
       [](ScheduleChanges& s) {
         s.b.status = PostStatus::failed;
         s.save({s.b});
       }},
      {"the user moves a post, before the store has it", true,
       [](ScheduleChanges& s) {
         s.h.model().reschedule(s.e.id, s.at(16, 12));
         s.e.scheduledAt = s.at(16, 12);
       }},
      {"the move is stored", true,
       [](ScheduleChanges& s) {
         ASSERT_TRUE(s.h.runUntil([&] { return s.h.model().pendingIds().empty(); }));
       }},
      {"two posts change at once", true,
       [](ScheduleChanges& s) {
         s.a.text = "A again";
         s.failed.scheduledAt = s.at(10, 8);
         s.save({s.a, s.failed});
       }},
      {"a post inside is deleted", true, [](ScheduleChanges& s) { s.remove(s.b); }},
      {"a post outside is deleted", false, [](ScheduleChanges& s) { s.remove(s.d); }},
      {"the post that joined first is deleted", true,
       [](ScheduleChanges& s) { s.remove(s.added); }},
  };
  return table;
}

struct Case {
  CalendarMode mode;
  PostFilter filter;
  // The list sorted by this column (and order) before the changes.
  std::optional<std::pair<PostColumn, Qt::SortOrder>> sort = std::nullopt;
};

TEST(ScheduleChangesInPlace, EachChangeShowsWhatAViewBuiltAfreshShows) {
  const Case cases[] = {
      {CalendarMode::month, PostFilter::all},
      {CalendarMode::month, PostFilter::needsApproval},
      {CalendarMode::month, PostFilter::failed},
      {CalendarMode::month, PostFilter::scheduled},
      {CalendarMode::list, PostFilter::all},
      {CalendarMode::list, PostFilter::draft},
      {CalendarMode::list, PostFilter::failed},
      {CalendarMode::week, PostFilter::all},
      // A row that joins or changes goes where a sort of every row puts it.
      {CalendarMode::list, PostFilter::all, std::pair{PostColumn::content, Qt::DescendingOrder}},
      {CalendarMode::list, PostFilter::all, std::pair{PostColumn::content, Qt::AscendingOrder}},
      {CalendarMode::list, PostFilter::all, std::pair{PostColumn::status, Qt::DescendingOrder}},
      {CalendarMode::list, PostFilter::all, std::pair{PostColumn::network, Qt::AscendingOrder}},
      {CalendarMode::list, PostFilter::draft, std::pair{PostColumn::method, Qt::DescendingOrder}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(wireString(k.mode)) + " under " + std::string(wireString(k.filter)) +
                 (k.sort ? " sorted by column " + std::to_string(int(k.sort->first)) : ""));
    // Sorted as the case says, as a click on the column's header sorts it.
    const auto sorted = [&k](ScheduleView& v) -> ScheduleView& {
      if (k.sort && v.listView())
        v.listView()->table()->sortByColumn(int(k.sort->first), k.sort->second);
      return v;
    };
    ScheduleChanges s;
    s.h.model().setCalendarMode(k.mode);
    s.h.model().setSidebarSelection(SidebarItem::schedule(k.filter));
    if (k.mode == CalendarMode::week) s.h.model().setAnchorDate(s.at(10, 12));
    // A selected post keeps its selected row through the changes.
    s.h.model().setSelectedPostIds({s.c.id, s.failed.id});
    ScheduleView& view = sorted(s.h.build());
    int resets = 0;
    if (PostListView* list = view.listView())
      QObject::connect(list->rows(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    for (const Change& change : changes()) {
      SCOPED_TRACE(change.name);
      std::vector<QPointer<MonthDayCell>> cells;
      if (view.monthView())
        for (MonthDayCell* cell : view.monthView()->cells()) cells.emplace_back(cell);
      change.make(s);
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
      const auto fresh = s.h.buildAnother();
      EXPECT_EQ(shown(view), shown(sorted(*fresh)));
      if (view.monthView() && view.content() == view.monthView()) {
        // Only the days the change touches are built again.
        const auto& now = view.monthView()->cells();
        ASSERT_EQ(now.size(), cells.size());
        size_t rebuilt = 0;
        for (size_t i = 0; i < now.size(); ++i) rebuilt += now[i] == cells[i].data() ? 0 : 1;
        if (!change.insideMonth) {
          EXPECT_EQ(rebuilt, 0u);
        }
        EXPECT_LE(rebuilt, 2u);
      }
    }
    // The list was never set anew for a change of a few posts.
    EXPECT_EQ(resets, 0);

    // Another filter, and back: the same again.
    s.h.model().setSidebarSelection(SidebarItem::schedule(PostFilter::scheduled));
    EXPECT_EQ(shown(view), shown(sorted(*s.h.buildAnother())));
    s.h.model().setSidebarSelection(SidebarItem::schedule(k.filter));
    EXPECT_EQ(shown(view), shown(sorted(*s.h.buildAnother())));
  }
}

TEST(ScheduleChangesInPlace, TheCountShowsOnceTheLibraryIsRead) {
  ScheduleHarness h;  // the calendar, clock and services; its own model is not made
  testing::ModelHarness harness;
  const auto x = shellAccount(Network::x, "maker");
  {
    AppModel seed(harness.setup());
    seed.runtime()->database().write([&](WriteTx& tx) {
      Docs::save(tx, x);
      Docs::save(tx, shellPost({x}, PostStatus::scheduled, h.fixture.local(10, 9)));
      Docs::save(tx, shellPost({x}, PostStatus::draft, std::nullopt));
    });
  }
  // A model that reads its posts in the background, as the application's does.
  AppModel::Setup setup = harness.setup();
  setup.postsInBackground = true;
  AppModel model(std::move(setup));
  model.setAnchorDate(h.fixture.local(4, 12));
  AppModelSignals signals(model);
  ShellContext context{model, signals, h.clock, {}, {}};
  ScheduleView::Services services;
  services.opener = &h.opener;
  services.clipboard = &h.clipboard;
  services.calendar = h.fixture.shared();
  ScheduleView view(context, services);
  ASSERT_TRUE(model.postsLoading());
  EXPECT_EQ(view.content()->objectName(), QStringLiteral("schedule.loading"));
  // Not "0 posts" above "Loading posts…": no count until it is known.
  EXPECT_EQ(view.subtitle(), QString());
  ASSERT_TRUE(harness.main->runUntil([&] { return !model.postsLoading(); }));
  EXPECT_EQ(view.subtitle(), QStringLiteral("1 post"));
  EXPECT_EQ(view.content(), view.monthView());
}

// Rows that change in one change, under each column's sort in either
// direction: the list holds the order a sort of every row gives, whether the
// change comes from the store or is the user's own before the store has it
// (several waiting posts approved at once, announced in the order of their
// ids).
class RowsChangedTogether {
 public:
  explicit RowsChangedTogether(int count = 14) {
    const Account both[] = {x, threads};
    const char* texts[] = {"Launch day", "apple pie", "Zebra notes", "\u00e9t\u00e9 sale",
                           "3 tips",     "10 tips",   "Beta",        "launch day"};
    const PostStatus statuses[] = {PostStatus::draft, PostStatus::needsApproval,
                                   PostStatus::scheduled, PostStatus::failed};
    std::vector<Post> posts;
    for (int i = 0; i < count; ++i) {
      const std::vector<Account> on = i % 3 == 0   ? std::vector<Account>(both, both + 2)
                                      : i % 3 == 1 ? std::vector<Account>{x}
                                                   : std::vector<Account>{threads};
      const std::optional<Timestamp> at =
          i % 5 == 4 ? std::nullopt : std::optional(h.fixture.local(10 + i % 4, 9 + i % 3));
      // Six waiting posts for the approvals.
      const PostStatus status = i < 6 ? PostStatus::needsApproval : statuses[i % 4];
      Post p = shellPost(on, status, at, texts[i % 8] + std::string(i % 3 == 0 ? "" : " again"));
      if (i % 4 == 1) p.targets[0].plannedMethod = ConnectionMethod::webUi;
      posts.push_back(std::move(p));
    }
    h.shell.store(posts, {x, threads});
    h.model().setAnchorDate(h.fixture.local(4, 12));
    h.model().setCalendarMode(CalendarMode::list);
    list = h.build().listView();
  }

  std::vector<std::string> shown() const {
    std::vector<std::string> ids;
    for (int r = 0; r < list->table()->model()->rowCount(); ++r) ids.push_back(list->idAt(r));
    return ids;
  }
  // The list's rows sorted whole, ties in the list's own order.
  std::vector<std::string> sortedWhole(PostColumn column, Qt::SortOrder order) const {
    std::vector<PostRow> rows;
    for (int r = 0; r < list->rows()->rowCount(); ++r) rows.push_back(list->rows()->row(r));
    std::vector<size_t> at(rows.size());
    std::iota(at.begin(), at.end(), size_t(0));
    std::stable_sort(at.begin(), at.end(), [&](size_t a, size_t b) {
      return order == Qt::AscendingOrder ? rowLess(rows[a], rows[b], column)
                                         : rowLess(rows[b], rows[a], column);
    });
    std::vector<std::string> ids;
    for (const size_t i : at) ids.push_back(rows[i].post.id.str());
    return ids;
  }
  // Changes the key of `column` of `count` posts picked at random, in one
  // write the model reads as one change.
  void change(PostColumn column, int count) {
    std::vector<Post> all = h.model().runtime()->database().read(
        [](const ReadTx& tx) { return Docs::fetchAll<Post>(tx); });
    std::shuffle(all.begin(), all.end(), random);
    all.resize(size_t(count));
    const char* words[] = {"Zulu", "alpha", "Mike", "\u00c9cho", "2 ways", "bravo", "Launch"};
    const PostStatus statuses[] = {PostStatus::draft, PostStatus::needsApproval,
                                   PostStatus::scheduled, PostStatus::failed, PostStatus::rejected};
    const std::optional<ConnectionMethod> methods[] = {std::nullopt, ConnectionMethod::webUi,
                                                       ConnectionMethod::officialApi,
                                                       ConnectionMethod::inPage};
    for (Post& p : all) {
      switch (column) {
        case PostColumn::content:
          p.text = std::string(words[random() % 7]) + " " + words[random() % 7];
          break;
        case PostColumn::network:
        case PostColumn::account: {
          const std::vector<Account> on[] = {{x}, {threads}, {x, threads}, {threads, x}};
          p.targets = shellPost(on[random() % 4], p.status).targets;
          break;
        }
        case PostColumn::time:
          p.scheduledAt =
              random() % 4 == 0
                  ? std::nullopt
                  : std::optional(h.fixture.local(10 + int(random() % 4), 9 + int(random() % 3)));
          break;
        case PostColumn::status:
          p.status = statuses[random() % 5];
          break;
        case PostColumn::method:
          for (PostTarget& t : p.targets) t.plannedMethod = methods[random() % 4];
          break;
      }
    }
    h.model().runtime()->database().write([&](WriteTx& tx) {
      for (const Post& p : all) Docs::save(tx, p);
    });
    std::vector<std::string> ids;
    for (const Post& p : all) ids.push_back(p.id);
    h.model().reloadPosts(ids);
  }

  // `saved` stored and the posts `removed` gone, in one write the model reads
  // as one change.
  void replace(const std::vector<Post>& saved, const std::vector<std::string>& removed) {
    h.model().runtime()->database().write([&](WriteTx& tx) {
      for (const Post& p : saved) Docs::save(tx, p);
      for (const std::string& id : removed) Docs::remove<Post>(tx, id);
    });
    std::vector<std::string> ids = removed;
    for (const Post& p : saved) ids.push_back(p.id);
    h.model().reloadPosts(ids);
  }

  // `count` posts picked at random come to wait for approval (in the store),
  // then are approved at once, moved to `moveTo` first when given: the
  // model's quick local change of all of them, announced as one.
  std::vector<std::string> waitThenApprove(int count, std::optional<Timestamp> moveTo) {
    std::vector<Post> all = h.model().runtime()->database().read(
        [](const ReadTx& tx) { return Docs::fetchAll<Post>(tx); });
    std::shuffle(all.begin(), all.end(), random);
    all.resize(size_t(count));
    std::vector<std::string> ids;
    h.model().runtime()->database().write([&](WriteTx& tx) {
      for (Post& p : all) {
        p.status = PostStatus::needsApproval;
        Docs::save(tx, p);
        ids.push_back(p.id);
      }
    });
    h.model().reloadPosts(ids);
    h.model().approve(ids, false, true, moveTo);
    return ids;
  }

  ScheduleHarness h;
  Account x = shellAccount(Network::x, "maker");
  Account threads = shellAccount(Network::threads, "studio");
  PostListView* list = nullptr;
  std::mt19937 random{7};
};

TEST(ScheduleChangesInPlace, RowsChangedTogetherTakeTheOrderOfAWholeSort) {
  for (int c = 0; c < 6; ++c) {
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      const auto column = static_cast<PostColumn>(c);
      SCOPED_TRACE(::testing::Message() << "column " << c << (order ? " down" : " up"));
      RowsChangedTogether s;
      s.list->table()->sortByColumn(c, order);
      int resets = 0;
      QObject::connect(s.list->rows(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
      for (int count = 2; count <= 5; ++count) {
        for (int round = 0; round < 6; ++round) {
          SCOPED_TRACE(::testing::Message() << count << " rows, round " << round);
          s.change(column, count);
          ASSERT_EQ(s.shown(), s.sortedWhole(column, order));
          if (column != PostColumn::status && column != PostColumn::time) continue;
          // The rows change in place, each keeping its place in the model's
          // list: the status, and the time when a move comes with it.
          const std::optional<Timestamp> moveTo =
              round % 2 == 0 ? std::nullopt : std::optional(s.h.fixture.local(10 + round % 4, 10));
          const auto approved = s.waitThenApprove(count, moveTo);
          for (const std::string& id : approved)
            ASSERT_EQ(s.h.model().summary(id)->status, PostStatus::scheduled);
          ASSERT_EQ(s.shown(), s.sortedWhole(column, order));
          ASSERT_TRUE(s.h.runUntil([&] { return s.h.model().pendingIds().empty(); }));
          ASSERT_EQ(s.shown(), s.sortedWhole(column, order));
        }
      }
      EXPECT_EQ(resets, 0);
    }
  }
}

TEST(ScheduleChangesInPlace, WaitingPostsApprovedAtOnceTakeTheirPlacesAtOnce) {
  struct Case {
    PostColumn column;
    Qt::SortOrder order;
    // The approval moves the posts to this day first (at 10:00).
    std::optional<int> moveTo;
  };
  const Case cases[] = {
      {PostColumn::status, Qt::AscendingOrder, std::nullopt},
      {PostColumn::status, Qt::DescendingOrder, std::nullopt},
      {PostColumn::time, Qt::AscendingOrder, 11},
      {PostColumn::time, Qt::DescendingOrder, 12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << int(k.column) << (k.order ? " down" : " up"));
    RowsChangedTogether s;
    s.list->table()->sortByColumn(int(k.column), k.order);
    // Five of the six waiting posts, chosen in the list's order.
    std::vector<std::string> waiting;
    for (const PostSummary& p : s.h.model().posts()) {
      if (p.status == PostStatus::needsApproval && waiting.size() < 5) waiting.push_back(p.id);
    }
    ASSERT_EQ(waiting.size(), 5u);
    const std::optional<Timestamp> moveTo =
        k.moveTo ? std::optional(s.h.fixture.local(*k.moveTo, 10)) : std::nullopt;
    s.h.model().approve(waiting, false, true, moveTo);
    // The quick local change, before the core answers.
    for (const std::string& id : waiting)
      ASSERT_EQ(s.h.model().summary(id)->status, PostStatus::scheduled);
    EXPECT_EQ(s.shown(), s.sortedWhole(k.column, k.order));
    // And once it has.
    ASSERT_TRUE(s.h.runUntil([&] { return s.h.model().pendingIds().empty(); }));
    EXPECT_EQ(s.shown(), s.sortedWhole(k.column, k.order));
  }
}

TEST(ScheduleChangesInPlace, ASortByContentAfterChangesMatchesAWholeSort) {
  // Enough rows that a sort by the content places the few that joined or
  // changed since the last one among the rows it ranked then.
  RowsChangedTogether s(700);
  QTableView* table = s.list->table();
  const auto content = PostColumn::content;
  table->sortByColumn(int(content), Qt::AscendingOrder);
  ASSERT_EQ(s.shown(), s.sortedWhole(content, Qt::AscendingOrder));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // Texts change and posts join while the list shows another order, and
    // while it shows the texts' own.
    table->sortByColumn(int(round % 2 == 0 ? PostColumn::time : PostColumn::content),
                        Qt::AscendingOrder);
    s.change(content, 5);
    s.h.model().runtime()->database().write([&](WriteTx& tx) {
      Docs::save(tx, shellPost({s.x}, PostStatus::draft, std::nullopt, "apple pie"));
      Docs::save(tx, shellPost({s.threads}, PostStatus::draft, std::nullopt, "Zz last"));
    });
    s.h.model().reloadPosts();
    for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
      table->sortByColumn(int(content), order);
      ASSERT_EQ(s.shown(), s.sortedWhole(content, order));
    }
  }
}

TEST(ScheduleChangesInPlace, UnderTheTimeSortRowsLeavingTheModelsOrderTakeAWholeSortsOrder) {
  // The list first shows the time, the order the model keeps its posts in.
  // The user's own moves (shown before the store has them) and changes of
  // several posts at once take rows out of that order and back, among posts
  // that join and leave; each time the list reads as a sort of every row,
  // and the selected posts stay selected.
  RowsChangedTogether s(40);
  QTableView* table = s.list->table();
  const auto time = PostColumn::time;
  std::vector<std::string> ids;
  for (const PostSummary& p : s.h.model().posts()) ids.push_back(p.id);
  const std::set<std::string> selected = {ids[3], ids[17], ids[30]};
  s.h.model().setSelectedPostIds(selected);
  const auto selectedShown = [&] {
    std::set<std::string> out;
    for (const QModelIndex& i : table->selectionModel()->selectedRows())
      out.insert(s.list->idAt(i.row()));
    return out;
  };
  const auto agrees = [&](Qt::SortOrder order) {
    EXPECT_EQ(s.shown(), s.sortedWhole(time, order));
    EXPECT_EQ(selectedShown(), selected);
  };
  agrees(Qt::AscendingOrder);
  // Row by row, never set anew.
  int resets = 0;
  QObject::connect(s.list->rows(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // Another order and back between rounds, so the list starts each in the
    // model's order.
    if (round % 2 == 1) {
      table->sortByColumn(int(time), Qt::DescendingOrder);
      agrees(Qt::DescendingOrder);
      table->sortByColumn(int(time), Qt::AscendingOrder);
    }
    s.h.model().reschedule(ids[size_t(5 + round)], s.h.fixture.local(14 - round % 4, 8 + round));
    agrees(Qt::AscendingOrder);
    s.change(time, 1 + round % 3);
    agrees(Qt::AscendingOrder);
    const Post timed = shellPost({s.x}, PostStatus::draft, s.h.fixture.local(11, 9 + round), "In");
    const Post untimed = shellPost({s.threads}, PostStatus::draft, std::nullopt, "In untimed");
    s.replace({timed, untimed}, {ids[size_t(20 + round)]});
    agrees(Qt::AscendingOrder);
    ASSERT_TRUE(s.h.runUntil([&] { return s.h.model().pendingIds().empty(); }));
    agrees(Qt::AscendingOrder);
  }
  EXPECT_EQ(resets, 0);
}

// What a view's widget paints, gathered.
class PaintedRegion final : public QObject {
 public:
  explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
  QRegion region;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

// Runs the Qt event loop (layouts, paints) until `done` holds.
bool paintedUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The list of `s` shown, about twenty of its rows showing.
QTableView* showList(RowsChangedTogether& s) {
  ScheduleView& view = s.h.view();
  view.resize(1000, 700);
  view.show();
  return s.list->table();
}

// Runs the loop until everything it has left for `viewport` paints, then the
// pixel asked for last (which `painted` then leaves out).
bool paintsSettle(QWidget* viewport, PaintedRegion& painted) {
  const QRect mark(viewport->width() - 1, viewport->height() - 1, 1, 1);
  viewport->update(mark);
  if (!paintedUntil([&] { return painted.region.contains(mark); })) return false;
  painted.region -= mark;
  return true;
}

TEST(ScheduleChangesInPlace, APostThatJoinsRepaintsOnlyTheRowsItMoves) {
  RowsChangedTogether s(60);
  QTableView* table = showList(s);
  QWidget* viewport = table->viewport();
  PaintedRegion painted(viewport);
  ASSERT_TRUE(paintedUntil([&] { return !painted.region.isEmpty(); }));
  // The rows that show, by the time (the first four at 9:00 on the 10th).
  const auto rowArea = [&](int row) {
    return QRect(0, table->rowViewportPosition(row), viewport->width(), table->rowHeight(row));
  };
  const int shown = table->rowAt(viewport->height() - 1);
  ASSERT_GT(shown, 8);
  const auto join = [&](Timestamp at, const char* text) {
    s.h.model().runtime()->database().write(
        [&](WriteTx& tx) { Docs::save(tx, shellPost({s.x}, PostStatus::scheduled, at, text)); });
    const int rows = table->model()->rowCount();
    const int range = table->verticalScrollBar()->maximum();
    s.h.model().reloadPosts();
    ASSERT_EQ(table->model()->rowCount(), rows + 1);
    // The table has laid its rows out again once its scroll range grew;
    // whatever that drew comes in the paint that also draws a pixel asked
    // for afterwards.
    ASSERT_TRUE(paintedUntil([&] { return table->verticalScrollBar()->maximum() > range; }));
    ASSERT_TRUE(paintsSettle(viewport, painted));
  };

  // Below the rows that show: nothing they show changes.
  painted.region = {};
  join(s.h.fixture.local(25, 9), "Late");
  for (int row = 0; row <= shown; ++row)
    EXPECT_FALSE(painted.region.intersects(rowArea(row))) << row;

  // Among them, after the first four: the rows below move as they were
  // drawn, and only the row that joined and those above it (whose stripes
  // change colour) paint.
  painted.region = {};
  join(s.h.fixture.local(10, 9, 30), "Among");
  ASSERT_EQ(s.h.model().summary(s.list->idAt(4))->text, "Among");
  for (int row = 0; row <= 4; ++row) EXPECT_TRUE(painted.region.contains(rowArea(row))) << row;
  for (int row = 5; row <= shown; ++row)
    EXPECT_FALSE(painted.region.intersects(rowArea(row))) << row;

  // Near the bottom of what shows: the rows below it paint anew, those above
  // stay as they were drawn.
  painted.region = {};
  const Timestamp low = s.h.model().summary(s.list->idAt(shown - 2))->scheduledAt.value();
  join(low - std::chrono::seconds(1), "Low");
  int late = 0;
  while (late < shown && s.h.model().summary(s.list->idAt(late))->text != "Low") ++late;
  ASSERT_GT(late, shown / 2);
  for (int row = 0; row < late; ++row) EXPECT_FALSE(painted.region.intersects(rowArea(row))) << row;
  for (int row = late; row <= shown; ++row)
    EXPECT_TRUE(painted.region.contains(rowArea(row))) << row;
}

// What the list's viewport shows on screen, once every paint asked for is
// done; with `anew`, after painting all of it afresh.
QImage shownRows(QTableView& table, bool anew) {
  QWidget* viewport = table.viewport();
  if (anew) viewport->repaint();
  PaintedRegion painted(viewport);
  if (!paintsSettle(viewport, painted)) return {};
  QWidget* window = table.window();
  const QPoint at = viewport->mapTo(window, QPoint());
  return window->windowHandle()
      ->screen()
      ->grabWindow(window->winId(), at.x(), at.y(), viewport->width(), viewport->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

TEST(ScheduleChangesInPlace, RowsMovedAsDrawnShowWhatPaintingThemAnewShows) {
  RowsChangedTogether s(60);
  QTableView* table = showList(s);
  ASSERT_FALSE(shownRows(*table, false).isNull());
  const auto agrees = [&](const char* step) {
    const QImage shown = shownRows(*table, false);
    ASSERT_FALSE(shown.isNull()) << step;
    EXPECT_TRUE(shown == shownRows(*table, true)) << step;
  };
  const auto change = [&](const std::vector<Post>& joining, const std::vector<int>& leaving) {
    std::vector<std::string> ids;
    for (const int row : leaving) ids.push_back(s.list->idAt(row));
    s.replace(joining, ids);
  };
  const auto post = [&](Timestamp at, const char* text) {
    return shellPost({s.x}, PostStatus::scheduled, at, text);
  };

  // On the first row, then twice more on the first row: the stripes' phase
  // flips each time.
  for (int i = 0; i < 3; ++i) {
    change({post(s.h.fixture.local(9, 8, 50 - i), "First")}, {});
    agrees("first row");
  }
  // Two together, one on the first row and one among the rows below it.
  change({post(s.h.fixture.local(9, 8), "Top"), post(s.h.fixture.local(10, 9, 30), "Among")}, {});
  agrees("two together");
  // Rows leaving: one near the top, then two at once.
  change({}, {2});
  agrees("one leaving");
  change({}, {0, 5});
  agrees("two leaving");
  // A selected row, then rows joining and leaving above what shows once the
  // list has scrolled down.
  table->selectRow(3);
  agrees("selected");
  table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
  agrees("scrolled");
  change({post(s.h.fixture.local(9, 7), "Above")}, {});
  agrees("joining above what shows");
  change({}, {1});
  agrees("leaving above what shows");
}

TEST(ScheduleChangesInPlace, APostThatJoinsLeavesScrollBarsThatDrawTheSameUnpainted) {
  // Enough rows that the vertical slider is at its shortest and a row more
  // moves none of its pixels; too narrow for the columns, so both bars show.
  RowsChangedTogether s(1000);
  ScheduleView& view = s.h.view();
  view.resize(560, 700);
  view.show();
  QTableView* table = s.list->table();
  QWidget* viewport = table->viewport();
  PaintedRegion rows(viewport);
  ASSERT_TRUE(paintedUntil([&] { return !rows.region.isEmpty(); }));
  QScrollBar* bars[] = {table->verticalScrollBar(), table->horizontalScrollBar()};
  for (QScrollBar* bar : bars) ASSERT_TRUE(bar->isVisible());
  PaintedRegion vertical(bars[0]);
  PaintedRegion horizontal(bars[1]);
  const auto settle = [&] {
    rows.region = {};
    return paintsSettle(viewport, rows);
  };
  ASSERT_TRUE(settle());
  vertical.region = {};
  horizontal.region = {};

  const int range = bars[0]->maximum();
  s.h.model().runtime()->database().write([&](WriteTx& tx) {
    Docs::save(tx, shellPost({s.x}, PostStatus::scheduled, s.h.fixture.local(10, 9, 30), "Among"));
  });
  s.h.model().reloadPosts();
  ASSERT_TRUE(paintedUntil([&] { return bars[0]->maximum() > range; }));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(vertical.region.isEmpty()) << vertical.region.boundingRect().height();
  EXPECT_TRUE(horizontal.region.isEmpty()) << horizontal.region.boundingRect().width();

  // A scroll moves the slider: its bar paints.
  bars[0]->setValue(bars[0]->maximum() / 2);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(vertical.region.isEmpty());
}

}  // namespace
}  // namespace larkwell
