#include "app/composer/publish_time_edit.h"

#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>

#include "app/ui/ui_test_support.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

using testing::ScopedFormatLocale;
using testing::ScopedQtLocale;

// A summer day some years ahead, in local time.
const QDate kDay(2031, 6, 12);

// The field's value: the wall-clock time itself.
QDateTime wall(QDate day, QTime time) {
  return QDateTime(day, time, Qt::UTC);
}

Timestamp at(QDate day, QTime time) {
  return CalendarContext::current()
      ->moment({day.year(), day.month(), day.day(), time.hour(), time.minute()})
      .value();
}

TEST(PublishTimeEdit, TheFormatLosesItsSecondsAndTheSeparatorBeforeThem) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("d MMM yyyy HH:mm:ss"), QStringLiteral("d MMM yyyy HH:mm")},
      {QStringLiteral("M/d/yy h:mm:ss AP"), QStringLiteral("M/d/yy h:mm AP")},
      {QStringLiteral("dd.MM.yyyy HH.mm.ss.zzz t"), QStringLiteral("dd.MM.yyyy HH.mm t")},
      {QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd HH:mm")},
      {QStringLiteral("'its' HH:mm:s 'secs'"), QStringLiteral("'its' HH:mm 'secs'")},
  };
  for (const auto& [format, expected] : cases)
    EXPECT_EQ(PublishTimeEdit::withoutSeconds(format), expected) << format.toStdString();
}

TEST(PublishTimeEdit, ShowsTheDateWithHourAndMinuteInTheLocalesOrder) {
  const QLocale before;
  const std::pair<QLocale, QString> cases[] = {
      {QLocale::c(), QStringLiteral("12 Jun 2031 18:05")},
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("6/12/31 6:05 PM")},
      {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("12.06.31 18:05")},
  };
  for (const auto& [locale, expected] : cases) {
    SCOPED_TRACE(locale.name().toStdString());
    QLocale::setDefault(locale);
    PublishTimeEdit edit;
    edit.setDateTime(wall(kDay, QTime(18, 5, 42, 370)));
    EXPECT_FALSE(edit.displayFormat().contains(u's')) << edit.displayFormat().toStdString();
    EXPECT_EQ(edit.text(), expected);
    // The widest day and hour fit beside the calendar's button.
    edit.setDateTime(wall(QDate(2028, 12, 28), QTime(22, 58)));
    edit.show();
    edit.resize(edit.sizeHint());
    EXPECT_GE(edit.findChild<QLineEdit*>()->width(),
              edit.fontMetrics().horizontalAdvance(edit.text()) + 4)
        << edit.sizeHint().width() << " " << QDateTimeEdit(wall(kDay, QTime())).sizeHint().width();
  }
  QLocale::setDefault(before);
}

TEST(PublishTimeEdit, ArrowsStopAtTheFirstWholeMinuteFromTheBound) {
  PublishTimeEdit edit;
  edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
  edit.setBound(at(kDay, QTime(14, 15)) + std::chrono::milliseconds(30'500));
  const QDateTime earliest = wall(kDay, QTime(14, 16));
  EXPECT_EQ(edit.earliest(), at(kDay, QTime(14, 16)));

  edit.setDateTime(wall(kDay, QTime(15, 20)));
  edit.setCurrentSection(QDateTimeEdit::MinuteSection);
  edit.stepBy(-1);
  EXPECT_EQ(edit.dateTime(), wall(kDay, QTime(15, 19)));
  // The arrow keys step the same way.
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.dateTime(), wall(kDay, QTime(15, 20)));
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.dateTime(), wall(kDay, QTime(15, 19)));
  edit.setCurrentSection(QDateTimeEdit::HourSection);
  edit.stepBy(-1);
  EXPECT_EQ(edit.dateTime(), wall(kDay, QTime(14, 19)));
  // An hour further down would be before the bound: it stops at the earliest.
  edit.stepBy(-1);
  EXPECT_EQ(edit.dateTime(), earliest);
  EXPECT_EQ(edit.currentSection(), QDateTimeEdit::HourSection);
  EXPECT_FALSE(edit.stepEnabled() & QAbstractSpinBox::StepDownEnabled);
  EXPECT_TRUE(edit.stepEnabled() & QAbstractSpinBox::StepUpEnabled);

  // A day down from tomorrow lands on the earliest too.
  edit.setDateTime(wall(kDay.addDays(1), QTime(9, 0)));
  edit.setCurrentSection(QDateTimeEdit::DaySection);
  EXPECT_TRUE(edit.stepEnabled() & QAbstractSpinBox::StepDownEnabled);
  edit.stepBy(-1);
  EXPECT_EQ(edit.dateTime(), earliest);

  // A time already before the bound (one that has passed) steps up to it.
  edit.setDateTime(wall(kDay, QTime(13, 0)));
  edit.setCurrentSection(QDateTimeEdit::MinuteSection);
  edit.stepBy(1);
  EXPECT_EQ(edit.dateTime(), earliest);
}

