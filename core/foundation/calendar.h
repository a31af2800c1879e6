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

// The calendars Qt's QCalendar has as well, for widgets built on Qt's dates.
// The views themselves compute in the calendar ICU gives the locale (below),
// which may be one Qt lacks (Buddhist, Umm al-Qura, Hebrew, ...).
enum class CalendarSystem { gregorian, persian, islamicCivil };

// ICU's type name of the calendar for an ICU locale name: the one its
// "calendar" keyword names, else ICU's default for the locale ("th_TH" gives
// "buddhist", "ar_SA" "islamic-umalqura", "fa_IR" "persian").
std::string calendarTypeOf(const std::string& localeName);
// Qt's counterpart of that calendar: the same calendar where Qt has it, else
// Gregorian, which stands in for it there.
CalendarSystem calendarSystemOf(const std::string& localeName);
// `localeName` with its calendar as the keyword ("th_TH@calendar=buddhist"):
// the locale every date format and calendar is built with.
std::string dateLocaleOf(const std::string& localeName);
// `localeName` with `system` as its calendar.
std::string dateLocaleOf(const std::string& localeName, CalendarSystem system);
// `localeName` with ICU's calendar `type` ("hebrew") as its calendar.
std::string dateLocaleOf(const std::string& localeName, std::string_view type);
// Whether Qt has the locale's calendar (false where Gregorian stands in).
bool isOwnCalendarOf(const std::string& localeName);
// The same for ICU's default locale.
CalendarSystem userCalendarSystem();
std::string userCalendarType();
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
  // The same on ICU's calendar `type` ("buddhist", "islamic-umalqura"); a
  // type ICU does not know is Gregorian.
  CalendarContext(std::string_view timeZoneId, std::string_view type);
  ~CalendarContext();
  CalendarContext(const CalendarContext&) = delete;
  CalendarContext& operator=(const CalendarContext&) = delete;

  const std::string& timeZoneId() const { return zoneId_; }
  // ICU's type name of the calendar this context computes in.
  const std::string& calendarType() const { return type_; }
  // Qt's counterpart of it (Gregorian where Qt has no such calendar).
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
  std::string type_;
  CalendarSystem system_ = CalendarSystem::gregorian;
  std::unique_ptr<Zone> zone_;
};

}  // namespace larkwell
