/*
 * Does date arithmetic with ICU in one time zone and calendar, and works out which calendar a
 * locale's dates are in. The free functions lead from a locale name to ICU's calendar type, and
 * from there to a CalendarSystem or to a locale name that states the calendar. A CalendarContext
 * fixes its zone and locale when constructed; its computations then each make a fresh ICU
 * calendar, change or read its fields and return nullopt if ICU fails. Adding and day or month
 * starts follow the context's calendar, while wallClock and moment use Gregorian fields.
 */
#include "core/foundation/calendar.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "core/foundation/system_time_zone.h"

namespace larkwell {

namespace {

// Gregorian leaves the switch instead of returning, so a value outside the enum gets the same
// answer.
const char* keywordOf(CalendarSystem system) {
  switch (system) {
    case CalendarSystem::persian:
      return "persian";
    case CalendarSystem::islamicCivil:
      return "islamic-civil";
    case CalendarSystem::gregorian:
      break;
  }
  return "gregorian";
}

// Qt's calendar for ICU's type, none for one Qt lacks. ISO 8601's dates are
// Gregorian; only its weeks differ.
std::optional<CalendarSystem> qtCounterpart(std::string_view type) {
  if (type == "gregorian" || type == "iso8601") return CalendarSystem::gregorian;
  if (type == "persian") return CalendarSystem::persian;
  if (type == "islamic-civil") return CalendarSystem::islamicCivil;
  return std::nullopt;
}

// Replaces any calendar the name already states: "fa_IR" with "gregorian" becomes
// "fa_IR@calendar=gregorian".
icu::Locale withCalendar(const std::string& localeName, std::string_view type) {
  icu::Locale locale(localeName.c_str());
  UErrorCode status = U_ZERO_ERROR;
  locale.setKeywordValue("calendar", std::string(type).c_str(), status);
  return locale;
}

// The type of the calendar ICU makes for `locale`: Gregorian for a keyword it
// does not know, so the name always says what the dates are in.
std::string typeOfCalendar(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
  if (U_FAILURE(status) || !calendar) return "gregorian";
  return calendar->getType();
}

// Asked at every format's build: ICU's answer is kept per locale.
std::string localeCalendarType(const std::string& localeName) {
  static std::mutex mutex;
  static std::map<std::string, std::string> known;
  {
    const std::lock_guard lock(mutex);
    if (const auto it = known.find(localeName); it != known.end()) return it->second;
  }
  // The lock is not held while ICU builds a calendar. Two threads may therefore both work out the
  // same locale; emplace keeps the first answer and both return it.
  std::string found = typeOfCalendar(icu::Locale(localeName.c_str()));
  const std::lock_guard lock(mutex);
  return known.emplace(localeName, std::move(found)).first->second;
}

}  // namespace

std::string calendarTypeOf(const std::string& localeName) {
  return localeCalendarType(localeName);
}

// A type with no counterpart reads as Gregorian: "th_TH" has ICU's "buddhist" calendar, so this
// returns gregorian while isOwnCalendarOf returns false. Ask both where the difference matters.
CalendarSystem calendarSystemOf(const std::string& localeName) {
  return qtCounterpart(calendarTypeOf(localeName)).value_or(CalendarSystem::gregorian);
}

bool isOwnCalendarOf(const std::string& localeName) {
  return qtCounterpart(calendarTypeOf(localeName)).has_value();
}

// Writes the locale's own calendar into its name. The view points into a temporary string, which
// lives until the call has returned.
std::string dateLocaleOf(const std::string& localeName) {
  return dateLocaleOf(localeName, std::string_view(calendarTypeOf(localeName)));
}

std::string dateLocaleOf(const std::string& localeName, CalendarSystem system) {
  return dateLocaleOf(localeName, std::string_view(keywordOf(system)));
}

std::string dateLocaleOf(const std::string& localeName, std::string_view type) {
  return withCalendar(localeName, type).getName();
}

CalendarSystem userCalendarSystem() {
  return calendarSystemOf(icu::Locale::getDefault().getName());
}

std::string userCalendarType() {
  return calendarTypeOf(icu::Locale::getDefault().getName());
}

std::string userDateLocale() {
  return dateLocaleOf(icu::Locale::getDefault().getName());
}

// What each calendar of a context is made from. Both members are set in the context's constructor
// and only read afterwards, so const methods can share them.
struct CalendarContext::Zone {
  std::unique_ptr<icu::TimeZone> zone;
  icu::Locale locale;

