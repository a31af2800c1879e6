// The picker, the month grid, its title, the week and day timelines, the list
// and the inspector all speak one calendar: the locale's own, whichever ICU
// has (Persian in fa_IR, Buddhist in th_TH, Umm al-Qura in ar_SA, Hebrew where
// the locale asks for it), with the locale's digits. The calendars' dates are
// written out here by hand; Qt's calendars check the grid where Qt has them.

#include <QCalendar>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/composer/publish_time_edit.h"
#include "app/inspector/inspector_rules.h"
#include "app/schedule/calendar_layout.h"
#include "app/schedule/schedule_calendar.h"
#include "app/ui/format.h"
#include "app/ui/ui_test_support.h"
#include "core/foundation/calendar.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

// A month of the locale's calendar: its number and the civil (Gregorian)
// date of its first day.
struct Month {
  int month;
  QDate first;
  int days;
};

// `n` in the digits that begin with `zero`.
QString digits(int n, QChar zero) {
  QString out = QString::number(n);
  for (QChar& c : out) c = QChar(zero.unicode() + (c.unicode() - u'0'));
  return out;
}

TEST(CalendarSurfaces, EveryViewSpeaksTheLocalesOwnCalendar) {
  struct Case {
    const char* locale;
    const char* zone;
    const char* at;  // 10:00 local on Saturday 20 March 2027
    int year, day;   // of that date in the locale's calendar
    Month month, next;
    QChar zero;
    const char* yearText;
    const char* monthName;
    const char* shortDayMonth;            // the list and the week's title
    const char* longDayMonth;             // the day's title and the inspector
    std::optional<QCalendar::System> qt;  // the same calendar in Qt, where it has it
    std::vector<int> weekend;
  };
  const Case cases[] = {
      // 29 Esfand 1405, the last day of its year.
      {"fa_IR",
       "Asia/Tehran",
       "2027-03-20T06:30:00.000Z",
       1405,
       29,
       {12, QDate(2027, 2, 20), 29},
       {1, QDate(2027, 3, 21), 31},
       QChar(0x06F0),
       "۱۴۰۵",
       "اسفند",
       "۲۹ اسفند",
       "۲۹ اسفند",
       QCalendar::System::Jalali,
       {6}},
      // 20 March 2570 of the Buddhist era.
      {"th_TH",
       "Asia/Bangkok",
       "2027-03-20T03:00:00.000Z",
       2570,
       20,
       {3, QDate(2027, 3, 1), 31},
       {4, QDate(2027, 4, 1), 30},
       QChar(u'0'),
       "2570",
       "มีนาคม",
       "20 มี.ค.",
       "20 มีนาคม",
       QCalendar::System::Gregorian,
       {1, 7}},
      // 12 Shawwal 1448 of Umm al-Qura (Shawwal 30 days, Dhu al-Qadah 29).
      {"ar_SA",
       "Asia/Riyadh",
       "2027-03-20T07:00:00.000Z",
       1448,
       12,
       {10, QDate(2027, 3, 9), 30},
       {11, QDate(2027, 4, 8), 29},
       QChar(0x0660),
       "١٤٤٨",
       "شوال",
       "١٢ شوال",
       "١٢ شوال",
       std::nullopt,
       {6, 7}},
      // 11 Adar II 5787: a leap year of the Hebrew calendar, which the locale
      // asks for (Israel's default is Gregorian).
      {"he_IL@calendar=hebrew",
       "Asia/Jerusalem",
       "2027-03-20T08:00:00.000Z",
       5787,
       11,
       {7, QDate(2027, 3, 10), 29},
       {8, QDate(2027, 4, 8), 30},
       QChar(u'0'),
       "5787",
       "אדר ב׳",
       "11 באדר ב׳",
       "11 באדר ב׳",
       std::nullopt,
       {6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const testing::ScopedFormatLocale pinned{c.locale, c.zone};
    const QLocale qtLocale(QString::fromLatin1(c.locale));
    const testing::ScopedQtLocale qt(qtLocale);
    const auto zone = CalendarContext::current();
    const ScheduleCalendar calendar(zone);
    const Timestamp t = testing::at(c.at);
    const QString yearText = QString::fromUtf8(c.yearText);
    const QString monthName = QString::fromUtf8(c.monthName);
    const QString dayText = digits(c.day, c.zero);

    // The picker: the date typed section by section in the locale's own
    // calendar, the year in four digits as the views write it.
    {
      PublishTimeEdit edit;
      edit.setMoment(testing::at("2026-12-19T12:00:00.000Z"));
      EXPECT_TRUE(edit.displayFormat().contains(QStringLiteral("yyyy")))
          << edit.displayFormat().toStdString();
      edit.setFocus();
      const std::pair<QDateTimeEdit::Section, QString> typed[] = {
          {QDateTimeEdit::YearSection, QString::number(c.year)},
          {QDateTimeEdit::MonthSection, QString::number(c.month.month)},
          {QDateTimeEdit::DaySection, QString::number(c.day)},
          {QDateTimeEdit::HourSection, QStringLiteral("10")},
          {QDateTimeEdit::MinuteSection, QStringLiteral("00")},
          {QDateTimeEdit::AmPmSection, QStringLiteral("A")}};
      for (const auto& [section, keys] : typed) {
        bool shown = false;
        for (int i = 0; i < edit.sectionCount(); ++i) shown = shown || edit.sectionAt(i) == section;
        if (!shown) continue;
        edit.setSelectedSection(section);
        QTest::keyClicks(&edit, keys);
      }
      QTest::keyClick(&edit, Qt::Key_Return);
      EXPECT_EQ(formatTimestamp(edit.moment()), c.at) << edit.text().toStdString();
      EXPECT_TRUE(edit.text().contains(yearText)) << edit.text().toStdString();
      EXPECT_TRUE(edit.text().contains(dayText)) << edit.text().toStdString();
    }

    // The views put the stored instant on that day of that month.
    const auto fields = calendar.fields(t);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->year, c.year);
    EXPECT_EQ(fields->month, c.month.month);
    EXPECT_EQ(fields->day, c.day);

    // Each month's title names the month and year the grid below it holds:
    // its own days, numbered in the locale's digits, each on its civil date.
    const auto holds = [&](Timestamp anchor, const Month& month) {
      SCOPED_TRACE(month.month);
      int inMonth = 0;
      for (const Timestamp day : monthGrid(calendar, anchor)) {
        const auto wall = zone->wallClock(day).value();
        const QDate civil(wall.year, wall.month, wall.day);
        const auto f = calendar.fields(day);
        ASSERT_TRUE(f);
        EXPECT_EQ(calendar.format(day, u"d"), digits(f->day, c.zero));
        if (c.qt) {
          const QCalendar qtCalendar(*c.qt);
          EXPECT_EQ(f->day, civil.day(qtCalendar));
          EXPECT_EQ(f->month, civil.month(qtCalendar));
        }
        if (f->month != month.month) continue;
        EXPECT_EQ(f->day, ++inMonth);
        EXPECT_EQ(civil, month.first.addDays(f->day - 1)) << f->day;
      }
      EXPECT_EQ(inMonth, month.days);
    };
    const QString title = scheduleTitle(calendar, CalendarMode::month, t);
    EXPECT_TRUE(title.contains(monthName) && title.contains(yearText)) << title.toStdString();
    holds(t, c.month);
    holds(zone->adding(t, CalendarContext::Unit::month, 1).value(), c.next);

    // The chip: under the grid's cell of that day, which gives back the
    // stored instant at its hour.
    PostSummary summary;
    summary.id = "p";
    summary.scheduledAt = t;
    const DayIndex index = postIndexByDay(calendar, std::vector<PostSummary>{summary});
    ASSERT_EQ(index.size(), 1u);
    const Timestamp cell = index.begin()->first;
    const auto grid = monthGrid(calendar, t);
    EXPECT_NE(std::find(grid.begin(), grid.end(), cell), grid.end());
    EXPECT_EQ(calendar.format(cell, u"d"), dayText);
    EXPECT_EQ(calendar.settingTime(cell, 10, 0), t);

    // The week: its columns, its title and its weekend, from the same days.
    const auto week = weekDays(calendar, t);
    ASSERT_EQ(week.size(), 7u);
    EXPECT_NE(std::find(week.begin(), week.end(), cell), week.end());
    for (const Timestamp day : week) {
      const auto f = calendar.fields(day);
      ASSERT_TRUE(f);
      EXPECT_EQ(calendar.isWeekend(day),
                std::count(c.weekend.begin(), c.weekend.end(), f->weekday) == 1)
          << f->weekday;
    }
    const QString shortDayMonth = QString::fromUtf8(c.shortDayMonth);
    const QString longDayMonth = QString::fromUtf8(c.longDayMonth);
    const QString weekTitle = scheduleTitle(calendar, CalendarMode::week, t);
    // Saturday begins the week in fa_IR and ends it in the others.
    EXPECT_TRUE(weekTitle.contains(shortDayMonth)) << weekTitle.toStdString();
    EXPECT_TRUE(scheduleTitle(calendar, CalendarMode::day, t).contains(longDayMonth))
        << scheduleTitle(calendar, CalendarMode::day, t).toStdString();

    // The list's time, the chip's and the inspector's header.
    EXPECT_TRUE(Format::dayTime(t).contains(shortDayMonth)) << Format::dayTime(t).toStdString();
    EXPECT_TRUE(Format::short_(t).contains(shortDayMonth)) << Format::short_(t).toStdString();
    Post post;
    post.scheduledAt = t;
    EXPECT_TRUE(PostHeader::timeLine(post).contains(longDayMonth))
        << PostHeader::timeLine(post).toStdString();
  }
}

}  // namespace
}  // namespace larkwell
