/*
 * Pins down the date arithmetic of CalendarContext and the locale-to-calendar functions against
 * fixed UTC instants. Most tests walk a table: a row's UTC text becomes a Timestamp through at(),
 * one calendar call moves it, and formatTimestamp() turns the result back into text to compare. A
 * context made without a calendar takes the one of ICU's default locale, which is state shared by
 * the whole process. Tests of a locale's own calendar therefore pin that default with
 * ScopedDefaultLocale before they make the context, and the pin puts the old default back when its
 * scope ends.
 */
#include "core/foundation/calendar.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <chrono>
#include <stdexcept>

#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

using testing::at;

// New York leaves standard time on 2026-03-08 at 02:00 local (07:00Z) and
// returns to it on 2026-11-01 at 02:00 local (06:00Z).
TEST(CalendarContext, AddingKeepsTheWallClockAcrossMonthEndsAndDaylightSaving) {
  // No calendar is given, so this context follows the default locale; the month rows count on one
  // whose months have Gregorian lengths.
  const CalendarContext ny("America/New_York");
  using Unit = CalendarContext::Unit;
  struct Case {
    const char* name;
    const char* from;
    Unit unit;
    int64_t amount;
    const char* expected;
  };
  // Noon on 7 March is 17:00Z in standard time (UTC-5), and noon on the 8th is 16:00Z in summer
  // time (UTC-4), so the kept wall clock makes the day 23 hours long. In the same way 31 March
  // 10:00 is 14:00Z, and a month earlier the day is cut to 28 February, where 10:00 is 15:00Z.
  const Case cases[] = {
      {"a day into summer time is 23 hours", "2026-03-07T17:00:00.000Z", Unit::day, 1,
       "2026-03-08T16:00:00.000Z"},
      {"a day back out of it is 23 hours too", "2026-03-08T16:00:00.000Z", Unit::day, -1,
       "2026-03-07T17:00:00.000Z"},
      {"a day out of summer time is 25 hours", "2026-10-31T16:00:00.000Z", Unit::day, 1,
       "2026-11-01T17:00:00.000Z"},
      {"a week across the change", "2026-03-05T14:00:00.000Z", Unit::weekOfYear, 1,
       "2026-03-12T13:00:00.000Z"},
      {"a week back across the change", "2026-03-12T13:00:00.000Z", Unit::weekOfYear, -1,
       "2026-03-05T14:00:00.000Z"},
      {"January 31st plus a month is the last of February", "2026-01-31T15:00:00.000Z", Unit::month,
       1, "2026-02-28T15:00:00.000Z"},
      {"in a leap year the 29th", "2028-01-31T15:00:00.000Z", Unit::month, 1,
       "2028-02-29T15:00:00.000Z"},
      {"March 31st minus a month", "2026-03-31T14:00:00.000Z", Unit::month, -1,
       "2026-02-28T15:00:00.000Z"},
      {"December into the next year", "2026-12-15T15:00:00.000Z", Unit::month, 1,
       "2027-01-15T15:00:00.000Z"},
      {"nothing added", "2026-12-15T15:00:00.000Z", Unit::month, 0, "2026-12-15T15:00:00.000Z"},
  };
  for (const Case& c : cases) {
    // Rows share the same assertion lines, so the row's name is what tells in a failure message
    // which one broke.
    SCOPED_TRACE(c.name);
    const auto moved = ny.adding(at(c.from), c.unit, c.amount);
    // Must be an ASSERT, which leaves the test at once: the next line dereferences the optional,
    // and that is undefined when it is empty.
    ASSERT_TRUE(moved);
    EXPECT_EQ(formatTimestamp(*moved), c.expected);
  }
  // An amount beyond the calendar's reach has to give none. The low 32 bits of 2^40 are all zero,
  // so an amount narrowed to 32 bits would add nothing and hand back the start time as if it had
  // worked.
  EXPECT_FALSE(ny.adding(at("2026-01-01T00:00:00.000Z"), Unit::day, int64_t{1} << 40));
}