  // A fresh calendar for one computation: ICU calendars keep state and are
  // not safe to share between threads.
  std::unique_ptr<icu::Calendar> calendar(Timestamp t) const {
    UErrorCode status = U_ZERO_ERROR;
    // createInstance takes ownership of the zone it is given, so it gets a clone and the context
    // keeps its own.
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(zone->clone(), locale, status));
    return prepared(std::move(calendar), t, status);
  }
  // The civil (Gregorian) calendar of wall-clock fields.
  std::unique_ptr<icu::Calendar> gregorian(Timestamp t) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar =
        std::make_unique<icu::GregorianCalendar>(*zone, status);
    return prepared(std::move(calendar), t, status);
  }

 private:
  static std::unique_ptr<icu::Calendar> prepared(std::unique_ptr<icu::Calendar> calendar,
                                                 Timestamp t, UErrorCode& status) {
    if (U_FAILURE(status) || !calendar) return nullptr;
    // These options decide wall times that a clock change skips or repeats. If clocks jump from
    // 02:00 to 03:00, 02:30 becomes 03:00; if 01:30 occurs twice, the first one is taken.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setTime(static_cast<UDate>(t.ms), status);
    return U_FAILURE(status) ? nullptr : std::move(calendar);
  }
};

namespace {

std::optional<Timestamp> timeOf(icu::Calendar& calendar) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU resolves changed fields only when the time is asked for, so a failure to combine them
  // shows up here and not at the set calls.
  const UDate ms = calendar.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return Timestamp::fromMillis(static_cast<int64_t>(ms));
}

// The calendar's date kept, its time set to the first moment of that date (a
// skipped midnight resolves to the first time after the gap).
std::optional<Timestamp> startOfDate(icu::Calendar& calendar) {
  calendar.set(UCAL_HOUR_OF_DAY, 0);
  calendar.set(UCAL_MINUTE, 0);
  calendar.set(UCAL_SECOND, 0);
  calendar.set(UCAL_MILLISECOND, 0);
  return timeOf(calendar);
}

}  // namespace

std::shared_ptr<const CalendarContext> CalendarContext::current() {
  std::string id = SystemTimeZone::localId();
  // A TZ the database does not hold is UTC to the C library as well.
  if (!SystemTimeZone::named(id)) id = "UTC";
  return std::make_shared<const CalendarContext>(id);
}

// Without a system the user's own calendar type is passed on as text, so a type that
// CalendarSystem cannot express still reaches ICU. The text behind the view lives until the
// delegated constructor returns.
CalendarContext::CalendarContext(std::string_view timeZoneId, std::optional<CalendarSystem> system)
    : CalendarContext(timeZoneId, system ? std::string_view(keywordOf(*system))
                                         : std::string_view(userCalendarType())) {}

CalendarContext::CalendarContext(std::string_view timeZoneId, std::string_view type)
    : zoneId_(timeZoneId), zone_(std::make_unique<Zone>()) {
  zone_->zone = SystemTimeZone::named(timeZoneId);
  if (!zone_->zone) throw std::invalid_argument("Unknown time zone: " + zoneId_);
  zone_->locale = withCalendar(icu::Locale::getDefault().getName(), type);
  // ICU may make a different calendar than the one asked for. The type is read back and the locale
  // rewritten to match, so type_ and the locale's keyword agree: an unknown type ends as
  // "gregorian" in both.
  type_ = typeOfCalendar(zone_->locale);
  if (type_ != type) zone_->locale = withCalendar(icu::Locale::getDefault().getName(), type_);
  system_ = qtCounterpart(type_).value_or(CalendarSystem::gregorian);
}

// Defined here because destroying zone_ needs the complete Zone type.
CalendarContext::~CalendarContext() = default;

