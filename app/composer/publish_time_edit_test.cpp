#include "app/composer/publish_time_edit.h"

#include <QCalendarWidget>
#include <QLocale>

#include <gtest/gtest.h>

namespace larkwell {
namespace {

// A summer day some years ahead, in local time.
const QDate kDay(2031, 6, 12);

Timestamp at(QDate day, QTime time) {
  return Timestamp::fromMillis(QDateTime(day, time).toMSecsSinceEpoch());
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
    edit.setDateTime(QDateTime(kDay, QTime(18, 5, 42, 370)));
    EXPECT_FALSE(edit.displayFormat().contains(u's')) << edit.displayFormat().toStdString();
    EXPECT_EQ(edit.text(), expected);
  }
  QLocale::setDefault(before);
}

TEST(PublishTimeEdit, ArrowsStopAtTheFirstWholeMinuteFromTheBound) {
  PublishTimeEdit edit;
  edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
  edit.setBound(at(kDay, QTime(14, 15, 30, 500)));
  const QDateTime earliest(kDay, QTime(14, 16));
  EXPECT_EQ(edit.earliest(), earliest);

  edit.setDateTime(QDateTime(kDay, QTime(15, 20)));
  edit.setCurrentSection(QDateTimeEdit::MinuteSection);
  edit.stepBy(-1);
  EXPECT_EQ(edit.dateTime(), QDateTime(kDay, QTime(15, 19)));
  edit.setCurrentSection(QDateTimeEdit::HourSection);
  edit.stepBy(-1);
  EXPECT_EQ(edit.dateTime(), QDateTime(kDay, QTime(14, 19)));
  // An hour further down would be before the bound: it stops at the earliest.
  edit.stepBy(-1);
  EXPECT_EQ(edit.dateTime(), earliest);
  EXPECT_EQ(edit.currentSection(), QDateTimeEdit::HourSection);
  EXPECT_FALSE(edit.stepEnabled() & QAbstractSpinBox::StepDownEnabled);
  EXPECT_TRUE(edit.stepEnabled() & QAbstractSpinBox::StepUpEnabled);

  // A day down from tomorrow lands on the earliest too.
  edit.setDateTime(QDateTime(kDay.addDays(1), QTime(9, 0)));
  edit.setCurrentSection(QDateTimeEdit::DaySection);
  EXPECT_TRUE(edit.stepEnabled() & QAbstractSpinBox::StepDownEnabled);
  edit.stepBy(-1);
  EXPECT_EQ(edit.dateTime(), earliest);

  // A time already before the bound (one that has passed) steps up to it.
  edit.setDateTime(QDateTime(kDay, QTime(13, 0)));
  edit.setCurrentSection(QDateTimeEdit::MinuteSection);
  edit.stepBy(1);
  EXPECT_EQ(edit.dateTime(), earliest);
}

TEST(PublishTimeEdit, TheCalendarOffersNoDayBeforeTheBoundAndAPickKeepsToIt) {
  PublishTimeEdit edit;
  edit.setBound(at(kDay, QTime(14, 15, 30)));
  edit.setDateTime(QDateTime(kDay.addDays(2), QTime(9, 30)));
  QCalendarWidget* calendar = edit.calendarWidget();
  ASSERT_NE(calendar, nullptr);
  QWidget* popup = calendar->parentWidget();
  ASSERT_NE(popup, nullptr);
  popup->show();
  EXPECT_EQ(calendar->minimumDate(), kDay);
  // Opening changed nothing.
  EXPECT_EQ(edit.dateTime(), QDateTime(kDay.addDays(2), QTime(9, 30)));

  // Tomorrow keeps its time; today at 9:30 is before the bound.
  calendar->setSelectedDate(kDay.addDays(1));
  EXPECT_EQ(edit.dateTime(), QDateTime(kDay.addDays(1), QTime(9, 30)));
  EXPECT_EQ(calendar->minimumDate(), kDay);
  calendar->setSelectedDate(kDay);
  EXPECT_EQ(edit.dateTime(), QDateTime(kDay, QTime(14, 16)));
  // Nor can the selection go before the first day.
  calendar->setSelectedDate(kDay.addDays(-1));
  EXPECT_EQ(edit.date(), kDay);
  popup->hide();
}

}  // namespace
}  // namespace larkwell
