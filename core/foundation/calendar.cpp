#include "core/foundation/calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <limits>
#include <stdexcept>

namespace larkwell {

struct CalendarContext::Zone {
  std::unique_ptr<icu::TimeZone> zone;

  // A fresh calendar for one computation: ICU calendars keep state and are
  // not safe to share between threads.
  std::unique_ptr<icu::Calendar> calendar(Timestamp t) const {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(*zone, status);
    if (U_FAILURE(status)) return nullptr;
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setTime(static_cast<UDate>(t.ms), status);
    return U_FAILURE(status) ? nullptr : std::move(calendar);
  }
};

namespace {

std::optional<Timestamp> timeOf(icu::Calendar& calendar) {
  UErrorCode status = U_ZERO_ERROR;
  const UDate ms = calendar.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return Timestamp::fromMillis(static_cast<int64_t>(ms));
}

}  // namespace

std::shared_ptr<const CalendarContext> CalendarContext::current() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
  icu::UnicodeString id;
  zone->getID(id);
  std::string text;
  id.toUTF8String(text);
  return std::make_shared<const CalendarContext>(text);
}

CalendarContext::CalendarContext(std::string_view timeZoneId)
    : zoneId_(timeZoneId), zone_(std::make_unique<Zone>()) {
  const auto id = icu::UnicodeString::fromUTF8(
      icu::StringPiece(timeZoneId.data(), static_cast<int32_t>(timeZoneId.size())));
  zone_->zone.reset(icu::TimeZone::createTimeZone(id));
  // ICU answers an unknown identifier with GMT under the name "Etc/Unknown".
  if (!zone_->zone || *zone_->zone == icu::TimeZone::getUnknown())
    throw std::invalid_argument("Unknown time zone: " + zoneId_);
}

CalendarContext::~CalendarContext() = default;

std::optional<Timestamp> CalendarContext::adding(Timestamp t, Unit unit, int64_t amount) const {
  if (amount < std::numeric_limits<int32_t>::min() || amount > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  auto calendar = zone_->calendar(t);
  if (!calendar) return std::nullopt;
  const UCalendarDateFields field = unit == Unit::day          ? UCAL_DATE
                                    : unit == Unit::weekOfYear ? UCAL_WEEK_OF_YEAR
                                                               : UCAL_MONTH;
  UErrorCode status = U_ZERO_ERROR;
  calendar->add(field, static_cast<int32_t>(amount), status);
  if (U_FAILURE(status)) return std::nullopt;
  return timeOf(*calendar);
}

std::optional<Timestamp> CalendarContext::startOfDay(Timestamp t) const {
  return settingTime(t, 0, 0);
}

std::optional<Timestamp> CalendarContext::settingTime(Timestamp day, int hour, int minute) const {
  auto calendar = zone_->calendar(day);
  if (!calendar) return std::nullopt;
  calendar->set(UCAL_HOUR_OF_DAY, hour);
  calendar->set(UCAL_MINUTE, minute);
  calendar->set(UCAL_SECOND, 0);
  calendar->set(UCAL_MILLISECOND, 0);
  return timeOf(*calendar);
}

}  // namespace larkwell