std::optional<Timestamp> CalendarContext::adding(Timestamp t, Unit unit, int64_t amount) const {
  // ICU counts in 32 bits; a larger amount is refused, as the cast below would change its value.
  if (amount < std::numeric_limits<int32_t>::min() || amount > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  auto calendar = zone_->calendar(t);
  if (!calendar) return std::nullopt;
  const UCalendarDateFields field = unit == Unit::day          ? UCAL_DATE
                                    : unit == Unit::weekOfYear ? UCAL_WEEK_OF_YEAR
                                                               : UCAL_MONTH;
  UErrorCode status = U_ZERO_ERROR;
  // Adding months keeps the day where it can and otherwise takes the month's last: in the
  // Gregorian calendar 31 January plus one month is 28 or 29 February.
  calendar->add(field, static_cast<int32_t>(amount), status);
  if (U_FAILURE(status)) return std::nullopt;
  return timeOf(*calendar);
}

std::optional<Timestamp> CalendarContext::startOfDay(Timestamp t) const {
  // Where clocks jump from 00:00 to 01:00, the skipped-time option makes this 01:00 of the same
  // date.
  return settingTime(t, 0, 0);
}

// Zero days gives the start of t's own date, and negative counts go back.
std::optional<Timestamp> CalendarContext::startOfDayAfter(Timestamp t, int64_t days) const {
  if (days < std::numeric_limits<int32_t>::min() || days > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  auto calendar = zone_->calendar(t);
  if (!calendar) return std::nullopt;
  // Counted from noon, which no zone skips, so the count moves the date alone.
  calendar->set(UCAL_HOUR_OF_DAY, 12);
  calendar->set(UCAL_MINUTE, 0);
  UErrorCode status = U_ZERO_ERROR;
  calendar->add(UCAL_DATE, static_cast<int32_t>(days), status);
  if (U_FAILURE(status)) return std::nullopt;
  return startOfDate(*calendar);
}

std::optional<Timestamp> CalendarContext::startOfMonth(Timestamp t) const {
  auto calendar = zone_->calendar(t);
  if (!calendar) return std::nullopt;
  // The first day of the month in the context's calendar, so with the Persian calendar it is
  // usually not the first of a Gregorian month.
  calendar->set(UCAL_DATE, 1);
  return startOfDate(*calendar);
}

std::optional<Timestamp> CalendarContext::settingTime(Timestamp day, int hour, int minute) const {
  auto calendar = zone_->calendar(day);
  if (!calendar) return std::nullopt;
  // The hour and minute are not checked here. ICU's lenient fields carry any excess over, so 24:00
  // is 00:00 of the next date.
  calendar->set(UCAL_HOUR_OF_DAY, hour);
  calendar->set(UCAL_MINUTE, minute);
  calendar->set(UCAL_SECOND, 0);
  calendar->set(UCAL_MILLISECOND, 0);
  return timeOf(*calendar);
}

std::optional<CalendarContext::WallClock> CalendarContext::wallClock(Timestamp t) const {
  auto calendar = zone_->gregorian(t);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  WallClock wall;
  // The extended year runs on through zero and below without an era, so one number is enough;
  // moment sets the same field.
  wall.year = calendar->get(UCAL_EXTENDED_YEAR, status);
  // ICU counts months from 0 and WallClock from 1: January is read as 0 and stored as 1. One
  // status check after the last get is enough, because ICU calls leave an earlier failure in
  // place.
  wall.month = calendar->get(UCAL_MONTH, status) + 1;
  wall.day = calendar->get(UCAL_DATE, status);
  wall.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
  wall.minute = calendar->get(UCAL_MINUTE, status);
  if (U_FAILURE(status)) return std::nullopt;
  return wall;
}

std::optional<Timestamp> CalendarContext::moment(const WallClock& wall, Repeated repeated) const {
  // The month is checked first because daysInMonth is called with it. Lenient fields would turn 30
  // February into a day in March, so such a date is refused here.
  if (wall.month < 1 || wall.month > 12 || wall.day < 1 ||
      wall.day > int(daysInMonth(wall.year, unsigned(wall.month))) || wall.hour < 0 ||
      wall.hour > 23 || wall.minute < 0 || wall.minute > 59)
    return std::nullopt;
  // The epoch is only a starting value: clear drops its fields but keeps the zone and the
  // wall-time options.
  auto calendar = zone_->gregorian(Timestamp::fromMillis(0));
  if (!calendar) return std::nullopt;
  if (repeated == Repeated::later) calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_LAST);
  // Lenient, as the skipped-time option needs; the fields are checked above.
  calendar->clear();
  calendar->set(UCAL_EXTENDED_YEAR, wall.year);
  calendar->set(UCAL_MONTH, wall.month - 1);
  calendar->set(UCAL_DATE, wall.day);
  calendar->set(UCAL_HOUR_OF_DAY, wall.hour);
  calendar->set(UCAL_MINUTE, wall.minute);
  calendar->set(UCAL_SECOND, 0);
  calendar->set(UCAL_MILLISECOND, 0);
  return timeOf(*calendar);
}

}  // namespace larkwell