TEST(PublishTimeEdit, TheCalendarOffersNoDayBeforeTheBoundAndAPickKeepsToIt) {
  PublishTimeEdit edit;
  edit.setBound(at(kDay, QTime(14, 15)) + std::chrono::seconds(30));
  edit.setDateTime(wall(kDay.addDays(2), QTime(9, 30)));
  edit.show();
  edit.showCalendar();
  PublishTimePicker* calendar = edit.calendarWidget();
  ASSERT_TRUE(calendar->isVisible());
  EXPECT_EQ(calendar->minimumDate(), kDay);
  EXPECT_EQ(calendar->selectedDate(), kDay.addDays(2));
  // Opening changed nothing.
  EXPECT_EQ(edit.dateTime(), wall(kDay.addDays(2), QTime(9, 30)));

  // Tomorrow keeps its time; today at 9:30 is before the bound.
  QTest::mouseClick(calendar->dayButton(kDay.addDays(1)), Qt::LeftButton);
  EXPECT_EQ(edit.dateTime(), wall(kDay.addDays(1), QTime(9, 30)));
  EXPECT_FALSE(calendar->isVisible());
  edit.showCalendar();
  EXPECT_EQ(calendar->minimumDate(), kDay);
  QTest::mouseClick(calendar->dayButton(kDay), Qt::LeftButton);
  EXPECT_EQ(edit.dateTime(), wall(kDay, QTime(14, 16)));
  // Nor can a day before the first be picked: it is drawn as unavailable and
  // a click on it does nothing, on this page and the one before.
  edit.showCalendar();
  for (const int before : {1, 8}) {
    QToolButton* day = calendar->dayButton(kDay.addDays(-before));
    ASSERT_NE(day, nullptr) << before;
    EXPECT_FALSE(day->isEnabled()) << before;
    QTest::mouseClick(day, Qt::LeftButton);
  }
  EXPECT_EQ(edit.date(), kDay);
  for (const int after : {0, 1}) EXPECT_TRUE(calendar->dayButton(kDay.addDays(after))->isEnabled());
  calendar->showPreviousMonth();
  for (const QDate day : calendar->daysShown()) EXPECT_FALSE(calendar->dayButton(day)->isEnabled());
  calendar->hide();
}

// The wall-clock time the C library gives for `t` under the current TZ.
QDateTime systemWall(Timestamp t) {
  const time_t seconds = time_t(t.ms / 1000);
  struct tm local {};
  localtime_r(&seconds, &local);
  return wall(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
              QTime(local.tm_hour, local.tm_min));
}

TEST(PublishTimeEdit, ShowsAndTakesTheSystemsWallClock) {
  // Zones whose rules changed after 2022 (Mexico left daylight saving time;
  // Greenland moved to -02 with it from 2024), and two that did not.
  const Timestamp post = testing::at("2027-07-20T17:00:00.000Z");
  for (const char* zone :
       {"America/Mexico_City", "America/Nuuk", "America/New_York", "Asia/Kolkata"}) {
    SCOPED_TRACE(zone);
    const ScopedFormatLocale pinned{"en_US", zone};
    PublishTimeEdit edit;
    edit.setMoment(post);
    EXPECT_EQ(edit.dateTime(), systemWall(post));
    EXPECT_EQ(edit.moment(), post);
    // A pick of another wall-clock time is that time on the system's clock.
    edit.setDateTime(edit.dateTime().addDays(1));
    EXPECT_EQ(edit.moment(), post + std::chrono::hours(24));
  }
  const ScopedFormatLocale mexico{"en_US", "America/Mexico_City"};
  PublishTimeEdit edit;
  edit.setMoment(post);
  EXPECT_EQ(edit.time(), QTime(11, 0));
}

