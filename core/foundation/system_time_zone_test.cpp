#include "core/foundation/system_time_zone.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "core/foundation/calendar.h"

namespace larkwell {
namespace {

// Sets TZ for one test and gives the previous value back.
class ScopedTz {
 public:
  explicit ScopedTz(const char* value) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", value, 1);
    tzset();
  }
  ~ScopedTz() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  std::optional<std::string> previous_;
};

int32_t offsetOf(const icu::TimeZone& zone, int64_t seconds) {
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  zone.getOffset(static_cast<UDate>(seconds) * 1000, false, raw, dst, status);
  EXPECT_TRUE(U_SUCCESS(status));
  return (raw + dst) / 1000;
}

// The C library's answer for the same instant under the same TZ.
long systemOffset(int64_t seconds) {
  const time_t t = time_t(seconds);
  struct tm local {};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

// Every zone agrees with localtime_r from 1960 into the years only the
// files' closing rule covers, including zones whose rules changed after 2022
// (Mexico dropped daylight saving, Greenland moved to -02 with it, Iran
// dropped it) and ones with half-hour, negative or year-round changes.
TEST(SystemTimeZone, OffsetsAgreeWithTheCLibraryInEveryZone) {
  const char* zones[] = {"America/Mexico_City",
                         "America/Nuuk",
                         "America/Godthab",
                         "Asia/Tehran",
                         "Europe/Kyiv",
                         "America/Ojinaga",
                         "Asia/Amman",
                         "America/New_York",
                         "Europe/Berlin",
                         "Australia/Lord_Howe",
                         "Europe/Dublin",
                         "Africa/Casablanca",
                         "Asia/Jerusalem",
                         "Pacific/Chatham",
                         "Asia/Kathmandu",
                         "Pacific/Kiritimati",
                         "UTC",
                         "EST5EDT,M3.2.0,M11.1.0",
                         "<+0330>-3:30"};
  // Steps of 1 day 7 hours 13 minutes walk every hour of the day over the years.
  constexpr int64_t kStep = 86400 + 7 * 3600 + 13 * 60;
  constexpr int64_t kFrom = -315619200;  // 1960-01-01
  constexpr int64_t kTo = 2524608000;    // 2050-01-01
  for (const char* id : zones) {
    SCOPED_TRACE(id);
    const ScopedTz tz(id);
    const auto zone = SystemTimeZone::named(id);
    ASSERT_NE(zone, nullptr);
    int mismatches = 0;
    for (int64_t s = kFrom; s < kTo && mismatches < 3; s += kStep) {
      const long expected = systemOffset(s);
      if (offsetOf(*zone, s) != expected) {
        ++mismatches;
        ADD_FAILURE() << "at " << s << "s: " << offsetOf(*zone, s) << " != " << expected;
      }
    }
  }
}

TEST(SystemTimeZone, TheRulesAreTheSystemsNotIcusBundledOnes) {
  // 2027-07-20T17:00Z: noon under the rules before 2022, 11:00 now.
  const auto mexico = SystemTimeZone::named("America/Mexico_City");
  ASSERT_NE(mexico, nullptr);
  EXPECT_EQ(offsetOf(*mexico, 1816448400), -6 * 3600);
  // Greenland: -02 in winter, -01 in summer since 2024 (before: -03 and -02).
  const auto nuuk = SystemTimeZone::named("America/Nuuk");
  ASSERT_NE(nuuk, nullptr);
  EXPECT_EQ(offsetOf(*nuuk, 1800000000), -2 * 3600);  // 2027-01-15
  EXPECT_EQ(offsetOf(*nuuk, 1814400000), -1 * 3600);  // 2027-07-01
}

TEST(SystemTimeZone, TheLocalZoneFollowsTz) {
  struct Case {
    const char* tz;
    const char* id;
  };
  const Case cases[] = {
      {"America/New_York", "America/New_York"},
      {":Europe/Berlin", "Europe/Berlin"},
      {"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
      {"", "UTC"},
      {"EST5EDT,M3.2.0,M11.1.0", "EST5EDT,M3.2.0,M11.1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    const ScopedTz tz(c.tz);
    EXPECT_EQ(SystemTimeZone::localId(), c.id);
    const auto zone = SystemTimeZone::local();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(offsetOf(*zone, 1816448400), systemOffset(1816448400));
  }
}

// A TZ that names no zone is UTC, as it is to the C library: the process
// still has a calendar to run on.
TEST(SystemTimeZone, AnUnknownTzIsUtc) {
  const ScopedTz tz("Nowhere/Atlantis");
  const auto zone = SystemTimeZone::local();
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(offsetOf(*zone, 1816448400), 0);
  EXPECT_EQ(systemOffset(1816448400), 0);
  std::shared_ptr<const CalendarContext> calendar;
  ASSERT_NO_THROW(calendar = CalendarContext::current());
  const auto wall = calendar->wallClock(Timestamp::fromMillis(1816448400LL * 1000));
  ASSERT_TRUE(wall);
  EXPECT_EQ(wall->hour, int(1816448400 % 86400 / 3600));
}

// The launch logs why it runs on UTC when TZ names no zone, and nothing when
// the zone is known or TZ is a rule or empty.
TEST(SystemTimeZone, TheNoticeSaysWhenAnUnknownTzRunsOnUtc) {
  struct Case {
    const char* tz;
    const char* notice;
  };
  const Case cases[] = {
      {"Nowhere/Else",
       "TZ names no time zone this system knows (\"Nowhere/Else\"), so times are shown and "
       "read in UTC"},
      {":Nowhere/\x1b[2JElse",
       "TZ names no time zone this system knows (\"Nowhere/?[2JElse\"), so times are shown "
       "and read in UTC"},
      {"Europe/Berlin", ""},
      {"", ""},
      {"EST5EDT,M3.2.0,M11.1.0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    const ScopedTz tz(c.tz);
    EXPECT_EQ(SystemTimeZone::localNotice(), c.notice);
  }
}

TEST(SystemTimeZone, UnknownZonesAndDamagedFilesAreRefused) {
  EXPECT_EQ(SystemTimeZone::named("Nowhere/Atlantis"), nullptr);
  EXPECT_EQ(SystemTimeZone::named("../../etc/passwd"), nullptr);
  EXPECT_EQ(SystemTimeZone::named(""), nullptr);
  EXPECT_EQ(SystemTimeZone::fromTzif("x", "TZif"), nullptr);
  EXPECT_EQ(SystemTimeZone::fromTzif("x", std::string(60, '\0')), nullptr);
  // A header that promises more transitions than the file holds.
  std::string cut = "TZif2" + std::string(15, '\0');
  for (int count : {0, 0, 0, 500, 1, 4}) {
    cut += char(0);
    cut += char(0);
    cut += char(count >> 8);
    cut += char(count & 0xff);
  }
  EXPECT_EQ(SystemTimeZone::fromTzif("x", cut), nullptr);
}

}  // namespace
}  // namespace larkwell
