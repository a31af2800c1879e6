// The week and day timeline as a person meets it: drops and double clicks on
// days whose clocks change, the scroll each time a mode is entered, the "N
// more" of a cluster too dense to draw, the now line's dot and the day
// headers' colours.

#include "app/schedule/calendar_timeline.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>

#include "app/schedule/post_list_view.h"
#include "app/schedule/schedule_test_support.h"
#include "app/ui/tokens.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;
using testing::ScheduleHarness;
using testing::shellAccount;
using testing::shellPost;

TimelineDayColumn* columnOn(ScheduleView& view, Timestamp day) {
  for (TimelineDayColumn* c : view.timeline()->columns())
    if (c->day() == day) return c;
  return nullptr;
}

struct ChangeDay {
  const char* zone;
  int year, month, day;
};

// The moment whose clock time on the date is hour:minute, found by reading
// the zone's clock every quarter hour around the date: where the clock skips
// it, the first moment after; where it shows it twice, the earlier.
Timestamp clockTime(const CalendarContext& zone, const ChangeDay& d, int hour, int minute) {
  const std::chrono::sys_days date = std::chrono::year(d.year) /
                                     std::chrono::month(unsigned(d.month)) /
                                     std::chrono::day(unsigned(d.day));
  const Timestamp from = Timestamp::fromMillis(0) + date.time_since_epoch() - 16h;
  const auto key = [](const CalendarContext::WallClock& w) {
    return std::tuple(w.year, w.month, w.day, w.hour, w.minute);
  };
  const auto wanted = std::tuple(d.year, d.month, d.day, hour, minute);
  std::optional<Timestamp> after;
  for (Timestamp t = from; t < from + 56h; t = t + 15min) {
    const auto wall = zone.wallClock(t);
    if (!wall) continue;
    if (key(*wall) == wanted) return t;
    if (!after && key(*wall) > wanted) after = t;
  }
  return *after;
}

// Every quarter-hour row of the days whose clocks change (and a day that
// begins at 01:00) takes the row's own clock time: a drop stores it, the chip
// then sits on that row, and a double click presets the composer to it.
TEST(TimelineChangeDays, EveryRowDropsAndStartsAtItsOwnClockTime) {
  const ChangeDay days[] = {
      {"America/New_York", 2027, 3, 14}, {"America/New_York", 2027, 11, 7},
      {"Europe/Berlin", 2027, 3, 28},    {"Europe/Berlin", 2027, 10, 31},
      {"America/Santiago", 2027, 9, 5},
  };
  constexpr int kRows = 96;
  for (const ChangeDay& d : days) {
    SCOPED_TRACE(::testing::Message() << d.zone << " " << d.year << "-" << d.month << "-" << d.day);
    ScheduleHarness h(d.zone);
    const CalendarContext zone(d.zone);
    const Timestamp noon = clockTime(zone, d, 12, 0);
    const auto x = shellAccount(Network::x, "maker");
    std::vector<Post> posts;
    for (int row = 0; row < kRows; ++row)
      posts.push_back(shellPost({x}, PostStatus::draft, noon + 48h));
    h.shell.store(posts, {x});
    h.model().setAnchorDate(noon);
    h.model().setCalendarMode(CalendarMode::week);
    ScheduleView& view = h.build();
    view.resize(1200, 780);
    view.show();
    QCoreApplication::processEvents();
    const Timestamp dayStart = *h.fixture.calendar().startOfDay(noon);
    const auto column = [&] { return columnOn(view, dayStart); };
    ASSERT_NE(column(), nullptr);
    std::vector<Timestamp> expected;
    for (int row = 0; row < kRows; ++row)
      expected.push_back(clockTime(zone, d, row / 4, row % 4 * 15));
    // While the drops land the view shows published posts only, so that it
    // does not build its columns again after each one.
    h.model().setSidebarSelection(SidebarItem::schedule(PostFilter::published));
    QCoreApplication::processEvents();
    ASSERT_NE(column(), nullptr);
    for (int row = 0; row < kRows; ++row) {
      const double y = row * 13.0;  // a quarter of a 52-point hour
      column()->doubleClick(y);
      ASSERT_TRUE(h.model().composer().has_value());
      EXPECT_EQ(h.model().composer()->scheduledAt, expected[size_t(row)]) << "row " << row;
      column()->drop({posts[size_t(row)].id}, y);
    }
    ASSERT_TRUE(h.runUntil([&] {
      if (!h.model().pendingIds().empty()) return false;
      for (int row = 0; row < kRows; ++row)
        if (h.model().post(posts[size_t(row)].id)->scheduledAt != expected[size_t(row)])
          return false;
      return true;
    }));
    h.model().setSidebarSelection(SidebarItem::schedule(PostFilter::all));
    QCoreApplication::processEvents();
    for (int row = 0; row < kRows; ++row) {
      const auto wall = zone.wallClock(expected[size_t(row)]);
      ASSERT_TRUE(wall);
      // A row whose time the clock shows holds its chip (short of the end,
      // where a chip rises to end with the day).
      if (wall->hour * 4 + wall->minute / 15 != row || (row + 1) * 13 + 38 > 1248) continue;
      const auto& chips = column()->chips();
      const auto chip = std::find_if(chips.begin(), chips.end(), [&](PostChip* c) {
        return c->post().id == posts[size_t(row)].id;
      });
      ASSERT_NE(chip, chips.end()) << "row " << row;
      EXPECT_EQ((*chip)->geometry().y(), row * 13) << "row " << row;
    }
  }
}

