/*
 * Pins the digit writing, the rounding test and the link reading, first each by itself and then
 * together. Most cases sit in tables that pair an input with its expected answer, and many
 * rejected inputs differ from an accepted one in a single detail. One test sends an identifier
 * through a JSON number to show that the loss really produces the form that mayBeRounded looks
 * for.
 */
#include <gtest/gtest.h>

#include "core/contract/rounded_ids.h"
#include "core/foundation/json.h"

namespace larkwell {
namespace {

TEST(RoundedIds, IntegerDigitsUsesShortestDigits) {
  EXPECT_EQ(RoundedIds::integerDigits(123.0), "123");
  EXPECT_EQ(RoundedIds::integerDigits(0.0), "0");
  // 5e-01 leaves 1 - 1 = 0 places for one digit, so the value is refused instead of being cut to
  // "0".
  EXPECT_EQ(RoundedIds::integerDigits(0.5), std::nullopt);
  EXPECT_EQ(RoundedIds::integerDigits(12.5), std::nullopt);
  // The scientific form "1e+16" has no decimal point; its single digit is padded to 1 + 16 = 17
  // places.
  EXPECT_EQ(RoundedIds::integerDigits(1e16), "1" + std::string(16, '0'));
  EXPECT_EQ(RoundedIds::integerDigits(9007199254740992.0), "9007199254740992");
  // The exact binary value of this double is 7301234567890123776; the shortest
  // round-trip digits are 16 followed by zeros.
  EXPECT_EQ(RoundedIds::integerDigits(7301234567890123456.0), "7301234567890124000");
  EXPECT_EQ(RoundedIds::integerDigits(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(RoundedIds::integerDigits(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

TEST(RoundedIds, MayBeRounded) {
  struct Case {
    const char* id;
    bool rounded;
  };
  // Near 7.3e18 neighbouring doubles lie 1024 apart. 7301234567890123000 reads as
  // 7301234567890122752, whose shortest digits pad back to the same text, hence true. The
  // non-ASCII digits pass the length check, which counts bytes, and fail the digit check.
  for (const Case& c : std::vector<Case>{
           {"9007199254740992", true},
           {"9007199254740993", false},     // nearest double prints as ...992
           {"9007199254740991", false},     // not above 2^53 - 1
           {"7301234567890123456", false},  // genuine 19-digit id
           {"7301234567890123000", true},   // its rounded form
           {"123456789012345", false},      // 15 characters
           {"", false},
           {"73012345678901230a0", false},
           {" 7301234567890123000", false},
           {"-7301234567890123000", false},
           {"٧٣٠١٢٣٤٥٦٧٨٩٠١٢٣٠٠٠", false},
       }) {
    EXPECT_EQ(RoundedIds::mayBeRounded(c.id), c.rounded) << c.id;
  }
}

TEST(RoundedIds, RecognisesRoundedIdsThatTravelledAsJsonNumbers) {
  // An identifier sent as a JSON number comes back rounded and is recognised.
  const std::string genuine = "7301234567890123456";
  // The added ".0" makes the number a floating-point one; as a plain integer it could be kept
  // exactly.
  const Json asNumber = Json::parse(R"({"id":)" + genuine + ".0}");
  const auto back = RoundedIds::integerDigits(asNumber["id"].get<double>());
  // Stops the test here when the value is absent, because the lines below dereference it.
  ASSERT_TRUE(back.has_value());
  EXPECT_NE(*back, genuine);
  EXPECT_TRUE(RoundedIds::mayBeRounded(*back));
  EXPECT_FALSE(RoundedIds::mayBeRounded(genuine));
}

TEST(RoundedIds, TikTokLinkShape) {
  struct Case {
    const char* link;
    std::optional<std::string> id;
  };
  for (const Case& c : std::vector<Case>{
           {"https://www.tiktok.com/@me/video/7301234567890123000", "7301234567890123000"},
           {"https://tiktok.com/@me.too/photo/123?lang=en", "123"},
           {"https://www.tiktok.com/@me/video/42/extra", "42"},
           {"http://www.tiktok.com/@me/video/7301234567890123000", std::nullopt},
           {"https://www.TikTok.com/@me/video/7301234567890123000", std::nullopt},
           {"https://www.tiktok.com/@me/live/7301234567890123000", std::nullopt},
           {"https://www.tiktok.com/@/video/1", std::nullopt},
           {"https://www.tiktok.com/@me/video/", std::nullopt},
           {"https://www.tiktok.com/me/video/1", std::nullopt},
           {"https://m.tiktok.com/@me/video/1", std::nullopt},
           {" https://www.tiktok.com/@me/video/1", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(RoundedIds::tiktokLinkId(c.link), c.id) << c.link;
  }
  EXPECT_TRUE(RoundedIds::isRoundedTikTokLink(
      std::string("https://www.tiktok.com/@me/video/7301234567890123000")));
  EXPECT_FALSE(RoundedIds::isRoundedTikTokLink(
      std::string("https://www.tiktok.com/@me/video/7301234567890123456")));
  // The identifier alone would count as rounded, but the "http" link is not read as a post link,
  // so the answer is false.
  EXPECT_FALSE(RoundedIds::isRoundedTikTokLink(
      std::string("http://www.tiktok.com/@me/video/7301234567890123000")));
  EXPECT_FALSE(RoundedIds::isRoundedTikTokLink(std::nullopt));
}

}  // namespace
}  // namespace larkwell
