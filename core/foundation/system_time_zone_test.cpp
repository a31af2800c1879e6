#include "core/foundation/system_time_zone.h"

#include <gtest/gtest.h>
#include <unicode/basictz.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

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

// ICU copies a zone into every calendar and format: a copy takes the
// original's transitions rather than working them out again, and answers
// every question as the original does.
TEST(SystemTimeZone, ACopySharesTheOriginalsRulesAndAnswersAsIt) {
  const char* zones[] = {"America/New_York", "Europe/Berlin", "Australia/Lord_Howe", "Asia/Tehran",
                         "EST5EDT,M3.2.0,M11.1.0"};
  const int64_t instants[] = {-315619200, 0, 1173596400, 1772949600, 1816448400, 4102444800};
  for (const char* id : zones) {
    SCOPED_TRACE(id);
    const auto original = SystemTimeZone::named(id);
    ASSERT_NE(original, nullptr);
    const std::unique_ptr<icu::TimeZone> copy(original->clone());
    const auto* a = dynamic_cast<const icu::BasicTimeZone*>(original.get());
    const auto* b = dynamic_cast<const icu::BasicTimeZone*>(copy.get());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    UErrorCode status = U_ZERO_ERROR;
    const icu::InitialTimeZoneRule* initialA = nullptr;
    const icu::InitialTimeZoneRule* initialB = nullptr;
    int32_t none = 0;
    a->getTimeZoneRules(initialA, nullptr, none, status);
    b->getTimeZoneRules(initialB, nullptr, none, status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(initialA, initialB) << "the copy made rules of its own";
    EXPECT_EQ(a->countTransitionRules(status), b->countTransitionRules(status));

    EXPECT_TRUE(*copy == *original);
    EXPECT_TRUE(copy->hasSameRules(*original));
    icu::UnicodeString idA, idB;
    EXPECT_EQ(original->getID(idA), copy->getID(idB));
    EXPECT_EQ(copy->getRawOffset(), original->getRawOffset());
    EXPECT_EQ(copy->useDaylightTime(), original->useDaylightTime());
    for (const int64_t s : instants) {
      SCOPED_TRACE(s);
      EXPECT_EQ(offsetOf(*copy, s), offsetOf(*original, s));
      const UDate at = static_cast<UDate>(s) * 1000;
      icu::TimeZoneTransition nextA, nextB, previousA, previousB;
      ASSERT_EQ(a->getNextTransition(at, false, nextA), b->getNextTransition(at, false, nextB));
      EXPECT_EQ(nextA.getTime(), nextB.getTime());
      ASSERT_EQ(a->getPreviousTransition(at, true, previousA),
                b->getPreviousTransition(at, true, previousB));
      EXPECT_EQ(previousA.getTime(), previousB.getTime());
    }
  }
  const auto newYork = SystemTimeZone::named("America/New_York");
  const auto berlin = SystemTimeZone::named("Europe/Berlin");
  EXPECT_FALSE(*newYork == *berlin);
  EXPECT_FALSE(newYork->hasSameRules(*berlin));
}

// A calendar moves a skipped wall-clock time to the end of the gap only over
// a zone it can ask for its transitions.
TEST(SystemTimeZone, ACalendarOverACopyMovesASkippedTimeToTheGapsEnd) {
  const auto zone = SystemTimeZone::named("America/New_York");
  ASSERT_NE(zone, nullptr);
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(*zone, status);
  ASSERT_TRUE(U_SUCCESS(status));
  calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  calendar.clear();
  calendar.set(2026, UCAL_MARCH, 8, 2, 30, 0);
  const UDate at = calendar.getTime(status);
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  EXPECT_EQ(at, 1772953200000.0);  // 2026-03-08T07:00Z, 03:00 EDT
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