TEST(PublishTimeEdit, InTheRepeatedHourAnEditKeepsTheOffsetAndANewTimeIsTheEarlier) {
  const ScopedFormatLocale pinned{"en_US", "America/New_York"};
  const ScopedQtLocale qt(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    const char* name;
    const char* set;
    QDateTimeEdit::Section section;
    const char* typed;
    QTime shown;
    const char* expected;
  };
  const Case cases[] = {
      {"1:30 EST, the minute typed: still EST", "2027-11-07T06:30:00.000Z",
       QDateTimeEdit::MinuteSection, "35", QTime(1, 35), "2027-11-07T06:35:00.000Z"},
      {"1:30 EDT, the minute typed: still EDT", "2027-11-07T05:30:00.000Z",
       QDateTimeEdit::MinuteSection, "35", QTime(1, 35), "2027-11-07T05:35:00.000Z"},
      {"from 12:30 into the hour: the earlier", "2027-11-07T04:30:00.000Z",
       QDateTimeEdit::HourSection, "1", QTime(1, 30), "2027-11-07T05:30:00.000Z"},
      {"from 2:30 into the hour: the earlier", "2027-11-07T07:30:00.000Z",
       QDateTimeEdit::HourSection, "1", QTime(1, 30), "2027-11-07T05:30:00.000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PublishTimeEdit edit;
    edit.setMoment(testing::at(c.set));
    edit.setFocus();
    edit.setSelectedSection(c.section);
    QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
    QTest::keyClick(&edit, Qt::Key_Tab);
    EXPECT_EQ(edit.time(), c.shown) << edit.text().toStdString();
    EXPECT_EQ(formatTimestamp(edit.moment()), c.expected);
  }
  // A new wall-clock time in the repeated hour, from another day: the earlier.
  PublishTimeEdit edit;
  edit.setMoment(testing::at("2027-11-08T06:30:00.000Z"));
  edit.setDate(QDate(2027, 11, 7));
  EXPECT_EQ(formatTimestamp(edit.moment()), "2027-11-07T05:30:00.000Z");
  // The later 1:30 moved to another hour and back is the post's own time again.
  edit.setMoment(testing::at("2027-11-07T06:30:00.000Z"));
  edit.setTime(QTime(9, 30));
  edit.setTime(QTime(1, 30));
  EXPECT_EQ(formatTimestamp(edit.moment()), "2027-11-07T06:30:00.000Z");
}

TEST(PublishTimeEdit, ATypedTimeInTheSkippedHourBecomesTheFirstTimeAfterTheGap) {
  struct Case {
    const char* zone;
    QLocale locale;
    const char* set;  // 1:30 local on the day the clocks go forward
    const char* typed;
    QString shown;
    const char* expected;
  };
  const Case cases[] = {
      {"America/New_York", QLocale(QLocale::English, QLocale::UnitedStates),
       "2027-03-14T06:30:00.000Z", "2", QStringLiteral("3/14/27 3:00 AM"),
       "2027-03-14T07:00:00.000Z"},
      {"Europe/Berlin", QLocale(QLocale::German, QLocale::Germany), "2027-03-28T00:30:00.000Z",
       "02", QStringLiteral("28.03.27 03:00"), "2027-03-28T01:00:00.000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    const ScopedFormatLocale pinned{"en_US", c.zone};
    const ScopedQtLocale qt(c.locale);
    PublishTimeEdit edit;
    edit.setMoment(testing::at(c.set));
    edit.setFocus();
    edit.setSelectedSection(QDateTimeEdit::HourSection);
    QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
    // The moment is the first one after the gap as soon as the hour is typed.
    EXPECT_EQ(formatTimestamp(edit.moment()), c.expected);
    // The text shows it once the typing ends.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), c.shown);
    EXPECT_EQ(formatTimestamp(edit.moment()), c.expected);
  }
}

TEST(PublishTimeEdit, AWholeTimeTypedIntoTheSkippedHourKeepsItsDate) {
  const ScopedFormatLocale pinned{"en_US", "America/New_York"};
  const ScopedQtLocale qt(QLocale(QLocale::English, QLocale::UnitedStates));
  PublishTimeEdit edit;
  edit.setMoment(testing::at("2027-01-05T14:00:00.000Z"));  // 1/5/27 9:00 AM
  edit.setFocus();
  edit.setSelectedSection(QDateTimeEdit::MonthSection);
  // Each section moves on to the next once it is full.
  QTest::keyClicks(&edit, QStringLiteral("31427230"));
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(edit.text(), QStringLiteral("3/14/27 3:00 AM"));
  EXPECT_EQ(formatTimestamp(edit.moment()), "2027-03-14T07:00:00.000Z");
}

TEST(PublishTimeEdit, TypingInALocaleWithItsOwnDigitsShowsThem) {
  const ScopedFormatLocale pinned{"ar_EG", "Africa/Cairo"};
  const ScopedQtLocale qt(QLocale(QLocale::Arabic, QLocale::Egypt));
  PublishTimeEdit edit;
  edit.setMoment(testing::at("2027-07-20T17:00:00.000Z"));  // 8:00 PM in Cairo
  const QString shown = edit.text();
  EXPECT_TRUE(shown.contains(QString::fromUtf8("\u0662\u0660\u0662\u0667"))) << shown.toStdString();
  // The whole date fits the field at its size.
  edit.resize(edit.sizeHint());
  EXPECT_GE(edit.findChild<QLineEdit*>()->width(), edit.fontMetrics().horizontalAdvance(shown) + 4);
  edit.setFocus();
  // Digits typed on a Latin keyboard are the locale's digits.
  edit.setSelectedSection(QDateTimeEdit::MinuteSection);
  QTest::keyClicks(&edit, QStringLiteral("45"));
  EXPECT_EQ(edit.time(), QTime(20, 45));
  edit.setSelectedSection(QDateTimeEdit::YearSection);
  QTest::keyClicks(&edit, QStringLiteral("2028"));
  EXPECT_EQ(edit.date(), QDate(2028, 7, 20));
  const QString typed = edit.text();
  for (const QChar c : typed) EXPECT_FALSE(c >= u'0' && c <= u'9') << typed.toStdString();
  EXPECT_TRUE(typed.contains(QString::fromUtf8("\u0662\u0660\u0662\u0668"))) << typed.toStdString();
  EXPECT_TRUE(typed.contains(QString::fromUtf8("\u0664\u0665"))) << typed.toStdString();
}

// Real key events for every character, the locale's own digits and letters
// included (QTest::keyClicks takes Latin text only), with Shift pressed on
// its own first where a US keyboard needs it, as a person types.
void typeKeys(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    Qt::Key key = Qt::Key_unknown;
    if (c.isDigit())
      key = Qt::Key(Qt::Key_0 + c.digitValue());
    else if (c.unicode() < 128)
      key = Qt::Key(c.toUpper().unicode());
    const bool shifted = c == u':' || (c.unicode() < 128 && c.isUpper());
    const Qt::KeyboardModifiers modifiers = shifted ? Qt::ShiftModifier : Qt::NoModifier;
    if (shifted) QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_Shift, QString(), modifiers);
    QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), modifiers);
    QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), modifiers);
    if (shifted) QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_Shift, QString(), {});
  }
}

