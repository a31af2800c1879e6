/*
 * Checks the timestamp's text form and its arithmetic against fixed millisecond counts, many of
 * them built from one shared example instant so that an expected value reads as an offset from it.
 * The parsing cases run from a table, and some formatted texts also go back through the parser.
 */
#include "core/foundation/timestamp.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

constexpr int64_t kExample = 1'795'512'600'000;  // 2026-11-24T09:30:00Z

TEST(Timestamp, FormsAcceptedAndRefused) {
  struct Case {
    const char* text;
    // No value means the text must be refused.
    std::optional<int64_t> ms;
  };
  const Case cases[] = {
      {"2026-11-24T09:30:00Z", kExample},
      {"2026-11-24T09:30:00.000Z", kExample},
      {"2026-11-24T09:30:00.250Z", kExample + 250},
      {"2026-11-24T09:30:00.2Z", kExample + 200},
      {"2026-11-24T09:30:00.123456789Z", kExample + 123},
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2024-02-29T00:00:00Z", 1'709'164'800'000},
      {"2026-11-24T09:30:00+01:00", std::nullopt},
      {"2026-11-24T09:30:00", std::nullopt},
      {"2026-11-24 09:30:00Z", std::nullopt},
      {"2026-11-24t09:30:00z", std::nullopt},
      {"2026-11-24T09:30:00z", std::nullopt},
      {"2026-11-24T09:30:00.Z", std::nullopt},
      {"2026-11-24T09:30:00.1234567890Z", std::nullopt},
      {"2026-02-29T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-11-24T24:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto t = parseTimestamp(c.text);
    // Stops at the first case whose outcome differs, so the dereference of c.ms below runs only
    // when both hold a value.
    ASSERT_EQ(t.has_value(), c.ms.has_value());
    if (t) {
      EXPECT_EQ(t->ms, *c.ms);
    }
  }
}

TEST(Timestamp, SpansOfAnyUnitAddAndSubtract) {
  using namespace std::chrono_literals;
  const Timestamp t{kExample};
  EXPECT_EQ(t + 1h, Timestamp{kExample + 3'600'000});
  EXPECT_EQ(t - std::chrono::days(1), Timestamp{kExample - 86'400'000});
  EXPECT_EQ(t + 1min - 1ms, Timestamp{kExample + 59'999});
  EXPECT_EQ((t + 90min) - t, 90min);
  EXPECT_EQ(t - (t + 2s), -2s);
  // Finer than a millisecond is truncated toward zero, in both directions.
  EXPECT_EQ(t + std::chrono::duration<double>(1.0019), Timestamp{kExample + 1001});
  // -1001.9 ms becomes -1001, where rounding down would give -1002.
  EXPECT_EQ(t + std::chrono::duration<double>(-1.0019), Timestamp{kExample - 1001});
  EXPECT_EQ(t + 999us, t);
  Timestamp moved = t;
  moved += 3s;
  moved -= 1s;
  EXPECT_EQ(moved, Timestamp{kExample + 2000});
}

TEST(Timestamp, FormatAlwaysWritesMillisecondsAndRoundTrips) {
  EXPECT_EQ(formatTimestamp(Timestamp{kExample}), "2026-11-24T09:30:00.000Z");
  EXPECT_EQ(formatTimestamp(Timestamp{-1}), "1969-12-31T23:59:59.999Z");
  // -86'400'001 is one millisecond before a midnight, 1969-12-30T23:59:59.999Z, so its day has to
  // round down to -2 while the time of day stays positive.
  for (int64_t ms : {int64_t{0}, kExample + 7, int64_t{-86'400'001}, int64_t{253'402'300'799'999}})
    EXPECT_EQ(parseTimestamp(formatTimestamp(Timestamp{ms}))->ms, ms);
  // The edges of four-digit years, and the years beyond them in their own widths.
  EXPECT_EQ(formatTimestamp(Timestamp{-62'167'219'200'000}), "0000-01-01T00:00:00.000Z");
  EXPECT_EQ(formatTimestamp(Timestamp{253'402'300'799'999}), "9999-12-31T23:59:59.999Z");
  // This year and the negative one below are compared as text only: parseTimestamp reads exactly
  // four digits and then a dash, so it would refuse both.
  EXPECT_EQ(formatTimestamp(Timestamp{253'402'300'800'000}), "10000-01-01T00:00:00.000Z");
  // The sign counts toward the width of four, so year -1 has three digits.
  EXPECT_EQ(formatTimestamp(Timestamp{-62'167'219'200'001}), "-001-12-31T23:59:59.999Z");
  std::string appended = "at ";
  appendTimestamp(appended, Timestamp{kExample});
  EXPECT_EQ(appended, "at 2026-11-24T09:30:00.000Z");
}

}  // namespace
}  // namespace larkwell
