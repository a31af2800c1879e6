// The schedule's calendar rules with Sunday- and Monday-first calendars in
// New York, around the start of daylight saving time on 8 March 2026.

#include "app/schedule/calendar_layout.h"

#include <gtest/gtest.h>
#include <unicode/basictz.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include <sys/stat.h>

#include "core/foundation/system_time_zone.h"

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

// The zones of the system's zone files whose clocks jump across a local
// midnight between `from` and `to`, one name for each file.
std::vector<std::string> zonesJumpingAtMidnight(Timestamp from, Timestamp to) {
  namespace fs = std::filesystem;
  constexpr int64_t kDay = 86'400'000;
  const fs::path root("/usr/share/zoneinfo");
  std::set<std::pair<dev_t, ino_t>> seen;
  std::vector<std::string> out;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = fs::relative(it->path(), root).string();
    if (it->is_directory() && (name == "posix" || name == "right")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || name.find('.') != std::string::npos) continue;
    struct stat file {};
    if (::stat(it->path().c_str(), &file) != 0 || !seen.insert({file.st_dev, file.st_ino}).second)
      continue;
    const auto zone = SystemTimeZone::named(name);
    const auto* rules = dynamic_cast<const icu::BasicTimeZone*>(zone.get());
    if (!rules) continue;
    icu::TimeZoneTransition transition;
    UDate at = UDate(from.ms);
    while (rules->getNextTransition(at, false, transition) && transition.getTime() < UDate(to.ms)) {
      at = transition.getTime();
      const auto offset = [](const icu::TimeZoneRule* rule) {
        return int64_t(rule->getRawOffset()) + rule->getDSTSavings();
      };
      const int64_t before = int64_t(at) + offset(transition.getFrom());
      const int64_t after = int64_t(at) + offset(transition.getTo());
      const auto dayOf = [&](int64_t local) {
        return local >= 0 ? local / kDay : -((-local - 1) / kDay) - 1;
      };
      // A jump that a local midnight falls in, or lands on.
      const bool crosses = dayOf(std::min(before, after)) != dayOf(std::max(before, after) - 1) ||
                           before % kDay == 0 || after % kDay == 0;
      if (crosses) {
        out.push_back(name);
        break;
      }
    }
  }
  return out;
}