TEST(PublishTimeEdit, AWholeTimeTypedInTheLocalesOrderIsTheTimeTyped) {
  // Each field starts on the bound, a winter evening or morning: the month,
  // day or year typed first would on its own name a time before it.
  struct Case {
    const char* name;
    const char* locale;
    const char* zone;
    QDateTime start;  // the field's time and its bound, on the zone's clock
    enum { firstSection, wholeText, dayAndMark } from;
    QString typed;
    QDateTime expected;
  };
  // Minutes other than the ones typed, so that each typed minute shows.
  const QDateTime evening = wall(QDate(2026, 12, 19), QTime(20, 43));
  const QDateTime morning = wall(QDate(2026, 12, 19), QTime(9, 17));
  const Case cases[] = {
      {"en_US, AM into a PM field", "en_US", "America/New_York", evening, Case::wholeText,
       QStringLiteral("3/14/27 8:00 AM"), wall(QDate(2027, 3, 14), QTime(8, 0))},
      {"en_US, PM into an AM field", "en_US", "America/New_York", morning, Case::firstSection,
       QStringLiteral("1/2/27 9:15 pm"), wall(QDate(2027, 1, 2), QTime(21, 15))},
      {"en_US, the date alone", "en_US", "America/New_York", evening, Case::firstSection,
       QStringLiteral("3/14/27"), wall(QDate(2027, 3, 14), QTime(20, 43))},
      {"en_GB", "en_GB", "Europe/London", evening, Case::wholeText,
       QStringLiteral("14/03/2027 08:30"), wall(QDate(2027, 3, 14), QTime(8, 30))},
      {"de_DE, one-digit sections", "de_DE", "Europe/Berlin", evening, Case::firstSection,
       QStringLiteral("5.1.27 7:05"), wall(QDate(2027, 1, 5), QTime(7, 5))},
      {"ja_JP", "ja_JP", "Asia/Tokyo", evening, Case::wholeText, QStringLiteral("2027/1/3 9:00"),
       wall(QDate(2027, 1, 3), QTime(9, 0))},
      {"ar_EG, Latin digits and AM", "ar_EG", "Africa/Cairo", evening, Case::firstSection,
       QStringLiteral("14/3/2027 8:30 AM"), wall(QDate(2027, 3, 14), QTime(8, 30))},
      {"ar_EG, over the day and its mark", "ar_EG", "Africa/Cairo", evening, Case::dayAndMark,
       QStringLiteral("25"), wall(QDate(2026, 12, 25), QTime(20, 43))},
      {"ar_EG, its own digits and AM text", "ar_EG", "Africa/Cairo", evening, Case::wholeText,
       QString::fromUtf8("\u0661\u0664/\u0663/\u0662\u0660\u0662\u0667 "
                         "\u0668:\u0663\u0660 \u0635"),
       wall(QDate(2027, 3, 14), QTime(8, 30))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedFormatLocale pinned{c.locale, c.zone};
    const ScopedQtLocale qt{QLocale(QString::fromLatin1(c.locale))};
    const Timestamp start = at(c.start.date(), c.start.time());
    PublishTimeEdit edit;
    edit.setBound(start);
    edit.setMoment(start);
    edit.show();
    edit.setFocus();
    if (c.from == Case::wholeText) {
      QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    } else if (c.from == Case::dayAndMark) {
      // A double click's word: the day's digits and the bidi mark after them.
      edit.findChild<QLineEdit*>()->setSelection(0, 3);
    } else {
      edit.setSelectedSection(edit.sectionAt(0));
    }
    typeKeys(&edit, c.typed);
    EXPECT_EQ(edit.dateTime(), c.expected) << edit.text().toStdString();
    QTest::keyClick(&edit, Qt::Key_Tab);
    EXPECT_EQ(edit.dateTime(), c.expected) << edit.text().toStdString();
    EXPECT_EQ(edit.moment(), at(c.expected.date(), c.expected.time()));
    EXPECT_EQ(edit.text(), QLocale().toString(c.expected, edit.displayFormat()));
  }
}

TEST(PublishTimeEdit, TheAmPmSectionTakesTheFirstLettersOfEitherHalf) {
  const ScopedFormatLocale pinned{"en_US", "America/New_York"};
  const ScopedQtLocale qt(QLocale(QLocale::English, QLocale::UnitedStates));
  PublishTimeEdit edit;
  edit.setDateTime(wall(kDay, QTime(20, 0)));
  edit.show();
  edit.setFocus();
  edit.setSelectedSection(QDateTimeEdit::AmPmSection);
  const std::pair<const char*, QTime> steps[] = {
      {"a", QTime(8, 0)},   // the morning
      {"m", QTime(8, 0)},   // the rest of "AM"
      {"x", QTime(8, 0)},   // begins neither: not taken
      {"P", QTime(20, 0)},  // starts anew
      {"A", QTime(8, 0)},
  };
  for (const auto& [letter, expected] : steps) {
    QTest::keyClicks(&edit, QString::fromLatin1(letter));
    EXPECT_EQ(edit.time(), expected) << letter << " " << edit.text().toStdString();
    EXPECT_EQ(edit.currentSection(), QDateTimeEdit::AmPmSection) << letter;
  }
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(edit.text(), QStringLiteral("6/12/31 8:00 AM"));
}

TEST(PublishTimeEdit, ArrowsStepOverTheSkippedHour) {
  const ScopedFormatLocale pinned{"en_US", "America/New_York"};
  PublishTimeEdit edit;
  edit.setMoment(testing::at("2027-03-14T06:30:00.000Z"));  // 1:30 EST
  edit.setCurrentSection(QDateTimeEdit::HourSection);
  edit.stepBy(1);
  EXPECT_EQ(edit.time(), QTime(3, 30));
  EXPECT_EQ(formatTimestamp(edit.moment()), "2027-03-14T07:30:00.000Z");
  edit.stepBy(-1);
  EXPECT_EQ(edit.time(), QTime(1, 30));
  EXPECT_EQ(formatTimestamp(edit.moment()), "2027-03-14T06:30:00.000Z");
  // A day stepped into the gap lands on the first time after it.
  edit.setMoment(testing::at("2027-03-13T07:30:00.000Z"));  // 2:30 the day before
  edit.setCurrentSection(QDateTimeEdit::DaySection);
  edit.stepBy(1);
  EXPECT_EQ(edit.dateTime(), wall(QDate(2027, 3, 14), QTime(3, 0)));
}

// A click of the mouse on the field's text just before the character at
// `position` (or after the last).
void clickAt(PublishTimeEdit& edit, int position) {
  QLineEdit* line = edit.findChild<QLineEdit*>();
  const int y = line->height() / 2;
  for (int x = 0; x < line->width(); ++x) {
    if (line->cursorPositionAt(QPoint(x, y)) == position) {
      QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, y));
      return;
    }
  }
  ADD_FAILURE() << "no point of the text at " << position;
}

