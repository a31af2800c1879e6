/*
 * Converts between milliseconds since 1970, UTC calendar fields and ISO 8601 text. Writing splits
 * the count into days and time of day, turns the days into a date and lays out the digits; reading
 * checks the text before it does the reverse. Both date conversions count years from March, and
 * floored division lets times before 1970 follow the same path as later ones.
 */
#include "core/foundation/timestamp.h"

#include <cmath>

#include <fmt/format.h>

namespace larkwell {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, so a leap day is the last day of
  // its year and shifts no other month.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // March becomes month 0 and February month 11; adding -3 wraps in unsigned arithmetic and still
  // comes out right. For April, (153 * 1 + 2) / 5 gives 31, the days of March.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of daysFromCivil. Day 0 becomes 719468, which is day 135080 of era 4; that is year
// 369 of the era and day 306 from March 1, so January 1, and the year goes from 1969 to 1970.
Civil civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

// Plain division rounds toward zero, which would put -1 ms on day 0; here floorDiv(-1, 86'400'000)
// is -1.
int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Reads exactly n ASCII digits at text[pos]; -1 when any is not a digit.
int64_t digits(std::string_view text, size_t pos, size_t n) {
  if (pos + n > text.size()) return -1;
  int64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

bool isLeap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Rounds down, not toward zero: -0.0015 s becomes -2 ms.
Timestamp Timestamp::fromSeconds(double seconds) {
  return Timestamp{static_cast<int64_t>(std::floor(seconds * 1000.0))};
}

Timestamp Timestamp::fromSystem(std::chrono::system_clock::time_point tp) {
  return Timestamp{std::chrono::floor<std::chrono::milliseconds>(tp.time_since_epoch()).count()};
}

std::chrono::system_clock::time_point Timestamp::toSystem() const {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

CivilTime civilTime(Timestamp t) {
  const int64_t days = floorDiv(t.ms, 86'400'000);
  const int64_t msOfDay = t.ms - days * 86'400'000;
  const Civil c = civilFromDays(days);
  const auto secs = static_cast<unsigned>(msOfDay / 1000);
  return CivilTime{c.year,
                   c.month,
                   c.day,
                   secs / 3600,
                   (secs / 60) % 60,
                   secs % 60,
                   static_cast<unsigned>(msOfDay % 1000)};
}

std::string formatTimestamp(Timestamp t) {
  std::string out;
  appendTimestamp(out, t);
  return out;
}

void appendTimestamp(std::string& out, Timestamp t) {
  const CivilTime c = civilTime(t);
  if (c.year < 0 || c.year > 9999) {
    // Years of other widths keep fmt's forms ("-001", "12345").
    fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", c.year,
                   c.month, c.day, c.hour, c.minute, c.second, c.millisecond);
    return;
  }
  // Every other field is in range, so the digits are written directly.
  char buf[25] = "0000-00-00T00:00:00.000Z";
  // Fills from the right so a short value gets leading zeros: put(20, 7, 3) writes 007. The
  // separators already in buf stay.
  const auto put = [&](size_t at, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      buf[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  put(0, static_cast<unsigned>(c.year), 4);
  put(5, c.month, 2);
  put(8, c.day, 2);
  put(11, c.hour, 2);
  put(14, c.minute, 2);
  put(17, c.second, 2);
  put(20, c.millisecond, 3);
  out.append(buf, 24);
}

std::optional<Timestamp> parseTimestamp(std::string_view text) {
  // Fixed part: YYYY-MM-DDTHH:MM:SS, 19 characters, then optional fraction, then "Z".
  if (text.size() < 20 || text.back() != 'Z') return std::nullopt;
  const int64_t year = digits(text, 0, 4);
  const int64_t month = digits(text, 5, 2);
  const int64_t day = digits(text, 8, 2);
  const int64_t hour = digits(text, 11, 2);
  const int64_t minute = digits(text, 14, 2);
  const int64_t second = digits(text, 17, 2);
  // The day has only a lower bound here, since daysInMonth indexes its table by month and needs a
  // valid one first. A -1 from digits fails these checks too.
  if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  if (static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)))
    return std::nullopt;
  int64_t millis = 0;
  const std::string_view rest = text.substr(19, text.size() - 20);
  if (!rest.empty()) {
    if (rest[0] != '.' || rest.size() < 2 || rest.size() > 10) return std::nullopt;
    // The scale goes 100, 10, 1, then 0, so .2 gives 200 and digits past the third are checked but
    // add nothing.
    int64_t scale = 100;
    for (size_t i = 1; i < rest.size(); ++i) {
      const char c = rest[i];
      if (c < '0' || c > '9') return std::nullopt;
      millis += (c - '0') * scale;
      scale /= 10;
    }
  }
  const int64_t days =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Before 1970 the days are negative and the rest adds forward: 1969-12-31T23:59:59.999Z has days
  // = -1, giving -60000 + 59000 + 999 = -1.
  return Timestamp{((days * 24 + hour) * 60 + minute) * 60'000 + second * 1000 + millis};
}

std::string timestampDecodeMessage(std::string_view text) {
  return fmt::format("Expected an ISO 8601 UTC timestamp like 2026-11-24T09:30:00Z, got {}", text);
}

}  // namespace larkwell
