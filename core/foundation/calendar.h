#pragma once
// CalendarContext: date arithmetic in the user's time zone and calendar
// (ICU). Adding days, weeks or months keeps the wall-clock time across
// a change of daylight saving time, and a month added to the 31st lands on the
// last day of a shorter month. A wall-clock time that a zone skips moves to the
// next valid time; one that it repeats takes its first occurrence.
//
// Immutable once made: any thread may use one context.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/foundation/timestamp.h"

namespace larkwell {

// The calendars the views and the publishing-time picker share. A locale's
// own calendar is used where Qt's picker has it too; for any other (Buddhist,
// Umm al-Qura, ...) dates are Gregorian everywhere, so the picker never takes
// a year in an era the views do not show.
enum class CalendarSystem { gregorian, persian, islamicCivil };

// The calendar for an ICU locale name ("fa_IR", "th_TH").
CalendarSystem calendarSystemOf(const std::string& localeName);
// `localeName` with that calendar as its keyword ("th_TH@calendar=gregorian"):
// the locale every date format and calendar is built with.
std::string dateLocaleOf(const std::string& localeName);
// `localeName` with `system` as its calendar.
std::string dateLocaleOf(const std::string& localeName, CalendarSystem system);
// Whether that calendar is the locale's own (false where Gregorian stands in).
bool isOwnCalendarOf(const std::string& localeName);
// The same for ICU's default locale.
CalendarSystem userCalendarSystem();
std::string userDateLocale();

class CalendarContext {
 public:
  enum class Unit { day, weekOfYear, month };

  // A time as the zone's clock shows it, to the minute (month and day from 1).
  struct WallClock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool operator==(const WallClock&) const = default;
  };
  // Which of the two instants a repeated wall-clock time means.
  enum class Repeated { earlier, later };

  // The time zone this process runs in (TZ, else the system's setting), on
  // the user's calendar.
  static std::shared_ptr<const CalendarContext> current();
  // A zone by its identifier ("Europe/Berlin"); std::invalid_argument for one
  // the system's zone database does not hold and that is no POSIX rule. The
  // calendar is the user's unless one is given.
  explicit CalendarContext(std::string_view timeZoneId,
                           std::optional<CalendarSystem> system = std::nullopt);
  ~CalendarContext();
  CalendarContext(const CalendarContext&) = delete;
  CalendarContext& operator=(const CalendarContext&) = delete;

  const std::string& timeZoneId() const { return zoneId_; }
  CalendarSystem system() const { return system_; }

  // `t` moved by `amount` units; none when the calendar cannot compute it.
  std::optional<Timestamp> adding(Timestamp t, Unit unit, int64_t amount) const;
  // The first moment of the local day that holds `t`.
  std::optional<Timestamp> startOfDay(Timestamp t) const;
  // The first moment of the date `days` dates after the one that holds `t`:
  // each date's own start, even where a zone's day begins after midnight.
  std::optional<Timestamp> startOfDayAfter(Timestamp t, int64_t days) const;
  // The first moment of the month (in this calendar) that holds `t`.
  std::optional<Timestamp> startOfMonth(Timestamp t) const;
  // The local day that holds `day`, at hour:minute:00.000.
  std::optional<Timestamp> settingTime(Timestamp day, int hour, int minute) const;

  // The wall-clock time this zone shows at `t` (seconds dropped), with its
  // date on the Gregorian calendar whatever the user's: the civil date that
  // Qt's dates and the stored times are written in.
  std::optional<WallClock> wallClock(Timestamp t) const;
  // The instant this zone shows as `wall`, at second 0. A time the zone skips
  // is the first one after the gap; one it repeats is the earlier of the two
  // unless `repeated` says otherwise. None for fields out of range.
  std::optional<Timestamp> moment(const WallClock& wall,
                                  Repeated repeated = Repeated::earlier) const;

 private:
  struct Zone;
  std::string zoneId_;
  CalendarSystem system_ = CalendarSystem::gregorian;
  std::unique_ptr<Zone> zone_;
};

}  // namespace larkwell