// A field in `zone` and `locale` (both Qt's and ICU's), shown and focused at
// `start`, which is its bound too.
struct Field {
  Field(const char* locale, const char* zone, const char* start, std::string dateLocale = {})
      : pinned(locale, zone), qt(QLocale(QString::fromLatin1(locale))), edit(dateLocale) {
    edit.setBound(testing::at(start));
    edit.setMoment(testing::at(start));
    edit.show();
    edit.setFocus();
  }
  ScopedFormatLocale pinned;
  ScopedQtLocale qt;
  PublishTimeEdit edit;
};

TEST(PublishTimeEdit, NothingShownChangesWhileTypingAndOnlyTheTypedTimeLeavesTheGap) {
  // Each field starts at 2:44 in the morning of a winter day; the day typed
  // is the one the clocks go forward, whose 2 AM hour does not exist.
  struct Case {
    const char* name;
    const char* locale;
    const char* zone;
    const char* start;
    QString date;  // typed first: the time shown must not change with it
    QString shownAfterDate;
    QString time;
    QString shown;
    const char* stored;
  };
  const Case cases[] = {
      {"New York, an evening", "en_US", "America/New_York", "2026-12-29T07:44:00.000Z",
       QStringLiteral("3/14/27"), QStringLiteral("3/14/27 2:44 AM"), QStringLiteral(" 8:30 PM"),
       QStringLiteral("3/14/27 8:30 PM"), "2027-03-15T00:30:00.000Z"},
      {"New York, an afternoon", "en_US", "America/New_York", "2026-12-29T07:44:00.000Z",
       QStringLiteral("3/14/27"), QStringLiteral("3/14/27 2:44 AM"), QStringLiteral(" 2:30 PM"),
       QStringLiteral("3/14/27 2:30 PM"), "2027-03-14T18:30:00.000Z"},
      {"New York, into the gap", "en_US", "America/New_York", "2026-12-29T07:44:00.000Z",
       QStringLiteral("3/14/27"), QStringLiteral("3/14/27 2:44 AM"), QStringLiteral(" 2:30 AM"),
       QStringLiteral("3/14/27 3:00 AM"), "2027-03-14T07:00:00.000Z"},
      {"Berlin in en_US", "en_US", "Europe/Berlin", "2026-12-29T01:44:00.000Z",
       QStringLiteral("3/28/27"), QStringLiteral("3/28/27 2:44 AM"), QStringLiteral(" 8:30 PM"),
       QStringLiteral("3/28/27 8:30 PM"), "2027-03-28T18:30:00.000Z"},
      {"Berlin in de_DE", "de_DE", "Europe/Berlin", "2026-12-29T01:44:00.000Z",
       QStringLiteral("28.03.27"), QStringLiteral("28.03.27 02:44"), QStringLiteral(" 14:00"),
       QStringLiteral("28.03.27 14:00"), "2027-03-28T12:00:00.000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field field(c.locale, c.zone, c.start);
    PublishTimeEdit& edit = field.edit;
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    typeKeys(&edit, c.date);
    EXPECT_EQ(edit.text(), c.shownAfterDate);
    typeKeys(&edit, c.time);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), c.shown);
    EXPECT_EQ(formatTimestamp(edit.moment()), c.stored);
    EXPECT_FALSE(edit.problem());
  }
}

