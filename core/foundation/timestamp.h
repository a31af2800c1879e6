#pragma once
// A point in time as whole milliseconds since 1970-01-01T00:00:00Z, and its one
// text form, "2026-11-24T09:30:00.000Z", in which every time travels in JSON.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkwell {

struct Timestamp {
  int64_t ms = 0;  // milliseconds since 1970 (UTC); finer readings are truncated

  auto operator<=>(const Timestamp&) const = default;

  static constexpr Timestamp fromMillis(int64_t millis) { return Timestamp{millis}; }
  // Seconds since 1970 as a double, the form the store's index columns use.
  static Timestamp fromSeconds(double seconds);
  double secondsSince1970() const { return static_cast<double>(ms) / 1000.0; }
  static Timestamp fromSystem(std::chrono::system_clock::time_point tp);
  std::chrono::system_clock::time_point toSystem() const;

  // Spans are std::chrono durations of any unit; a span finer than a
  // millisecond is truncated toward zero.
  template <class Rep, class Period>
  constexpr Timestamp& operator+=(std::chrono::duration<Rep, Period> span) {
    ms += std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
    return *this;
  }
  template <class Rep, class Period>
  constexpr Timestamp& operator-=(std::chrono::duration<Rep, Period> span) {
    ms -= std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
    return *this;
  }
};

template <class Rep, class Period>
constexpr Timestamp operator+(Timestamp t, std::chrono::duration<Rep, Period> span) {
  return t += span;
}
template <class Rep, class Period>
constexpr Timestamp operator-(Timestamp t, std::chrono::duration<Rep, Period> span) {
  return t -= span;
}
// The span from `b` to `a`.
constexpr std::chrono::milliseconds operator-(Timestamp a, Timestamp b) {
  return std::chrono::milliseconds(a.ms - b.ms);
}

// The calendar date and time of day in UTC (proleptic Gregorian).
struct CivilTime {
  int64_t year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  unsigned millisecond = 0;
};
CivilTime civilTime(Timestamp t);

// Whether the proleptic Gregorian year `y` has a leap day.
bool isLeap(int64_t y);
// The days of month `m` (1 to 12) of year `y`.
unsigned daysInMonth(int64_t y, unsigned m);

// Writes the time in UTC with the millisecond fraction always present.
std::string formatTimestamp(Timestamp t);
// The same text appended to `out` (the JSON writer's path, with no string of its own).
void appendTimestamp(std::string& out, Timestamp t);

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction]Z" (upper-case "T" and "Z" only; no numeric
// offsets). The fraction may have 1 to 9 digits and is truncated to milliseconds.
// Anything else gives no value.
std::optional<Timestamp> parseTimestamp(std::string_view text);

// The message a decoder gives for a text that is not a timestamp.
std::string timestampDecodeMessage(std::string_view text);

}  // namespace larkwell
