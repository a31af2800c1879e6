// The picker, the month grid, its title and a chip's day all speak one
// calendar: the locale's own where the picker has it (Persian in fa_IR),
// else Gregorian (th_TH, whose own calendar is Buddhist). Qt's calendars
// are the independent reckoning the ICU-built views are held to.

#include <QCalendar>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/composer/publish_time_edit.h"
#include "app/schedule/calendar_layout.h"
#include "app/schedule/schedule_calendar.h"
#include "app/ui/format.h"
#include "app/ui/ui_test_support.h"
#include "core/foundation/calendar.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

struct Month {
  int year, month, days;
};

TEST(CalendarSurfaces, TitleGridChipAndPickerShareTheUsersCalendar) {
  struct Case {
    const char* locale;
    const char* zone;
    QCalendar::System system;
    const char* at;  // 10:00 on 20 March 2027, local
    int day;
    Month month, next;
  };
  const Case cases[] = {
      // 20 March 2027 is 29 Esfand 1405, the last day of its year.
      {"fa_IR",
       "Asia/Tehran",
       QCalendar::System::Jalali,
       "2027-03-20T06:30:00.000Z",
       29,
       {1405, 12, 29},
       {1406, 1, 31}},
      {"th_TH",
       "Asia/Bangkok",
       QCalendar::System::Gregorian,
       "2027-03-20T03:00:00.000Z",
       20,
       {2027, 3, 31},
       {2027, 4, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const testing::ScopedFormatLocale pinned{c.locale, c.zone};
    const QLocale qtLocale(QString::fromLatin1(c.locale));
    const testing::ScopedQtLocale qt(qtLocale);
    const QCalendar qtCalendar(c.system);
    const auto written = [&](QDate date, const char* format) {
      return qtLocale.toString(date, QString::fromLatin1(format), qtCalendar);
    };
    const auto zone = CalendarContext::current();
    const ScheduleCalendar calendar(zone);

    // The picker: the date typed section by section, the year in four digits
    // as the views write it.
    PublishTimeEdit edit;
    edit.setMoment(testing::at("2026-12-19T12:00:00.000Z"));
    EXPECT_TRUE(edit.displayFormat().contains(QStringLiteral("yyyy")))
        << edit.displayFormat().toStdString();
    edit.setFocus();
    const std::pair<QDateTimeEdit::Section, QString> typed[] = {
        {QDateTimeEdit::YearSection, QString::number(c.month.year)},
        {QDateTimeEdit::MonthSection, QString::number(c.month.month)},
        {QDateTimeEdit::DaySection, QString::number(c.day)},
        {QDateTimeEdit::HourSection, QStringLiteral("10")},
        {QDateTimeEdit::MinuteSection, QStringLiteral("00")}};
    for (const auto& [section, keys] : typed) {
      edit.setSelectedSection(section);
      QTest::keyClicks(&edit, keys);
    }
    QTest::keyClick(&edit, Qt::Key_Tab);
    const Timestamp t = edit.moment();
    EXPECT_EQ(formatTimestamp(t), c.at) << edit.text().toStdString();
    const QDate date = edit.date();
    EXPECT_TRUE(edit.text().contains(written(date, "yyyy"))) << edit.text().toStdString();

    // The views put it on that day of that month.
    const auto fields = calendar.fields(t);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->year, c.month.year);
    EXPECT_EQ(fields->month, c.month.month);
    EXPECT_EQ(fields->day, c.day);

    // Each month's title names the month and year the grid below it holds:
    // its own days, numbered in the locale's digits, and no day of another.
    const auto holds = [&](Timestamp anchor, const Month& month) {
      SCOPED_TRACE(month.month);
      const QDate first(month.year, month.month, 1, qtCalendar);
      const QString title = scheduleTitle(calendar, CalendarMode::month, anchor);
      EXPECT_TRUE(title.contains(qtCalendar.standaloneMonthName(qtLocale, month.month, month.year)))
          << title.toStdString();
      EXPECT_TRUE(title.contains(written(first, "yyyy"))) << title.toStdString();
      int inMonth = 0;
      for (const Timestamp day : monthGrid(calendar, anchor)) {
        const auto wall = zone->wallClock(day).value();
        const QDate civil(wall.year, wall.month, wall.day);
        const auto f = calendar.fields(day);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->day, civil.day(qtCalendar));
        EXPECT_EQ(f->month, civil.month(qtCalendar));
        EXPECT_EQ(calendar.format(day, u"d"), written(civil, "d"));
        if (f->month == month.month) {
          EXPECT_EQ(f->day, ++inMonth);
        }
      }
      EXPECT_EQ(inMonth, month.days);
    };
    holds(t, c.month);
    holds(zone->adding(t, CalendarContext::Unit::month, 1).value(), c.next);

    // The chip: under the grid's cell of the typed day, saying that day.
    PostSummary post;
    post.id = "p";
    post.scheduledAt = t;
    const DayIndex index = postIndexByDay(calendar, std::vector<PostSummary>{post});
    ASSERT_EQ(index.size(), 1u);
    const Timestamp cell = index.begin()->first;
    const auto grid = monthGrid(calendar, t);
    EXPECT_NE(std::find(grid.begin(), grid.end(), cell), grid.end());
    EXPECT_EQ(calendar.format(cell, u"d"), written(date, "d"));
    const QString chipDay = Format::dayTime(t);
    EXPECT_TRUE(chipDay.contains(written(date, "d")) &&
                chipDay.contains(qtCalendar.monthName(qtLocale, date.month(qtCalendar),
                                                      date.year(qtCalendar), QLocale::ShortFormat)))
        << chipDay.toStdString();
  }
}

}  // namespace
}  // namespace larkwell
