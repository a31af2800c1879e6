/*
 * Checks number, date and list texts against fixed strings under a known locale and time zone. The
 * formatters read ICU's default locale when called, so a ScopedFormatLocale has to be alive before
 * the first text is made. Tests change the setting within one thread, which also takes the kept
 * date styles through a rebuild.
 */
#include "app/ui/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/ui/ui_test_support.h"

namespace larkwell {
namespace {

using testing::kGalleryNow;
using testing::ScopedFormatLocale;

TEST(Format, NumbersInUsEnglish) {
  const ScopedFormatLocale pinned("en_US", "America/New_York");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    QString actual;
    const char* expected;
  };
  // The calls run while this array is initialised, so the pin must come first. The three empty
  // values go through three different overloads; 12345.6 as an outlier is not compacted and shows
  // the locale's grouping.
  const Row rows[] = {
      {Format::compact(std::nullopt), "\u2013"},
      {Format::compact(std::optional<int64_t>{}), "\u2013"},
      {Format::compact(std::optional<double>{}), "\u2013"},
      {Format::compact(0), "0"},
      {Format::compact(950), "950"},
      {Format::compact(1234), "1.2K"},
      {Format::compact(int64_t{2'500'000}), "2.5M"},
      {Format::compact(3.0), "3"},
      {Format::compact(15600.0), "15.6K"},
      {Format::compact(nan), "\u2013"},
      {Format::outlier(std::nullopt), "\u2013"},
      {Format::outlier(12.345), "12.3\u00D7"},
      {Format::outlier(1.0), "1\u00D7"},
      {Format::outlier(2.43), "2.4\u00D7"},
      {Format::outlier(3.0), "3\u00D7"},
      {Format::outlier(12345.6), "12,345.6\u00D7"},
      {Format::outlier(std::numeric_limits<double>::infinity()), "\u2013"},
      {Format::outlier(nan), "\u2013"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.actual, QString::fromUtf8(row.expected));
}

TEST(Format, DatesFollowTheLocaleAndTimeZone) {
  struct Row {
    const char* locale;
    const char* zone;
    const char* time;
    const char* dayTime;
    const char* shortDate;
  };
  // One instant: 20:05 UTC on Tuesday 3 March 2026. ICU writes a narrow
  // no-break space before the AM/PM marker.
  const Row rows[] = {
      {"en_US", "America/New_York", "3:05\u202FPM", "Tue, Mar 3, 3:05\u202FPM", "Mar 3"},
      {"en_GB", "Europe/London", "20:05", "Tue, 3 Mar, 20:05", "3 Mar"},
      {"de_DE", "Europe/Berlin", "21:05", "Di., 3. M\u00E4rz, 21:05", "3. M\u00E4rz"},
      {"en_US", "Asia/Tokyo", "5:05\u202FAM", "Wed, Mar 4, 5:05\u202FAM", "Mar 4"},
  };
  // The thread's date styles outlive a row, so a row passes only if the new setting rebuilds them.
  // The first and last rows differ in zone alone: 20:05 UTC is 15:05 in New York but 05:05 on 4
  // March in Tokyo, so the weekday and date move too.
  for (const auto& row : rows) {
    const ScopedFormatLocale pinned(row.locale, row.zone);
    EXPECT_EQ(Format::time(kGalleryNow), QString::fromUtf8(row.time)) << row.locale;
    EXPECT_EQ(Format::dayTime(kGalleryNow), QString::fromUtf8(row.dayTime)) << row.locale;
    EXPECT_EQ(Format::short_(kGalleryNow), QString::fromUtf8(row.shortDate)) << row.locale;
  }
}

TEST(Format, JoinsNamesByTheLocalesListRules) {
  const std::vector<QString> three = {QStringLiteral("X"), QStringLiteral("Instagram"),
                                      QStringLiteral("Threads")};
  {
    const ScopedFormatLocale pinned("en_US", "America/New_York");
    EXPECT_EQ(Format::joined(three), QStringLiteral("X, Instagram, and Threads"));
    EXPECT_EQ(Format::joined({QStringLiteral("X")}), QStringLiteral("X"));
    // QString's == takes a null and an empty string as equal, so either passes.
    EXPECT_EQ(Format::joined({}), QString());
  }
  const ScopedFormatLocale pinned("de_DE", "Europe/Berlin");
  EXPECT_EQ(Format::joined(three), QStringLiteral("X, Instagram und Threads"));
}

}  // namespace
}  // namespace larkwell
