// Every surface that shows or picks a time holds to the system's zone rules:
// the ones the C library (and `date`) use, which may be newer than the rules
// bundled with ICU.

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "app/composer/publish_time_edit.h"
#include "app/inspector/inspector_rules.h"
#include "app/schedule/schedule_calendar.h"
#include "app/ui/format.h"
#include "app/ui/ui_test_support.h"
#include "core/foundation/calendar.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

struct SystemTime {
  struct tm fields {};
  long offset = 0;  // seconds east of UTC
};

SystemTime systemTime(Timestamp t) {
  SystemTime out;
  const time_t seconds = time_t(t.ms / 1000);
  localtime_r(&seconds, &out.fields);
  out.offset = out.fields.tm_gmtoff;
  return out;
}

// The locale's pattern for `skeleton`, written at the C library's offset.
QString atSystemOffset(Timestamp t, const char16_t* skeleton) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale& locale = icu::Locale::getDefault();
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  const icu::UnicodeString pattern = generator->getBestPattern(skeleton, status);
  icu::SimpleDateFormat format(pattern, locale, status);
  format.adoptTimeZone(
      new icu::SimpleTimeZone(int32_t(systemTime(t).offset * 1000), icu::UnicodeString(u"libc")));
  EXPECT_TRUE(U_SUCCESS(status));
  icu::UnicodeString out;
  format.format(static_cast<UDate>(t.ms), out);
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

TEST(TimeZoneSurfaces, EverySurfaceShowsAndPicksTheSystemsTime) {
  // Zones whose rules changed after 2022: Mexico left daylight saving time,
  // Greenland moved to -02 with daylight saving from 2024, Iran dropped it.
  const Timestamp times[] = {testing::at("2027-07-20T17:00:00.000Z"),
                             testing::at("2027-01-05T23:30:00.000Z")};
  for (const char* zone : {"America/Mexico_City", "America/Nuuk", "Asia/Tehran"}) {
    const testing::ScopedFormatLocale pinned{"en_US", zone};
    for (const Timestamp t : times) {
      SCOPED_TRACE(std::string(zone) + " " + formatTimestamp(t));
      const SystemTime system = systemTime(t);
      const struct tm& want = system.fields;

      // The chips, the list and the footer.
      EXPECT_EQ(Format::time(t), atSystemOffset(t, u"jmm"));
      EXPECT_EQ(Format::dayTime(t), atSystemOffset(t, u"EEEMMMdjmm"));
      EXPECT_EQ(Format::short_(t), atSystemOffset(t, u"MMMd"));
      // The inspector.
      Post post;
      post.scheduledAt = t;
      EXPECT_EQ(PostHeader::timeLine(post), atSystemOffset(t, u"EEEEMMMMdjmm"));
      // Where the views place it: its day and hour.
      const ScheduleCalendar calendar(CalendarContext::current());
      const auto fields = calendar.fields(t);
      ASSERT_TRUE(fields);
      EXPECT_EQ(fields->year, want.tm_year + 1900);
      EXPECT_EQ(fields->month, want.tm_mon + 1);
      EXPECT_EQ(fields->day, want.tm_mday);
      EXPECT_EQ(fields->hour, want.tm_hour);
      EXPECT_EQ(fields->minute, want.tm_min);
      const auto day = calendar.startOfDay(t);
      ASSERT_TRUE(day);
      EXPECT_EQ(t.ms - day->ms,
                (int64_t(want.tm_hour) * 3600 + want.tm_min * 60 + want.tm_sec) * 1000);
      // The picker shows that wall-clock time and gives back the same instant.
      PublishTimeEdit edit;
      edit.setMoment(t);
      EXPECT_EQ(edit.date(), QDate(want.tm_year + 1900, want.tm_mon + 1, want.tm_mday));
      EXPECT_EQ(edit.time(), QTime(want.tm_hour, want.tm_min));
      EXPECT_EQ(edit.moment(), t);
    }
  }
}

}  // namespace
}  // namespace larkwell