TEST(PublishTimeEdit, AClickIntoASectionStartsItAnewWithTheFirstDigitTyped) {
  // "12/30/26 4:15 PM": the month at 0-2, the day at 3-5, the year at 6-8,
  // the hour at 9-10, the minute at 11-13, AM/PM at 14-16.
  struct Case {
    const char* name;
    const char* start;
    int click;
    QString typed;
    QDateTime expected;
  };
  const Case cases[] = {
      {"month, before it", "2026-12-30T21:15:00.000Z", 0, QStringLiteral("3/14/27"),
       wall(QDate(2027, 3, 14), QTime(16, 15))},
      {"month, inside it", "2026-12-30T21:15:00.000Z", 1, QStringLiteral("3/14/27"),
       wall(QDate(2027, 3, 14), QTime(16, 15))},
      {"month, after it", "2026-12-30T21:15:00.000Z", 2, QStringLiteral("3/14/27"),
       wall(QDate(2027, 3, 14), QTime(16, 15))},
      {"month of 1/5/27", "2027-01-05T21:15:00.000Z", 0, QStringLiteral("3/14/27"),
       wall(QDate(2027, 3, 14), QTime(16, 15))},
      {"month, one digit", "2026-12-30T21:15:00.000Z", 1, QStringLiteral("1/2/27"),
       wall(QDate(2027, 1, 2), QTime(16, 15))},
      {"day", "2026-12-30T21:15:00.000Z", 4, QStringLiteral("5"),
       wall(QDate(2026, 12, 5), QTime(16, 15))},
      {"year", "2026-12-30T21:15:00.000Z", 7, QStringLiteral("27"),
       wall(QDate(2027, 12, 30), QTime(16, 15))},
      {"hour, before its separator", "2026-12-30T21:15:00.000Z", 10, QStringLiteral("9"),
       wall(QDate(2026, 12, 30), QTime(21, 15))},
      {"minute", "2026-12-30T21:15:00.000Z", 12, QStringLiteral("7"),
       wall(QDate(2026, 12, 30), QTime(16, 7))},
      {"AM/PM", "2026-12-30T21:15:00.000Z", 15, QStringLiteral("a"),
       wall(QDate(2026, 12, 30), QTime(4, 15))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field field("en_US", "America/New_York", c.start);
    PublishTimeEdit& edit = field.edit;
    // A section other than the one clicked is the current one first.
    edit.setSelectedSection(QDateTimeEdit::MinuteSection);
    clickAt(edit, c.click);
    typeKeys(&edit, c.typed);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.dateTime(), c.expected) << edit.text().toStdString();
  }
}