// Each day of the grid, the week and the post index is the calendar's own
// start of its date, in zones whose day begins at 01:00 now and then.
TEST(MonthGrid, EveryDayStartsAtItsDatesStartWhereMidnightIsSkipped) {
  using std::chrono::days;
  using std::chrono::sys_days;
  using std::chrono::year_month_day;
  ScheduleFixture locale;
  const Timestamp now =
      Timestamp::fromMillis(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count());
  // A year either side of today.
  const auto year = 366 * std::chrono::hours(24);
  const Timestamp from = now - year;
  const Timestamp to = now + year;
  const auto zones = zonesJumpingAtMidnight(from, to);
  // Santiago's clocks go from 00:00 to 01:00 every September.
  ASSERT_NE(std::find(zones.begin(), zones.end(), "America/Santiago"), zones.end());
  for (const std::string& id : zones) {
    SCOPED_TRACE(id);
    const auto zone = std::make_shared<const CalendarContext>(id, CalendarSystem::gregorian);
    const ScheduleCalendar calendar(zone, kMondayFirst);
    const auto wall = [&](Timestamp t) {
      const auto w = zone->wallClock(t).value();
      return sys_days(year_month_day(std::chrono::year(w.year),
                                     std::chrono::month(unsigned(w.month)),
                                     std::chrono::day(unsigned(w.day))));
    };
    // The calendar's start of a date, by its fields.
    const auto startOf = [&](sys_days date) {
      const year_month_day ymd(date);
      return zone
          ->moment({int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), 0, 0})
          .value();
    };
    const auto mondayOf = [](sys_days date) {
      return date - days(std::chrono::weekday(date).iso_encoding() - 1);
    };
    const sys_days first = wall(from);
    const sys_days last = wall(to);
    // A post at each day's first moment; the days whose first moment is not
    // their midnight.
    std::vector<Post> posts;
    std::set<sys_days> late;
    for (sys_days date = first; date <= last; date += days(1)) {
      const Timestamp start = startOf(date);
      posts.push_back(post(std::to_string(posts.size()), PostStatus::draft, start));
      if (zone->wallClock(start)->hour != 0) late.insert(date);
    }
    // The index points into the summaries: they outlive it.
    const PostRefs refs(posts);
    const DayIndex index = postIndexByDay(calendar, refs);
    ASSERT_EQ(index.size(), posts.size());
    for (const auto& [day, list] : index) {
      ASSERT_EQ(list.size(), 1u) << formatTimestamp(day);
      EXPECT_EQ(*list.front()->scheduledAt, day);
    }
    // Every week of the span from its Monday, and from each day near one that
    // begins late; every month's grid from its 1st and from such a day.
    std::set<sys_days> weekAnchors, gridAnchors;
    for (sys_days date = mondayOf(first); date <= last; date += days(7)) weekAnchors.insert(date);
    for (sys_days date = first; date <= last; date += days(1))
      if (year_month_day(date).day() == std::chrono::day(1)) gridAnchors.insert(date);
    for (const sys_days date : late) {
      gridAnchors.insert(date);
      for (int i = -1; i <= 1; ++i) weekAnchors.insert(date + days(i));
    }
    for (const sys_days date : weekAnchors) {
      const auto week = weekDays(calendar, startOf(date));
      ASSERT_EQ(week.size(), 7u);
      for (int i = 0; i < 7; ++i)
        ASSERT_EQ(week[size_t(i)], startOf(mondayOf(date) + days(i)))
            << "week of day " << date.time_since_epoch().count();
    }
    for (const sys_days date : gridAnchors) {
      const auto grid = monthGrid(calendar, startOf(date));
      ASSERT_EQ(grid.size(), 42u);
      const year_month_day ymd(date);
      const sys_days gridStart = mondayOf(ymd.year() / ymd.month() / 1);
      for (int i = 0; i < 42; ++i) {
        const sys_days day = gridStart + days(i);
        const Timestamp cell = grid[size_t(i)];
        ASSERT_EQ(cell, startOf(day)) << "grid of day " << date.time_since_epoch().count();
        // The cell holds its date's post.
        if (day >= first && day <= last) {
          EXPECT_TRUE(index.count(cell)) << formatTimestamp(cell);
        }
      }
    }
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
    EXPECT_EQ(Timeline::time(f.calendar(), f.local(4), c.y), f.local(4, c.hour, c.minute)) << c.y;
  }
  // On the 8th the clock skips 02:00 to 03:00: each row keeps its own clock
  // time, the skipped ones the first moment after the gap (07:00 UTC).
  const Timestamp utc8 = Timestamp::fromMillis(1772928000000);  // 2026-03-08 00:00 UTC
  EXPECT_EQ(Timeline::time(f.calendar(), f.local(8), 8 * 52), utc8 + 12h);
  EXPECT_EQ(Timeline::time(f.calendar(), f.local(8), 2.5 * 52), utc8 + 7h);
  EXPECT_EQ(Timeline::time(f.calendar(), f.local(8), 1.75 * 52), utc8 + 6h + 45min);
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

TEST(Timeline, EveryPostKeepsASlotInNarrowColumns) {
  ScheduleFixture f;
  struct Case {
    size_t posts;  // a minute apart from 09:00, within one cluster
    double width;
    double slotWidth;
    size_t drawn;  // slots of posts; a last one counts the rest
  };
  const Case cases[] = {
      // A week's column beside the inspector: 2, 4 and 20 posts, every one
      // with a slot of its own.
      {2, 95, 47.5, 2},
      {4, 95, 23.75, 4},
      {20, 95, 4.75, 20},
      {5, 150, 30, 5},
      {23, 95, 95.0 / 23, 23},
      // Fewer than 4 points each: the slots of 4 that leave room for a
      // whole chip (44 points) after them, and that chip counts the rest.
      {24, 95, 4, 12},
      {40, 95, 4, 12},
      {40, 60, 4, 4},
      {40, 40, 4, 0},
  };
  Timeline::Fit fit;
  fit.chipHeight = 38;
  // A count that needs more room than a chip takes it from the slots.
  Timeline::Fit wideCount = fit;
  wideCount.countWidth = [](size_t n) { return n == 40 ? 60.0 : 0.0; };
  {
    std::vector<PostSummary> posts;
    for (int i = 0; i < 40; ++i)
      posts.push_back(post(std::to_string(i), PostStatus::draft, f.local(4, 9, i)));
    const auto slots = Timeline::layout(f.calendar(), posts, 95, wideCount);
    ASSERT_EQ(slots.size(), 9u);
    EXPECT_DOUBLE_EQ(slots.back().x, 32);
    EXPECT_DOUBLE_EQ(slots.back().width, 63);
    EXPECT_EQ(slots.back().more.size(), 32u);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.posts << " posts in " << c.width);
    std::vector<PostSummary> posts;
    for (size_t i = 0; i < c.posts; ++i)
      posts.push_back(post(std::to_string(i), PostStatus::draft, f.local(4, 9, int(i))));
    const auto slots = Timeline::layout(f.calendar(), posts, c.width, fit);
    const bool counts = c.drawn < c.posts;
    ASSERT_EQ(slots.size(), c.drawn + (counts ? 1 : 0));
    for (size_t i = 0; i < c.drawn; ++i) {
      EXPECT_EQ(slots[i].post.id, std::to_string(i));
      EXPECT_DOUBLE_EQ(slots[i].x, double(i) * c.slotWidth) << i;
      EXPECT_DOUBLE_EQ(slots[i].width, c.slotWidth) << i;
      EXPECT_TRUE(slots[i].more.empty()) << i;
    }
    if (!counts) continue;
    const Timeline::Slot& count = slots.back();
    EXPECT_DOUBLE_EQ(count.x, double(c.drawn) * 4);
    EXPECT_DOUBLE_EQ(count.width, c.width - double(c.drawn) * 4);
    EXPECT_GE(count.width, std::min(c.width, Timeline::kMinimumChipWidth + 4));
    ASSERT_EQ(count.more.size(), c.posts - c.drawn);
    for (size_t i = 0; i < count.more.size(); ++i)
      EXPECT_EQ(count.more[i], std::to_string(c.drawn + i));
  }
  // 23:45 and 23:50 end at the day's end, side by side.
  const std::vector<PostSummary> late = {post("a", PostStatus::draft, f.local(4, 23, 45)),
                                         post("b", PostStatus::draft, f.local(4, 23, 50))};
  const auto slots = Timeline::layout(f.calendar(), late, 300, fit);
  ASSERT_EQ(slots.size(), 2u);
  for (const auto& slot : slots) EXPECT_DOUBLE_EQ(slot.y, 24 * Timeline::kHourHeight - 38);
}