TEST(CalendarContext, SettingATimeOfDayInTheLocalZone) {
  const CalendarContext ny("America/New_York");
  struct Case {
    const char* name;
    const char* day;
    int hour;
    int minute;
    const char* expected;
  };
  // 03:00Z on 11 January is still 22:00 on the 10th in New York, so 9:30 lands on the 10th. The
  // skipped 2:30 becomes 07:00Z, which is 3:00 summer time, the end of the gap and not 3:30. Of
  // the two 1:30s, 05:30Z (UTC-4) comes an hour before 06:30Z (UTC-5).
  const Case cases[] = {
      {"an ordinary winter day", "2026-01-10T20:00:00.000Z", 9, 30, "2026-01-10T14:30:00.000Z"},
      {"the local day, not the UTC one", "2026-01-11T03:00:00.000Z", 9, 30,
       "2026-01-10T14:30:00.000Z"},
      {"a skipped time moves to the first valid one after it", "2026-03-08T16:00:00.000Z", 2, 30,
       "2026-03-08T07:00:00.000Z"},
      {"a repeated time takes the first", "2026-11-01T16:00:00.000Z", 1, 30,
       "2026-11-01T05:30:00.000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // value() throws on an empty optional, which GoogleTest reports as a failure, so a missing
    // result cannot pass unnoticed.
    EXPECT_EQ(formatTimestamp(ny.settingTime(at(c.day), c.hour, c.minute).value()), c.expected);
  }
  // The start of the day lies before the change and uses the earlier offset: midnight is 05:00Z.
  // Taking 12 hours off the input, which is local noon, would give 04:00Z, or 23:00 on the day
  // before.
  EXPECT_EQ(formatTimestamp(ny.startOfDay(at("2026-03-08T16:00:00.000Z")).value()),
            "2026-03-08T05:00:00.000Z");
}

TEST(CalendarContext, WallClockTimesAndTheirInstants) {
  using Wall = CalendarContext::WallClock;
  using Repeated = CalendarContext::Repeated;
  const CalendarContext ny("America/New_York");
  const CalendarContext mexico("America/Mexico_City");
  struct Case {
    const char* name;
    // A reference, because contexts cannot be copied; the contexts above must outlive the table.
    const CalendarContext& zone;
    Wall wall;
    Repeated repeated;
    const char* expected;
  };
  // Mexico City stays at UTC-6 in July, so 11:00 is 17:00Z. The later 1:35 in New York is read at
  // UTC-5 and gives 06:35Z, where the earlier one would be 05:35Z.
  const Case cases[] = {
      {"Mexico keeps standard time in summer since 2022",
       mexico,
       {2027, 7, 20, 11, 0},
       Repeated::earlier,
       "2027-07-20T17:00:00.000Z"},
      {"the repeated 1:30 is the earlier one (EDT)",
       ny,
       {2027, 11, 7, 1, 30},
       Repeated::earlier,
       "2027-11-07T05:30:00.000Z"},
      {"or the later one (EST) when asked",
       ny,
       {2027, 11, 7, 1, 35},
       Repeated::later,
       "2027-11-07T06:35:00.000Z"},
      {"an unrepeated time ignores the choice",
       ny,
       {2027, 11, 7, 3, 0},
       Repeated::later,
       "2027-11-07T08:00:00.000Z"},
      {"a skipped 2:30 is the first time after the gap",
       ny,
       {2027, 3, 14, 2, 30},
       Repeated::earlier,
       "2027-03-14T07:00:00.000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatTimestamp(c.zone.moment(c.wall, c.repeated).value()), c.expected);
  }
  EXPECT_EQ(mexico.wallClock(at("2027-07-20T17:00:00.000Z")), (Wall{2027, 7, 20, 11, 0}));
  // Seconds are dropped, not rounded: 59 seconds past 1:35 is still 1:35. The instant an hour
  // earlier shows the same fields, which is why moment() needs to be told which of the two is
  // meant.
  EXPECT_EQ(ny.wallClock(at("2027-11-07T06:35:59.000Z")), (Wall{2027, 11, 7, 1, 35}));
  // Fields that name no time are refused, not carried into the next month.
  for (const Wall& bad : {Wall{2027, 2, 29, 9, 0}, Wall{2027, 4, 31, 9, 0}, Wall{2027, 13, 1, 9, 0},
                          Wall{2027, 5, 1, 24, 0}, Wall{2027, 5, 1, 9, 60}})
    EXPECT_FALSE(ny.moment(bad).has_value()) << bad.month << "/" << bad.day;
  // The counterpart of the refused 29 February 2027: the range check has to depend on the year.
  EXPECT_TRUE(ny.moment({2028, 2, 29, 9, 0}).has_value());
}

// Santiago's clocks go from 00:00 to 01:00 on 2027-09-05: that day begins at
// 01:00 (04:00Z), the days around it at midnight.
TEST(CalendarContext, EachDateStartsAtItsOwnStartWhereMidnightIsSkipped) {
  // Gregorian is passed explicitly, so the month starts expected below do not depend on the
  // default locale.
  const CalendarContext santiago("America/Santiago", CalendarSystem::gregorian);
  const Timestamp gapDay = at("2027-09-05T04:00:00.000Z");
  EXPECT_EQ(santiago.startOfDay(at("2027-09-05T15:00:00.000Z")), gapDay);
  // The offset is UTC-4 before the gap and UTC-3 after it. Adding one day to 01:00 with the wall
  // clock kept would give 01:00 on the 6th, or 04:00Z; the expected 03:00Z is that date's own
  // midnight.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "2027-09-05T04:00:00.000Z"},  {1, "2027-09-06T03:00:00.000Z"},
      {-1, "2027-09-04T04:00:00.000Z"}, {-5, "2027-08-31T04:00:00.000Z"},
      {27, "2027-10-02T03:00:00.000Z"},
  };
  for (const auto& [days, expected] : cases)
    EXPECT_EQ(formatTimestamp(santiago.startOfDayAfter(gapDay, days).value()), expected) << days;
  // Starting from the gap day's 01:00, the month must still begin at midnight on the 1st, and at
  // the offset in force then (UTC-4), even when the input below lies in summer time.
  EXPECT_EQ(formatTimestamp(santiago.startOfMonth(at("2027-09-05T04:00:00.000Z")).value()),
            "2027-09-01T04:00:00.000Z");
  EXPECT_EQ(formatTimestamp(santiago.startOfMonth(at("2027-09-20T12:00:00.000Z")).value()),
            "2027-09-01T04:00:00.000Z");
}

// ICU's default locale, pinned for one test.
class ScopedDefaultLocale {
 public:
  // The initialiser copies the old default before the body replaces it. The change reaches the
  // whole process, so whatever should see the pinned locale must run while this object lives.
  explicit ScopedDefaultLocale(const char* name) : previous_(icu::Locale::getDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
  }
  // Runs also when an ASSERT leaves the test or value() throws; otherwise later tests would take
  // their calendar from this locale.
  ~ScopedDefaultLocale() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(previous_, status);
  }
  // A copy would restore the old default a second time, possibly over a newer pin.
  ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
  ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

 private:
  // Held by value, since getDefault() returns only a reference.
  icu::Locale previous_;
};