TEST(PublishTimeEdit, DigitsKeepToTheirSectionAndADayTheMonthLacksIsRefusedInWords) {
  struct Case {
    const char* name;
    const char* locale;
    const char* zone;
    const char* dateLocale;
    QDateTimeEdit::Section from;  // NoSection: over the whole text
    QString typed;
    std::optional<QDateTime> expected;  // none: refused
    QString shown;                      // as typed, for a refused day
    std::vector<QString> named;         // in the refusal's words
    QDateTime kept;                     // the last real time typed before it
  };
  const Case cases[] = {
      {"four digits where two are shown",
       "en_US",
       "America/New_York",
       "en_US",
       QDateTimeEdit::NoSection,
       QStringLiteral("01/09/2027 06:40 PM"),
       wall(QDate(2027, 1, 9), QTime(18, 40)),
       {},
       {},
       {}},
      {"the year alone in four digits",
       "en_US",
       "America/New_York",
       "en_US",
       QDateTimeEdit::YearSection,
       QStringLiteral("2027"),
       wall(QDate(2027, 12, 19), QTime(20, 43)),
       {},
       {},
       {}},
      {"a month's digit too many",
       "en_US",
       "America/New_York",
       "en_US",
       QDateTimeEdit::MonthSection,
       QStringLiteral("13"),
       wall(QDate(2026, 1, 19), QTime(20, 43)),
       {},
       {},
       {}},
      {"February 30",
       "en_US",
       "America/New_York",
       "en_US",
       QDateTimeEdit::NoSection,
       QStringLiteral("2/30/27 10:00 AM"),
       std::nullopt,
       QStringLiteral("2/30/27 10:00 AM"),
       {QStringLiteral("30"), QStringLiteral("February 2027"), QStringLiteral("28")},
       wall(QDate(2026, 2, 19), QTime(20, 43))},
      {"Esfand 30 of 1406",
       "fa_IR",
       "Asia/Tehran",
       "fa_IR@calendar=persian",
       QDateTimeEdit::NoSection,
       QStringLiteral("1406/12/30 10:00"),
       std::nullopt,
       QString::fromUtf8(
           "\u06f1\u06f4\u06f0\u06f6/\u06f1\u06f2/\u06f3\u06f0 \u06f1\u06f0:\u06f0\u06f0"),
       {QString::fromUtf8("\u0627\u0633\u0641\u0646\u062f"),
        QString::fromUtf8("\u06f1\u06f4\u06f0\u06f6"), QString::fromUtf8("\u06f2\u06f9")},
       wall(QDate(2028, 3, 18), QTime(20, 43))},
      {"Esfand 29 of 1406",
       "fa_IR",
       "Asia/Tehran",
       "fa_IR@calendar=persian",
       QDateTimeEdit::NoSection,
       QStringLiteral("1406/12/29 10:00"),
       wall(QDate(2028, 3, 19), QTime(10, 0)),
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A winter evening: 12/19/26 8:43 PM in New York, 1405/9/28 in Tehran.
    Field field(c.locale, c.zone,
                std::string(c.zone) == "Asia/Tehran" ? "2026-12-19T17:13:00.000Z"
                                                     : "2026-12-20T01:43:00.000Z",
                c.dateLocale);
    PublishTimeEdit& edit = field.edit;
    if (c.from == QDateTimeEdit::NoSection) {
      QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    } else {
      edit.setSelectedSection(c.from);
    }
    typeKeys(&edit, c.typed);
    QTest::keyClick(&edit, Qt::Key_Return);
    if (c.expected) {
      EXPECT_EQ(edit.dateTime(), *c.expected) << edit.text().toStdString();
      EXPECT_FALSE(edit.problem()) << edit.problem()->toStdString();
      continue;
    }
    // The text stays as typed, no other day takes the typed time, and the
    // words name the day, the month and the days it has.
    EXPECT_EQ(edit.text(), c.shown);
    EXPECT_EQ(edit.dateTime(), c.kept);
    ASSERT_TRUE(edit.problem());
    for (const QString& word : c.named)
      EXPECT_TRUE(edit.problem()->contains(word)) << edit.problem()->toStdString();
  }
}

TEST(PublishTimeEdit, AmPmTextsSharingALetterWaitForTheNext) {
  struct Case {
    const char* locale;
    const char* zone;
    QString format;
    QString first, morning, afternoon;  // the shared letter, then each text's next
  };
  const Case cases[] = {
      {"ja_JP", "Asia/Tokyo", QStringLiteral("yyyy/MM/dd AP h:mm"), QString::fromUtf8("\u5348"),
       QString::fromUtf8("\u524d"), QString::fromUtf8("\u5f8c")},
      {"ko_KR", "Asia/Seoul", QString(), QString::fromUtf8("\uc624"), QString::fromUtf8("\uc804"),
       QString::fromUtf8("\ud6c4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    Field field(c.locale, c.zone, "2026-12-19T00:30:00.000Z");  // 9:30 in the morning
    PublishTimeEdit& edit = field.edit;
    if (!c.format.isEmpty()) edit.setDisplayFormat(c.format);
    edit.setSelectedSection(QDateTimeEdit::AmPmSection);
    typeKeys(&edit, c.first);
    EXPECT_EQ(edit.time(), QTime(9, 30));
    EXPECT_EQ(edit.currentSection(), QDateTimeEdit::AmPmSection);
    typeKeys(&edit, c.afternoon);
    EXPECT_EQ(edit.time(), QTime(21, 30)) << edit.text().toStdString();
    typeKeys(&edit, c.first + c.morning);
    EXPECT_EQ(edit.time(), QTime(9, 30)) << edit.text().toStdString();
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_TRUE(edit.text().contains(QLocale().amText())) << edit.text().toStdString();
  }
}

TEST(PublishTimeEdit, AClickAfterTheTypingMovedOnTakesTheNextSeparatorAsTyped) {
  Field field("en_US", "America/New_York", "2026-12-30T21:15:00.000Z");  // 12/30/26 4:15 PM
  PublishTimeEdit& edit = field.edit;
  edit.setSelectedSection(QDateTimeEdit::MonthSection);
  // "3" fills the month and moves on to the day; a click between the "3" and
  // its "/" goes back to the month, and the "/" typed there moves on again.
  typeKeys(&edit, QStringLiteral("3"));
  EXPECT_EQ(edit.currentSection(), QDateTimeEdit::DaySection);
  clickAt(edit, 1);
  EXPECT_EQ(edit.currentSection(), QDateTimeEdit::MonthSection);
  typeKeys(&edit, QStringLiteral("/14/27"));
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(edit.dateTime(), wall(QDate(2027, 3, 14), QTime(16, 15))) << edit.text().toStdString();
}

TEST(PublishTimeEdit, ThePersianFieldTakesEachScriptsDigits) {
  const std::pair<const char*, QString> cases[] = {
      {"Latin", QStringLiteral("1406/1/5 10:00")},
      {"Extended Arabic-Indic",
       QString::fromUtf8("\u06f1\u06f4\u06f0\u06f6/\u06f1/\u06f5 \u06f1\u06f0:\u06f0\u06f0")},
      {"Arabic-Indic",
       QString::fromUtf8("\u0661\u0664\u0660\u0666/\u0661/\u0665 \u0661\u0660:\u0660\u0660")},
  };
  for (const auto& [name, typed] : cases) {
    SCOPED_TRACE(name);
    Field field("fa_IR", "Asia/Tehran", "2026-12-19T17:13:00.000Z", "fa_IR@calendar=persian");
    PublishTimeEdit& edit = field.edit;
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    typeKeys(&edit, typed);
    QTest::keyClick(&edit, Qt::Key_Return);
    // 5 Farvardin 1406 is 25 March 2027.
    EXPECT_EQ(edit.dateTime(), wall(QDate(2027, 3, 25), QTime(10, 0))) << edit.text().toStdString();
    EXPECT_EQ(formatTimestamp(edit.moment()), "2027-03-25T06:30:00.000Z");
  }
}

TEST(PublishTimeEdit, CalendarsQtLacksAreTypedShownAndPickedInTheirOwnDates) {
  struct Case {
    const char* locale;
    const char* zone;
    const char* dateLocale;
    QString typed;   // in the locale's calendar
    const char* at;  // the instant it names
    QString year;    // as the field and the popup write it
    int typedDay;    // the typed day's place in its month
    int pickDay;     // a day of that month, picked in the popup
    QDate picked;    // its civil date
  };
  const Case cases[] = {
      {"th_TH", "Asia/Bangkok", "th_TH@calendar=buddhist", QStringLiteral("20/3/2570 15:05"),
       "2027-03-20T08:05:00.000Z", QStringLiteral("2570"), 20, 25, QDate(2027, 3, 25)},
      {"th_TH", "Asia/Bangkok", "th_TH@calendar=buddhist", QStringLiteral("20/3/70 15:05"),
       "2027-03-20T08:05:00.000Z", QStringLiteral("2570"), 20, 25, QDate(2027, 3, 25)},
      // 1 Ramadan 1448 in Umm al-Qura is 8 February 2027.
      {"ar_SA", "Asia/Riyadh", "ar_SA@calendar=islamic-umalqura",
       QStringLiteral("1/9/1448 10:00 AM"), "2027-02-08T07:00:00.000Z",
       QString::fromUtf8("\u0661\u0664\u0664\u0668"), 1, 10, QDate(2027, 2, 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    Field field(c.locale, c.zone, "2026-12-19T05:00:00.000Z", c.dateLocale);
    PublishTimeEdit& edit = field.edit;
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    typeKeys(&edit, c.typed);
    QTest::keyClick(&edit, Qt::Key_Return);
    const Timestamp typed = edit.moment();
    EXPECT_EQ(formatTimestamp(typed), c.at) << edit.text().toStdString();
    const QString shown = edit.text();
    EXPECT_TRUE(shown.contains(c.year)) << shown.toStdString();

    // The stored instant shows as the same text, and reads back the same.
    PublishTimeEdit again(c.dateLocale);
    again.setMoment(testing::at(c.at));
    EXPECT_EQ(again.text(), shown);
    EXPECT_EQ(again.moment(), typed);

    // The popup shows that month in that calendar: its title's year, its own
    // days from the first, and a day picked there is that day.
    edit.showCalendar();
    PublishTimePicker* picker = edit.calendarWidget();
    EXPECT_TRUE(picker->title().contains(c.year)) << picker->title().toStdString();
    const std::vector<QDate> days = picker->daysShown();
    const auto typedDay = std::find(days.begin(), days.end(), edit.date());
    ASSERT_NE(typedDay, days.end());
    EXPECT_EQ(typedDay - days.begin(), c.typedDay - 1);
    QToolButton* day = picker->dayButton(c.picked);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(std::find(days.begin(), days.end(), c.picked) - days.begin(), c.pickDay - 1);
    QTest::mouseClick(day, Qt::LeftButton);
    EXPECT_EQ(edit.date(), c.picked);
    EXPECT_EQ(edit.time(), QTime(c.zone == std::string("Asia/Riyadh") ? 10 : 15,
                                 c.zone == std::string("Asia/Riyadh") ? 0 : 5));
  }
}

TEST(PublishTimeEdit, ThePersianPopupStartsOnSaturdayAndMarksFridayAsTheWeekend) {
  Field field("fa_IR", "Asia/Tehran", "2026-12-19T17:13:00.000Z", "fa_IR@calendar=persian");
  PublishTimeEdit& edit = field.edit;
  edit.showCalendar();
  PublishTimePicker* picker = edit.calendarWidget();
  EXPECT_TRUE(picker->isWeekend(Qt::Friday));
  EXPECT_FALSE(picker->isWeekend(Qt::Saturday));
  EXPECT_FALSE(picker->isWeekend(Qt::Sunday));
  for (const QDate day : picker->daysShown())
    EXPECT_EQ(picker->dayButton(day)->property("weekend").toBool(), day.dayOfWeek() == Qt::Friday)
        << day.toString(Qt::ISODate).toStdString();
  // The month is Azar 1405, from 22 November 2026.
  EXPECT_EQ(picker->daysShown().front(), QDate(2026, 11, 22));
  picker->hide();
}

TEST(PublishTimeEdit, EveryCalendarShowsTheStoredTimeAndTakesItsOwnTextBack) {
  // In each, a time shown and typed back over the whole text is the same
  // instant: the Hebrew one in a leap year's Adar II, the Japanese in its era.
  struct Case {
    const char* locale;
    const char* zone;
    const char* dateLocale;
  };
  const Case cases[] = {
      {"en_US", "America/New_York", "en_US@calendar=gregorian"},
      {"th_TH", "Asia/Bangkok", "th_TH@calendar=buddhist"},
      {"th_TH", "Asia/Bangkok", "th_TH@calendar=gregorian"},
      {"ar_SA", "Asia/Riyadh", "ar_SA@calendar=islamic-umalqura"},
      {"ar_SA", "Asia/Riyadh", "ar_SA@calendar=islamic-civil"},
      {"ar_SA", "Asia/Riyadh", "ar_SA@calendar=islamic"},
      {"fa_IR", "Asia/Tehran", "fa_IR@calendar=persian"},
      {"he_IL", "Asia/Jerusalem", "he_IL@calendar=hebrew"},
      {"ja_JP", "Asia/Tokyo", "ja_JP@calendar=japanese"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dateLocale);
    for (const char* at : {"2027-03-10T09:25:00.000Z", "2027-09-30T21:07:00.000Z"}) {
      SCOPED_TRACE(at);
      Field field(c.locale, c.zone, "2026-12-19T05:00:00.000Z", c.dateLocale);
      PublishTimeEdit& edit = field.edit;
      edit.setMoment(testing::at(at));
      const QString shown = edit.text();
      edit.setMoment(testing::at("2026-12-19T05:00:00.000Z"));
      QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
      typeKeys(&edit, shown);
      QTest::keyClick(&edit, Qt::Key_Return);
      EXPECT_EQ(edit.text(), shown);
      EXPECT_EQ(formatTimestamp(edit.moment()), at) << shown.toStdString();
      EXPECT_FALSE(edit.problem());
    }
  }
}

}  // namespace
}  // namespace larkwell
