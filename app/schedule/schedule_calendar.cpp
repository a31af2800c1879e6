/*
 * Answers calendar questions through ICU: a date's fields, weekends, localized dates and weekday
 * names. The constructor settles the zone, locale and first weekday once, and the later methods
 * read them from there. Field and weekend queries each build a throwaway ICU calendar, while date
 * formats are cached by skeleton. ICU failures come back as an empty optional, false, or an empty
 * string or list.
 */
#include "app/schedule/schedule_calendar.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>

#include "core/foundation/system_time_zone.h"

namespace larkwell {

namespace {

QString toQString(const icu::UnicodeString& s) {
  // Copies the UTF-16 units; the length is passed because ICU's buffer need not end in a null.
  return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

}  // namespace

struct ScheduleCalendar::Icu {
  std::unique_ptr<icu::TimeZone> zone;
  icu::Locale locale;
  // Formats by skeleton, built on first use.
  mutable std::map<std::u16string, std::unique_ptr<icu::SimpleDateFormat>> formats;

  // A fresh calendar for one question: ICU calendars keep state.
  std::unique_ptr<icu::Calendar> calendar(Timestamp t, int firstWeekday) const {
    UErrorCode status = U_ZERO_ERROR;
    // ICU adopts the zone it is given, so it gets a clone and `zone` stays ours.
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(zone->clone(), locale, status));
    if (U_FAILURE(status) || !calendar) return nullptr;
    calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setTime(static_cast<UDate>(t.ms), status);
    return U_FAILURE(status) ? nullptr : std::move(calendar);
  }
};

ScheduleCalendar::ScheduleCalendar(std::shared_ptr<const CalendarContext> zone,
                                   std::optional<int> firstWeekday)
    : zone_(std::move(zone)), icu_(std::make_unique<Icu>()) {
  // Read from the member: the parameter was moved from in the initializer list.
  const std::string& id = zone_->timeZoneId();
  icu_->zone = SystemTimeZone::named(id);
  // An id that yields no zone falls back to GMT, so the later clones always have a zone to copy.
  // ICU owns the GMT object, hence the clone here too.
  if (!icu_->zone) icu_->zone.reset(icu::TimeZone::getGMT()->clone());
  // The context's calendar, for its fields and every date written.
  icu_->locale = icu::Locale(
      dateLocaleOf(icu::Locale::getDefault().getName(), std::string_view(zone_->calendarType()))
          .c_str());
  locale_ = icu_->locale.getName();
  // A value outside 1 to 7, such as 0 or 8, counts as not given and the locale decides; if ICU
  // fails, weeks begin on Sunday (1).
  if (firstWeekday && *firstWeekday >= 1 && *firstWeekday <= 7) {
    firstWeekday_ = *firstWeekday;
  } else {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu_->zone->clone(), icu_->locale, status));
    firstWeekday_ = U_SUCCESS(status) ? int(calendar->getFirstDayOfWeek(status)) : 1;
    if (U_FAILURE(status)) firstWeekday_ = 1;
  }
}

// Defined here, where Icu is complete, as the unique_ptr needs to delete it.
ScheduleCalendar::~ScheduleCalendar() = default;

std::optional<ScheduleCalendar::Fields> ScheduleCalendar::fields(Timestamp t) const {
  auto calendar = icu_->calendar(t, firstWeekday_);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  Fields f;
  f.year = calendar->get(UCAL_YEAR, status);
  // ICU counts months from 0, so March comes as 2 and leaves as 3.
  f.month = calendar->get(UCAL_MONTH, status) + 1;
  f.day = calendar->get(UCAL_DATE, status);
  f.weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
  f.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
  f.minute = calendar->get(UCAL_MINUTE, status);
  // One check covers all the reads: an ICU call leaves an earlier failure in `status`.
  if (U_FAILURE(status)) return std::nullopt;
  return f;
}

bool ScheduleCalendar::isWeekend(Timestamp t) const {
  auto calendar = icu_->calendar(t, firstWeekday_);
  if (!calendar) return false;
  UErrorCode status = U_ZERO_ERROR;
  const bool weekend = calendar->isWeekend(static_cast<UDate>(t.ms), status);
  return U_SUCCESS(status) && weekend;
}

bool ScheduleCalendar::sameDay(Timestamp a, Timestamp b) const {
  const auto da = startOfDay(a);
  // 00:30 and 23:30 on one date share a first moment. Without a start for `a` the answer is false,
  // so two failures never count as equal.
  return da && da == startOfDay(b);
}

QString ScheduleCalendar::format(Timestamp t, const char16_t* skeleton) const {
  // A reference to the cache's slot, null on first use. A failed build leaves it null, so the next
  // call with this skeleton tries again. This writes to the cache from a const method, so calls
  // must not overlap across threads.
  auto& format = icu_->formats[std::u16string(skeleton)];
  if (!format) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu_->locale, status));
    if (U_FAILURE(status)) return {};
    const icu::UnicodeString pattern = generator->getBestPattern(skeleton, status);
    if (U_FAILURE(status)) return {};
    auto made = std::make_unique<icu::SimpleDateFormat>(pattern, icu_->locale, status);
    if (U_FAILURE(status)) return {};
    made->setTimeZone(*icu_->zone);
    format = std::move(made);
  }
  icu::UnicodeString out;
  format->format(static_cast<UDate>(t.ms), out);
  return toQString(out);
}

QStringList ScheduleCalendar::shortWeekdayNames() const {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu_->locale, status);
  QStringList out;
  if (U_FAILURE(status)) return out;
  int32_t count = 0;
  // The array belongs to `symbols`, so the names are copied out before it goes.
  const icu::UnicodeString* names = symbols.getShortWeekdays(count);
  // ICU's list has an empty slot 0 so that UCAL_SUNDAY (1) indexes Sunday.
  for (int32_t i = 1; i < count; ++i) out << toQString(names[i]);
  return out;
}

}  // namespace larkwell
