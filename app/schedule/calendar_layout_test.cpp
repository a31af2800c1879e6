// The schedule's calendar rules with Sunday- and Monday-first calendars in
// New York, around the start of daylight saving time on 8 March 2026.

#include "app/schedule/calendar_layout.h"

#include <gtest/gtest.h>

#include "app/schedule/schedule_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;
using testing::kMondayFirst;
using testing::kSundayFirst;
using testing::post;
using testing::ScheduleFixture;

QString day(const ScheduleFixture& f, Timestamp t) {
  return f.calendar().format(t, u"EEEMMMd jmm");
}

TEST(ScheduleTitle, WeeksBeginOnTheCalendarsFirstWeekday) {
  struct Case {
    int firstWeekday;
    CalendarMode mode;
    QString title;
  };
  const Case cases[] = {
      {kSundayFirst, CalendarMode::week, QStringLiteral("Mar 1 \u2013 Mar 7")},
      {kMondayFirst, CalendarMode::week, QStringLiteral("Mar 2 \u2013 Mar 8")},
      {kSundayFirst, CalendarMode::day, QStringLiteral("Wednesday, March 4")},
      {kMondayFirst, CalendarMode::month, QStringLiteral("March 2026")},
      {kSundayFirst, CalendarMode::list, QStringLiteral("March 2026")},
  };
  for (const Case& c : cases) {
    ScheduleFixture f(c.firstWeekday);
    EXPECT_EQ(scheduleTitle(f.calendar(), c.mode, f.local(4, 15, 5)), c.title)
        << "first weekday " << c.firstWeekday;
  }
}

TEST(ScheduleWeekDays, SevenMidnightsAcrossTheClockChange) {
  ScheduleFixture f(kMondayFirst);
  const auto days = weekDays(f.calendar(), f.local(8, 1, 30));
  ASSERT_EQ(days.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(days[size_t(i)], f.local(2 + i)) << i;
  // Sunday the 8th has 23 hours: the week still ends on its midnight.
  EXPECT_EQ(f.local(9) - days[6], 23h);
}

TEST(ScheduleSubtitle, CountsTimedPostsOnCalendarsAndAllInTheList) {
  ScheduleFixture f;
  const std::vector<Post> drafts = {post("a", PostStatus::draft, f.local(4, 9)),
                                    post("b", PostStatus::draft), post("c", PostStatus::draft)};
  const auto drafted = SidebarItem::schedule(PostFilter::draft);
  EXPECT_EQ(scheduleSubtitle(drafted, CalendarMode::month, drafts), QStringLiteral("Drafts · 1"));
  EXPECT_EQ(scheduleSubtitle(drafted, CalendarMode::list, drafts), QStringLiteral("Drafts · 3"));
  const auto all = SidebarItem::schedule(PostFilter::all);
  EXPECT_EQ(scheduleSubtitle(all, CalendarMode::week, std::vector<Post>{drafts[0]}),
            QStringLiteral("1 post"));
  EXPECT_EQ(scheduleSubtitle(SidebarItem::research(ResearchSection::hooks), CalendarMode::day, {}),
            QStringLiteral("0 posts"));
}

TEST(MonthGrid, SixWeeksFromTheFirstWeekdayOnOrBeforeThe1st) {
  struct Case {
    int firstWeekday;
    int anchorMonth;
    int firstMonth, firstDay;
    QString headerStart;
  };
  const Case cases[] = {
      // March 2026 begins on a Sunday.
      {kSundayFirst, 3, 3, 1, QStringLiteral("Sun")},
      {kMondayFirst, 3, 2, 23, QStringLiteral("Mon")},
      // April 2026 begins on a Wednesday.
      {kSundayFirst, 4, 3, 29, QStringLiteral("Sun")},
  };
  for (const Case& c : cases) {
    ScheduleFixture f(c.firstWeekday);
    const auto grid = monthGrid(f.calendar(), f.local(15, 12, 0, 0, c.anchorMonth));
    ASSERT_EQ(grid.size(), 42u);
    EXPECT_EQ(grid.front(), f.local(c.firstDay, 0, 0, 0, c.firstMonth));
    for (size_t i = 1; i < grid.size(); ++i) {
      // Consecutive midnights, 23 to 25 hours apart.
      EXPECT_EQ(f.calendar().startOfDay(grid[i]), grid[i]);
      EXPECT_GE(grid[i] - grid[i - 1], 23h);
      EXPECT_LE(grid[i] - grid[i - 1], 25h);
    }
    const QStringList header = weekdayHeader(f.calendar());
    ASSERT_EQ(header.size(), 7);
    EXPECT_EQ(header.front(), c.headerStart);
  }
}

TEST(PostsByDay, TimedPostsUnderTheirDayInTimeOrder) {
  ScheduleFixture f;
  const std::vector<Post> posts = {post("late", PostStatus::draft, f.local(4, 18)),
                                   post("none", PostStatus::draft),
                                   post("early", PostStatus::draft, f.local(4, 8)),
                                   post("twin", PostStatus::draft, f.local(4, 18)),
                                   post("sunday", PostStatus::draft, f.local(8, 23, 59))};
  const DayMap map = postsByDay(f.calendar(), posts);
  ASSERT_EQ(map.size(), 2u);
  std::vector<std::string> ids;
  for (const auto& p : map.at(f.local(4))) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"early", "late", "twin"}));
  EXPECT_EQ(map.at(f.local(8)).front().id, "sunday");
}

