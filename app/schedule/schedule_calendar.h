#pragma once
// ScheduleCalendar: the calendar the schedule's views compute with. Its
// arithmetic (adding days, start of a day, a wall-clock time on a day) goes
// through the model's CalendarContext, so a skipped wall time moves to the
// next valid one and a repeated one takes the earlier; on top of that it
// knows what the views ask of a calendar: weekdays, where weeks begin,
// weekend days, the fields of a date, and dates written in the user's locale.
//
// The first weekday and weekend days come from ICU's default locale when the
// calendar is made, unless a first weekday is given (tests pin both kinds).
// Immutable once made; the views use it on the main thread.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

#include "core/foundation/calendar.h"
#include "core/foundation/timestamp.h"

namespace larkwell {

class ScheduleCalendar {
 public:
  // Weekday numbers run from 1 (Sunday) to 7 (Saturday).
  explicit ScheduleCalendar(std::shared_ptr<const CalendarContext> zone,
                            std::optional<int> firstWeekday = std::nullopt);
  ~ScheduleCalendar();
  ScheduleCalendar(const ScheduleCalendar&) = delete;
  ScheduleCalendar& operator=(const ScheduleCalendar&) = delete;

  const CalendarContext& context() const { return *zone_; }
  int firstWeekday() const { return firstWeekday_; }

  std::optional<Timestamp> startOfDay(Timestamp t) const { return zone_->startOfDay(t); }
  std::optional<Timestamp> addingDays(Timestamp t, int64_t days) const {
    return zone_->adding(t, CalendarContext::Unit::day, days);
  }
  // The day that holds `day` at hour:minute:00.
  std::optional<Timestamp> settingTime(Timestamp day, int hour, int minute) const {
    return zone_->settingTime(day, hour, minute);
  }
  // The first moment of the date `days` dates after the one holding `t`.
  std::optional<Timestamp> startOfDayAfter(Timestamp t, int64_t days) const {
    return zone_->startOfDayAfter(t, days);
  }
  // The first moment of the calendar month that holds `t`.
  std::optional<Timestamp> startOfMonth(Timestamp t) const { return zone_->startOfMonth(t); }

  struct Fields {
    int year = 0;
    int month = 0;  // from 1, in the calendar's own months
    int day = 0;
    int weekday = 0;  // 1 (Sunday) to 7
    int hour = 0;
    int minute = 0;
  };
  std::optional<Fields> fields(Timestamp t) const;
  bool isWeekend(Timestamp t) const;
  bool sameDay(Timestamp a, Timestamp b) const;

  // `t` in the user's locale by an ICU skeleton ("yMMMM" gives "March 2026"),
  // in this calendar's zone.
  QString format(Timestamp t, const char16_t* skeleton) const;
  // The short weekday names, Sunday first.
  QStringList shortWeekdayNames() const;

 private:
  struct Icu;
  std::shared_ptr<const CalendarContext> zone_;
  int firstWeekday_ = 1;
  std::string locale_;
  std::unique_ptr<Icu> icu_;
};

}  // namespace larkwell