int scrolled(ScheduleView& view) {
  return view.timeline()->scrollArea()->verticalScrollBar()->value();
}

// Each time the week or the day mode is entered its timeline scrolls to the
// 08:00 row; stepping within a mode keeps the place.
TEST(TimelineScroll, EnteringAModeAgainScrollsAnew) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  h.shell.store({shellPost({x}, PostStatus::draft, h.fixture.local(4, 9))}, {x});
  h.model().setCalendarMode(CalendarMode::month);
  ScheduleView& view = h.build();
  view.resize(1000, 600);
  view.show();
  QCoreApplication::processEvents();
  const int first = Timeline::firstScrollPosition();
  const auto enter = [&](CalendarMode mode) {
    h.model().setCalendarMode(mode);
    QCoreApplication::processEvents();
  };
  struct Step {
    CalendarMode leaveTo;  // from the timeline, scrolled elsewhere
    CalendarMode back;
  };
  const Step steps[] = {
      {CalendarMode::list, CalendarMode::week}, {CalendarMode::month, CalendarMode::week},
      {CalendarMode::day, CalendarMode::week},  {CalendarMode::list, CalendarMode::day},
      {CalendarMode::month, CalendarMode::day}, {CalendarMode::week, CalendarMode::day},
  };
  enter(CalendarMode::week);
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << int(step.leaveTo) << " then " << int(step.back));
    ASSERT_NE(view.timeline(), nullptr);
    view.timeline()->scrollArea()->verticalScrollBar()->setValue(0);
    enter(step.leaveTo);
    if (step.leaveTo == CalendarMode::week || step.leaveTo == CalendarMode::day) {
      EXPECT_EQ(scrolled(view), first);
      view.timeline()->scrollArea()->verticalScrollBar()->setValue(0);
    }
    enter(step.back);
    EXPECT_EQ(scrolled(view), first);
    // Stepping keeps the place.
    view.timeline()->scrollArea()->verticalScrollBar()->setValue(100);
    h.model().step(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(scrolled(view), 100);
  }
}

// A cluster too dense to draw keeps an "N more": from the week it opens the
// day at those posts' hour, and from the day the list at their first row.
TEST(TimelineMore, OpensTheDayAndThenTheListAtTheCountedPosts) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  std::vector<Post> posts;
  for (int i = 0; i < 40; ++i)
    posts.push_back(shellPost({x}, PostStatus::draft, h.fixture.local(4, 8 + i % 12, i)));
  for (int i = 0; i < 240; ++i)
    posts.push_back(shellPost({x}, PostStatus::draft, h.fixture.local(5, 6, i % 45)));
  for (int i = 0; i < 60; ++i)
    posts.push_back(shellPost({x}, PostStatus::draft, h.fixture.local(6 + i % 3, 9, i % 60)));
  h.shell.store(posts, {x});
  h.model().setAnchorDate(h.fixture.local(5, 12));
  h.model().setCalendarMode(CalendarMode::week);
  ScheduleView& view = h.build();
  view.resize(52 + 7 * 95 + 16, 700);
  view.show();
  QCoreApplication::processEvents();
  const auto moreIn = [&](Timestamp day) -> QPushButton* {
    TimelineDayColumn* c = columnOn(view, day);
    if (!c || c->moreShown().size() != 1) return nullptr;
    return c->moreShown().front();
  };
  QPushButton* more = moreIn(h.fixture.local(5));
  ASSERT_NE(more, nullptr);
  const QStringList counted = more->property("postIds").toStringList();
  EXPECT_EQ(more->text(), QStringLiteral("%1 more").arg(counted.size()));
  // Its words whole inside the tile's padding (6 and 4) and border.
  EXPECT_GE(more->width(), QFontMetrics(more->font()).horizontalAdvance(more->text()) + 12);
  more->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(h.model().calendarMode(), CalendarMode::day);
  // The 06:00 row, its label whole, at the top.
  EXPECT_EQ(scrolled(view), 6 * 52 - 6);

  // The day's wider column still cannot draw all 240 in 700 points.
  view.resize(700, 700);
  QCoreApplication::processEvents();
  more = moreIn(h.fixture.local(5));
  ASSERT_NE(more, nullptr);
  const QStringList inDay = more->property("postIds").toStringList();
  more->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(h.model().calendarMode(), CalendarMode::list);
  ASSERT_NE(view.listView(), nullptr);
  PostListView& list = *view.listView();
  int first = -1;
  for (int row = 0; row < list.table()->model()->rowCount() && first < 0; ++row)
    if (inDay.contains(QString::fromStdString(list.idAt(row)))) first = row;
  ASSERT_GT(first, 40);
  EXPECT_TRUE(h.runUntil([&] { return list.table()->rowAt(0) == first; }))
      << "top row " << list.table()->rowAt(0) << ", wanted " << first;
}