TEST(MonthDrop, EachPostToTheDayAtItsOwnTime) {
  ScheduleFixture f;
  const std::map<std::string, Post> posts = {
      {"mon", post("mon", PostStatus::scheduled, f.local(2, 14, 30))},
      {"untimed", post("untimed", PostStatus::draft)},
      {"seconds", post("seconds", PostStatus::draft, f.local(2, 14, 37, 20))},
      {"night", post("night", PostStatus::draft, f.local(7, 2, 30))},
  };
  const PostLookup lookup = [&](const std::string& id) -> std::optional<Post> {
    const auto found = posts.find(id);
    return found == posts.end() ? std::nullopt : std::optional<Post>(found->second);
  };
  struct Case {
    const char* id;
    Timestamp day;
    std::optional<Timestamp> to;  // none: no call
  };
  const Case cases[] = {
      {"mon", f.local(5), f.local(5, 14, 30)},
      {"untimed", f.local(5), f.local(5, 9)},
      {"mon", f.local(2), std::nullopt},  // its own day and time
      {"seconds", f.local(3), f.local(3, 14, 37)},
      // 02:30 does not exist on the 8th: the next valid time.
      {"night", f.local(8), f.local(8, 3)},
      {"gone", f.local(5), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto moves = dayMoves(f.calendar(), lookup, {c.id}, c.day);
    if (!c.to) {
      EXPECT_TRUE(moves.empty()) << c.id;
    } else {
      ASSERT_EQ(moves.size(), 1u) << c.id;
      EXPECT_EQ(moves[0], (PostMove{c.id, *c.to}))
          << c.id << " to " << day(f, moves[0].to).toStdString();
    }
  }
  EXPECT_TRUE(isBeforeToday(f.calendar(), f.local(4, 0, 5), f.local(3)));
  EXPECT_FALSE(isBeforeToday(f.calendar(), f.local(4, 23, 59), f.local(4)));
}

TEST(Timeline, PositionToQuarterHour) {
  ScheduleFixture f;
  struct Case {
    double y;
    int hour, minute;
  };
  const Case cases[] = {{0, 0, 0},      {6.5, 0, 15}, {442, 8, 30},
                        {1247, 23, 45}, {-30, 0, 0},  {5000, 23, 45}};
  for (const Case& c : cases) {
    EXPECT_EQ(Timeline::time(f.local(4), c.y), f.local(4, c.hour, c.minute)) << c.y;
  }
  // Elapsed time from midnight: on the 8th the 08:00 row holds 09:00.
  EXPECT_EQ(Timeline::time(f.local(8), 8 * 52), f.local(8, 9));
}

TEST(Timeline, ClustersShareTheColumnsWidth) {
  ScheduleFixture f;
  struct Slot {
    std::string id;
    double x, width;
  };
  struct Case {
    std::vector<std::pair<int, int>> times;  // hour, minute
    std::vector<Slot> slots;
  };
  const Case cases[] = {
      {{{9, 0}, {9, 20}, {9, 44}}, {{"0", 0, 100}, {"1", 100, 100}, {"2", 200, 100}}},
      {{{9, 0}, {9, 45}}, {{"0", 0, 300}, {"1", 0, 300}}},
      {{{9, 0}, {9, 30}, {10, 0}}, {{"0", 0, 150}, {"1", 150, 150}, {"2", 0, 300}}},
      // The same minute: side by side in the order given.
      {{{10, 0}, {10, 0}}, {{"0", 0, 150}, {"1", 150, 150}}},
  };
  for (const Case& c : cases) {
    std::vector<Post> posts;
    for (const auto& [h, m] : c.times)
      posts.push_back(post(std::to_string(posts.size()), PostStatus::draft, f.local(4, h, m)));
    const auto slots =
        Timeline::layout(f.calendar(), std::vector<PostSummary>(posts.begin(), posts.end()), 300);
    ASSERT_EQ(slots.size(), c.slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(slots[i].post.id, c.slots[i].id);
      EXPECT_DOUBLE_EQ(slots[i].x, c.slots[i].x) << i;
      EXPECT_DOUBLE_EQ(slots[i].width, c.slots[i].width) << i;
    }
  }
  const auto slots =
      Timeline::layout(f.calendar(), {post("p", PostStatus::draft, f.local(4, 14, 30, 45))}, 100);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_DOUBLE_EQ(slots[0].y, 754);
}

TEST(Timeline, HourLabels) {
  ScheduleFixture f;
  EXPECT_EQ(Timeline::hourLabel(f.calendar(), 0, f.local(4, 15)), QString());
  EXPECT_EQ(Timeline::hourLabel(f.calendar(), 9, f.local(4, 15)), QStringLiteral("9\u202FAM"));
  EXPECT_EQ(Timeline::hourLabel(f.calendar(), 13, f.local(4, 15)), QStringLiteral("1\u202FPM"));
}

}  // namespace
}  // namespace larkwell
