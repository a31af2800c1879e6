/*
 * Checks each helper through its public function, mostly with fixed inputs and exact results. The
 * identifier test depends on the process-wide counter and therefore uses relations between
 * successive texts, since their random part can't be predicted. The file test works in a temporary
 * directory and looks at content, permissions and leftover files.
 */
#include "telemetry/kit_utilities.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "core/foundation/foundation_test_support.h"
#include "telemetry/telemetry_test_support.h"

namespace larkwell::telvar {
namespace {

using larkwell::testing::TempDir;

TEST(KitJsonSafe, LeavesOutNonFiniteNumbersAndKeepsTheRest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The infinite number goes but its parent object stays, because "e" is still in it.
  EXPECT_EQ(jsonSafe(Json{{"a", 1}, {"b", nan}, {"c", {{"d", inf}, {"e", "x"}}}}),
            (Json{{"a", 1}, {"c", {{"e", "x"}}}}));
  EXPECT_EQ(jsonSafe(Json::array({1, inf, 2})), Json::array({1, 2}));
  EXPECT_EQ(jsonSafe(Json(nan)), std::nullopt);
  EXPECT_EQ(jsonSafe(Json(Json::value_t::discarded)), std::nullopt);
  // A boolean stays a boolean, a whole number a number.
  EXPECT_TRUE(jsonSafe(Json(true))->is_boolean());
  EXPECT_TRUE(jsonSafe(Json(1))->is_number_integer());
  // JSON null is a value and is kept; only an empty optional means that nothing could be kept.
  EXPECT_EQ(jsonSafe(Json(nullptr)), Json(nullptr));
}

TEST(KitJsonSafe, CompactTextRepairsInvalidUtf8InsteadOfRefusingTheValue) {
  // The lone byte ff becomes the three bytes of U+FFFD.
  EXPECT_EQ(compactJson(Json{{"k", std::string("a\xff")}}), "{\"k\":\"a\xef\xbf\xbd\"}");
  EXPECT_EQ(compactJson(Json{{"n", std::nan("")}}), "{}");
}

TEST(KitTime, FormatsWithThreeFractionalDigitsAndParsesTheCommonForms) {
  EXPECT_EQ(Time::format(Timestamp::fromMillis(1772600767089)), "2026-03-04T05:06:07.089Z");
  struct Case {
    const char* text;
    std::optional<int64_t> ms;
  };
  // The valid rows all name the same second, so an error in the offset's sign or in cutting the
  // fraction shows at once. February 30 fails the month length, and the space fails where "T" is
  // required.
  const Case cases[] = {
      {"2026-03-04T05:06:07Z", 1772600767000},
      {"2026-03-04T05:06:07.089Z", 1772600767089},
      {"2026-03-04T05:06:07.089999Z", 1772600767089},
      {"2026-03-04T07:06:07.089+02:00", 1772600767089},
      {"2026-03-04T04:36:07-0030", 1772600767000},
      {"2026-02-30T05:06:07Z", std::nullopt},
      {"2026-03-04 05:06:07Z", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = Time::parse(c.text);
    EXPECT_EQ(parsed ? std::optional<int64_t>(parsed->ms) : std::nullopt, c.ms) << c.text;
  }
}

TEST(KitUUIDv7, IdentifiersIncreaseWithinAMillisecondAndWhenTheClockStepsBack) {
  // Later than any time the other tests use, so this test sets the counter.
  const uint64_t ms = 1'900'000'000'000;
  const std::string first = UUIDv7::make(ms);
  EXPECT_EQ(first.size(), 36u);
  // Position 14 is the version digit and position 19 the variant digit, counting the dashes.
  EXPECT_EQ(first[14], '7');
  EXPECT_NE(std::string("89ab").find(first[19]), std::string::npos);

  // An earlier time keeps the later millisecond.
  const std::string stepBack = UUIDv7::make(ms - 5000);
  // The first 13 characters are the 48-bit time, eight digits, a dash and four more. With equal
  // times, the larger counter alone puts stepBack after first.
  EXPECT_EQ(stepBack.substr(0, 13), first.substr(0, 13));
  EXPECT_LT(first, stepBack);

  // 4097 more in one millisecond overflow the 12-bit counter, which carries
  // into the next millisecond.
  std::string previous = stepBack;
  // The seed is at most 1023, so the counter may start anywhere below 1024; more than 4096 steps
  // force a carry from any start.
  for (int i = 0; i < 4097; ++i) {
    const std::string next = UUIDv7::make(ms);
    ASSERT_LT(previous, next) << i;
    previous = next;
  }
  EXPECT_GT(previous.substr(0, 13), first.substr(0, 13));
  EXPECT_EQ(previous[14], '7');
}

TEST(KitGzip, OutputIsOneStandardStreamOfTheInput) {
  // The three inputs share this thread's deflate stream, so the later ones also test its reset.
  // Empty input must still give a complete stream.
  for (const auto& input : {std::string(), std::string("{\"v\":1}"), std::string(200000, 'x')})
    EXPECT_EQ(larkwell::testing::gunzip(*Gzip::compress(input)), input);
}

TEST(KitService, NamesAreNormalised) {
  struct Case {
    std::optional<std::string> given;
    std::string resolved;
  };
  const Case cases[] = {
      {std::nullopt, "macos"},
      {"", "macos"},
      {"   ", "macos"},
      {" My App ", "my-app"},
      {"Core_Service", "core-service"},
      {"caf\xc3\xa9!", "caf--"},
      {std::string(100, 'a'), std::string(63, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(Service::resolve(c.given), c.resolved) << *c.given;
}

TEST(KitAtomicWrite, ReplacesTheWholeFileOwnerOnlyAndLeavesNoTemporaryFile) {
  TempDir dir;
  const auto target = dir / "state.json";
  atomicWrite("first version, longer", target);
  // Shorter than the first text, so remains of the old content would show up in the comparison.
  atomicWrite("second", target);
  std::ifstream in(target);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "second");
  EXPECT_EQ(larkwell::testing::permissions(target), 0600u);
  EXPECT_EQ(larkwell::testing::queueFiles(dir.path()), std::vector<std::string>{"state.json"});

  // The parent directory doesn't exist, so creating the temporary file already fails and the
  // earlier file must stay alone.
  EXPECT_THROW(atomicWrite("x", dir / "missing" / "state.json"), std::system_error);
  EXPECT_EQ(larkwell::testing::queueFiles(dir.path()), std::vector<std::string>{"state.json"});
}

}  // namespace
}  // namespace larkwell::telvar