// Today's now line lies over its column with its dot whole, also across the
// column's leading edge, where it is centred.
TEST(TimelineNowLine, TheDotShowsWholeAcrossTheColumnsEdge) {
  for (const CalendarMode mode : {CalendarMode::week, CalendarMode::day}) {
    SCOPED_TRACE(int(mode));
    ScheduleHarness h;
    h.shell.store({}, {shellAccount(Network::x, "maker")});
    h.model().setAnchorDate(h.fixture.local(3, 12));
    h.model().setCalendarMode(mode);
    ScheduleView& view = h.build();
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();
    TimelineDayColumn* today = nullptr;
    for (TimelineDayColumn* c : view.timeline()->columns())
      if (c->nowLine()) today = c;
    ASSERT_NE(today, nullptr);
    QWidget* row = today->parentWidget();
    const QRect line = today->nowLine()->geometry();
    EXPECT_EQ(line.x(), today->x() - 3);
    // 15:05 is 905 minutes into the day.
    const int centre = today->y() + int(std::round(905 / 60.0 * 52));
    EXPECT_EQ(line.y(), int(std::round(905 / 60.0 * 52 - 3.5)));
    const QImage image = row->grab(QRect(today->x() - 4, centre - 5, 10, 10)).toImage();
    const QColor red = DS::Palette::tone(Tone::failed, row->palette());
    const auto reddish = [&](int px, int py) {
      const QColor c = image.pixelColor(px * image.width() / 10, py * image.height() / 10);
      return std::abs(c.red() - red.red()) < 40 && std::abs(c.green() - red.green()) < 40 &&
             std::abs(c.blue() - red.blue()) < 40;
    };
    // Left of the column's edge (x - 2) and on it, at the dot's centre.
    EXPECT_TRUE(reddish(2, 5));
    EXPECT_TRUE(reddish(4, 5));
  }
}

// The week's headers name today in the accent colour and every other day in
// the secondary text colour.
TEST(TimelineHeader, TodayInTheAccentTheOthersSecondary) {
  ScheduleHarness h;
  h.shell.store({}, {shellAccount(Network::x, "maker")});
  h.model().setAnchorDate(h.fixture.local(3, 12));
  h.model().setCalendarMode(CalendarMode::week);
  ScheduleView& view = h.build();
  view.resize(1000, 700);
  view.show();
  QCoreApplication::processEvents();
  const auto names = view.timeline()->findChildren<QWidget*>(QStringLiteral("timeline.weekday"));
  ASSERT_EQ(names.size(), 7);
  const QColor accent = view.palette().color(QPalette::Highlight);
  int todays = 0;
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const QImage image = names[i]->grab().toImage();
    // The pixel furthest from the background is the text's own colour.
    const QColor back = image.pixelColor(0, 0);
    QColor ink = back;
    int furthest = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        const int d = std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) +
                      std::abs(c.blue() - back.blue());
        if (d > furthest) {
          furthest = d;
          ink = c;
        }
      }
    ASSERT_GT(furthest, 60);
    // Tuesday the 3rd is today, the third day of a Sunday-first week.
    if (i == 2) {
      ++todays;
      EXPECT_GT(ink.hsvSaturation(), 100);
      EXPECT_LT(std::abs(ink.hsvHue() - accent.hsvHue()), 20);
    } else {
      EXPECT_LT(ink.hsvSaturation(), 30);
      EXPECT_GT(ink.lightness(), 80);
    }
  }
  EXPECT_EQ(todays, 1);
}

}  // namespace
}  // namespace larkwell