// 7 November 2027 in New York shows 01:00 to 02:00 twice: posts at one clock
// time of that hour sit side by side at its row, the earlier moment first,
// and the clusters follow the clock, not the hours elapsed.
TEST(Timeline, TheTwiceShownHourPutsPostsOfOneClockTimeSideBySide) {
  ScheduleFixture f;
  const Timestamp utc = Timestamp::fromMillis(1825545600000);  // 2027-11-07 00:00 UTC
  struct Case {
    std::vector<std::pair<std::string, std::chrono::minutes>> posts;  // after 00:00 UTC
    std::vector<std::pair<std::string, double>> slots;                // id, x in 300
  };
  const Case cases[] = {
      // 01:30 EST (06:30 UTC) given first, 01:30 EDT (05:30 UTC) after it.
      {{{"est", 6h + 30min}, {"edt", 5h + 30min}}, {{"edt", 0}, {"est", 150}}},
      // 01:00 EDT, 01:50 EDT and 01:05 EST: the clock puts 01:05 with 01:00.
      {{{"a", 5h}, {"b", 5h + 50min}, {"c", 6h + 5min}}, {{"a", 0}, {"c", 150}, {"b", 0}}},
  };
  for (const Case& c : cases) {
    std::vector<PostSummary> posts;
    for (const auto& [id, after] : c.posts)
      posts.push_back(post(id, PostStatus::draft, utc + after));
    const auto slots = Timeline::layout(f.calendar(), posts, 300);
    ASSERT_EQ(slots.size(), c.slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
      SCOPED_TRACE(c.slots[i].first);
      EXPECT_EQ(slots[i].post.id, c.slots[i].first);
      EXPECT_DOUBLE_EQ(slots[i].x, c.slots[i].second);
      EXPECT_DOUBLE_EQ(slots[i].y, Timeline::offset(f.calendar(), *slots[i].post.scheduledAt));
    }
  }
  const auto both = Timeline::layout(f.calendar(),
                                     {post("edt", PostStatus::draft, utc + 5h + 30min),
                                      post("est", PostStatus::draft, utc + 6h + 30min)},
                                     300);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_DOUBLE_EQ(both[0].y, 1.5 * 52);
  EXPECT_DOUBLE_EQ(both[1].y, 1.5 * 52);
}

TEST(Timeline, HourLabels) {
  ScheduleFixture f;
  EXPECT_EQ(Timeline::hourLabel(f.calendar(), 0, f.local(4, 15)), QString());
  EXPECT_EQ(Timeline::hourLabel(f.calendar(), 9, f.local(4, 15)), QStringLiteral("9\u202FAM"));
  EXPECT_EQ(Timeline::hourLabel(f.calendar(), 13, f.local(4, 15)), QStringLiteral("1\u202FPM"));
}

}  // namespace
}  // namespace larkwell