TEST(CalendarSystem, EachLocaleKeepsItsOwnCalendarAndQtStandsInWithGregorian) {
  struct Case {
    const char* locale;
    const char* type;
    const char* dateLocale;
    CalendarSystem qt;
    bool qtHasIt;
  };
  // A calendar keyword beats the region's default: ar_SA alone gives islamic-umalqura, but
  // islamic-civil when the name asks for it, and the keyword then appears once in the date locale.
  const Case cases[] = {
      {"en_US", "gregorian", "en_US@calendar=gregorian", CalendarSystem::gregorian, true},
      {"ar_EG", "gregorian", "ar_EG@calendar=gregorian", CalendarSystem::gregorian, true},
      {"fa_IR", "persian", "fa_IR@calendar=persian", CalendarSystem::persian, true},
      {"th_TH", "buddhist", "th_TH@calendar=buddhist", CalendarSystem::gregorian, false},
      {"ar_SA", "islamic-umalqura", "ar_SA@calendar=islamic-umalqura", CalendarSystem::gregorian,
       false},
      {"ar_SA@calendar=islamic-civil", "islamic-civil", "ar_SA@calendar=islamic-civil",
       CalendarSystem::islamicCivil, true},
      // Israel's default is Gregorian; the Hebrew calendar when the locale asks.
      {"he_IL", "gregorian", "he_IL@calendar=gregorian", CalendarSystem::gregorian, true},
      {"he_IL@calendar=hebrew", "hebrew", "he_IL@calendar=hebrew", CalendarSystem::gregorian,
       false},
      {"ja_JP@calendar=japanese", "japanese", "ja_JP@calendar=japanese", CalendarSystem::gregorian,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(calendarTypeOf(c.locale), c.type);
    EXPECT_EQ(dateLocaleOf(c.locale), c.dateLocale);
    EXPECT_EQ(calendarSystemOf(c.locale), c.qt);
    EXPECT_EQ(isOwnCalendarOf(c.locale), c.qtHasIt);
    // Needed only from here on: the calls above take the locale as an argument, while
    // userDateLocale() and the one-argument constructor read ICU's default.
    const ScopedDefaultLocale pinned(c.locale);
    EXPECT_EQ(userDateLocale(), c.dateLocale);
    const CalendarContext context("UTC");
    EXPECT_EQ(context.calendarType(), c.type);
    EXPECT_EQ(context.system(), c.qt);
  }
  EXPECT_EQ(CalendarContext("UTC", "hebrew").calendarType(), "hebrew");
  // An unknown calendar falls back to Gregorian, unlike an unknown zone, which throws.
  EXPECT_EQ(CalendarContext("UTC", "no-such-calendar").calendarType(), "gregorian");
  EXPECT_EQ(CalendarContext("UTC", CalendarSystem::persian).calendarType(), "persian");
}

// The days from `start` up to the next month's start, each of them in the
// month that `start` begins.
int64_t daysOfMonth(const CalendarContext& calendar, Timestamp start) {
  int64_t days = 0;
  for (;; ++days) {
    // Counts dates from the start instead of adding 24 hours each time, so a day of 23 or 25 hours
    // still counts as one.
    const Timestamp day = calendar.startOfDayAfter(start, days).value();
    // Leaves before the increment, so the index of the first day outside is the month's length: in
    // a month of 29 days, indexes 0 to 28 stay and 29 breaks.
    if (calendar.startOfMonth(day) != start) break;
    // On a day of 23 hours this instant is already the next day's start, so the check holds only
    // while such a day is not the month's last.
    EXPECT_EQ(calendar.startOfMonth(day + std::chrono::hours(23)), start) << days;
  }
  return days;
}

// Umm al-Qura's months follow its table, not a fixed rule (Muharram 1448 has
// 29 days, where the tabular Islamic calendar gives 30); the Hebrew year 5787
// is a leap year with Adar I (30 days) and Adar II (29), 5786 has one Adar.
TEST(CalendarContext, MonthsOfTheLocalesOwnCalendar) {
  struct Case {
    const char* name;
    const char* locale;
    const char* zone;
    const char* inside;
    const char* start;
    int64_t days;
    const char* next;
  };
  // The Muharram input is 23:59 on the month's last day, one minute before the next month; the
  // Adar II input is the month's very first instant. Adar II starts at 22:00Z (UTC+2) and ends at
  // 21:00Z (UTC+3), so its 29 days last 695 hours.
  const Case cases[] = {
      {"Buddhist February 2571 (2028)", "th_TH", "Asia/Bangkok", "2028-02-15T05:00:00.000Z",
       "2028-01-31T17:00:00.000Z", 29, "2028-02-29T17:00:00.000Z"},
      {"Ramadan 1447", "ar_SA", "Asia/Riyadh", "2026-03-10T09:00:00.000Z",
       "2026-02-17T21:00:00.000Z", 30, "2026-03-19T21:00:00.000Z"},
      {"Muharram 1448", "ar_SA", "Asia/Riyadh", "2026-07-14T20:59:00.000Z",
       "2026-06-15T21:00:00.000Z", 29, "2026-07-14T21:00:00.000Z"},
      {"Adar I 5787", "he_IL@calendar=hebrew", "Asia/Jerusalem", "2027-02-20T10:00:00.000Z",
       "2027-02-07T22:00:00.000Z", 30, "2027-03-09T22:00:00.000Z"},
      {"Adar II 5787, into summer time", "he_IL@calendar=hebrew", "Asia/Jerusalem",
       "2027-03-09T22:00:00.000Z", "2027-03-09T22:00:00.000Z", 29, "2027-04-07T21:00:00.000Z"},
      {"Adar 5786", "he_IL@calendar=hebrew", "Asia/Jerusalem", "2026-03-01T10:00:00.000Z",
       "2026-02-17T22:00:00.000Z", 29, "2026-03-18T22:00:00.000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the context, which picks its calendar when it is made.
    const ScopedDefaultLocale pinned(c.locale);
    const CalendarContext calendar(c.zone);
    const Timestamp start = calendar.startOfMonth(at(c.inside)).value();
    EXPECT_EQ(formatTimestamp(start), c.start);
    EXPECT_EQ(daysOfMonth(calendar, start), c.days);
    EXPECT_EQ(formatTimestamp(calendar.startOfDayAfter(start, c.days).value()), c.next);
    // Counting dates and adding one month from the 1st are separate paths that must meet at the
    // same instant.
    EXPECT_EQ(formatTimestamp(calendar.adding(start, CalendarContext::Unit::month, 1).value()),
              c.next);
  }
}

TEST(CalendarContext, AddingMonthsInTheLocalesOwnCalendar) {
  using Unit = CalendarContext::Unit;
  struct Case {
    const char* name;
    const char* locale;
    const char* zone;
    const char* from;
    // Counted in months of the calendar, so the year matters: two months after 1 Shevat is 1 Adar
    // II in the leap year 5787, but 1 Nisan in 5786, which has one Adar.
    int64_t months;
    const char* expected;
  };
  // 10:00 local throughout.
  const Case cases[] = {
      {"1 Shevat 5787 to 1 Adar I", "he_IL@calendar=hebrew", "Asia/Jerusalem",
       "2027-01-09T08:00:00.000Z", 1, "2027-02-08T08:00:00.000Z"},
      {"to 1 Adar II", "he_IL@calendar=hebrew", "Asia/Jerusalem", "2027-01-09T08:00:00.000Z", 2,
       "2027-03-10T08:00:00.000Z"},
      {"to 1 Nisan, in summer time", "he_IL@calendar=hebrew", "Asia/Jerusalem",
       "2027-01-09T08:00:00.000Z", 3, "2027-04-08T07:00:00.000Z"},
      {"30 Adar I to the last of Adar II", "he_IL@calendar=hebrew", "Asia/Jerusalem",
       "2027-03-09T08:00:00.000Z", 1, "2027-04-07T07:00:00.000Z"},
      {"1 Nisan 5787 back to 1 Adar II", "he_IL@calendar=hebrew", "Asia/Jerusalem",
       "2027-04-08T07:00:00.000Z", -1, "2027-03-10T08:00:00.000Z"},
      {"1 Shevat 5786 to its one Adar", "he_IL@calendar=hebrew", "Asia/Jerusalem",
       "2026-01-19T08:00:00.000Z", 1, "2026-02-18T08:00:00.000Z"},
      {"and to 1 Nisan 5786", "he_IL@calendar=hebrew", "Asia/Jerusalem", "2026-01-19T08:00:00.000Z",
       2, "2026-03-19T08:00:00.000Z"},
      {"30 Ramadan 1447 to 29 Shawwal", "ar_SA", "Asia/Riyadh", "2026-03-19T07:00:00.000Z", 1,
       "2026-04-17T07:00:00.000Z"},
      {"1 Ramadan 1447 back to 1 Shaban", "ar_SA", "Asia/Riyadh", "2026-02-18T07:00:00.000Z", -1,
       "2026-01-20T07:00:00.000Z"},
      {"1 Dhu al-Hijjah 1447 to 1 Muharram 1448", "ar_SA", "Asia/Riyadh",
       "2026-05-18T07:00:00.000Z", 1, "2026-06-16T07:00:00.000Z"},
      {"31 January 2571 to the 29th of February", "th_TH", "Asia/Bangkok",
       "2028-01-31T03:00:00.000Z", 1, "2028-02-29T03:00:00.000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedDefaultLocale pinned(c.locale);
    const CalendarContext calendar(c.zone);
    EXPECT_EQ(formatTimestamp(calendar.adding(at(c.from), Unit::month, c.months).value()),
              c.expected);
  }
}

// 20 February 2027 is 1 Esfand 1405 and 21 March 1 Farvardin 1406.
TEST(CalendarContext, MonthsOfThePersianCalendarWithGregorianWallClocks) {
  // The calendar is given here, so no default locale has to be pinned.
  const CalendarContext tehran("Asia/Tehran", CalendarSystem::persian);
  using Unit = CalendarContext::Unit;
  // Midnight on 20 February at UTC+3:30 is 20:30Z on the 19th.
  EXPECT_EQ(formatTimestamp(tehran.startOfMonth(at("2027-03-10T12:00:00.000Z")).value()),
            "2027-02-19T20:30:00.000Z");
  // Esfand 29 plus a month is Farvardin 29.
  EXPECT_EQ(formatTimestamp(tehran.adding(at("2027-03-20T06:30:00.000Z"), Unit::month, 1).value()),
            "2027-04-18T06:30:00.000Z");
  // The date is 29 Esfand 1405 in this context's calendar, yet the fields come out Gregorian;
  // moment() below reads them the same way and returns to the same instant.
  EXPECT_EQ(tehran.wallClock(at("2027-03-20T06:30:00.000Z")),
            (CalendarContext::WallClock{2027, 3, 20, 10, 0}));
  EXPECT_EQ(formatTimestamp(tehran.moment({2027, 3, 20, 10, 0}).value()),
            "2027-03-20T06:30:00.000Z");
}

TEST(CalendarContext, RefusesAnUnknownZone) {
  EXPECT_THROW(CalendarContext("Mars/Olympus_Mons"), std::invalid_argument);
  // The zone depends on the machine running the test, so only its presence can be checked.
  EXPECT_FALSE(CalendarContext::current()->timeZoneId().empty());
}

}  // namespace
}  // namespace larkwell
