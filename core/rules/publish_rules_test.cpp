#include "core/rules/publish_rules.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

struct WeightCase {
  const char* name;
  std::string text;
  int64_t weight;
};

TEST(PublishRulesText, XWeightedLength) {
  const std::vector<WeightCase> cases = {
      {"empty", "", 0},
      {"plain ascii", "hello", 5},
      {"six characters and a long link", "abcdef https://example.com/a/very/long/path?q=1", 7 + 23},
      {"two links", "a https://x.com/1 b http://y.org/2", 5 + 46},
      {"bare domain with a listed ending", "larkwell.io", 23},
      {"bare domain dev with path", "see larkwell.dev/docs", 4 + 23},
      {"bare domain jp", "example.jp", 23},
      {"bare domain with an unlisted ending", "example.zz", 10},
      {"www address", "www.example.zz", 23},
      {"grinning face", "\xF0\x9F\x98\x80", 2},
      {"thumbs up with skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2},
      {"e acute", "\xC3\xA9", 1},
      {"e plus combining acute composes to one", "e\xCC\x81", 1},
      {"CJK ideograph", "\xE4\xB8\xAD", 2},
      {"em dash", "\xE2\x80\x94", 1},
      {"euro sign", "\xE2\x82\xAC", 2},
      {"digit one", "1", 1},
      {"number sign", "#", 1},
      {"copyright sign", "\xC2\xA9", 2},
      {"diaeresis", "\xC2\xA8", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PublishRules::xWeightedLength(c.text), c.weight) << c.name;
  }
}

TEST(PublishRulesText, CountIsWeightedOnXAndScalarsElsewhere) {
  const std::string text = "hi \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD https://example.com";
  EXPECT_EQ(PublishRules::count(Network::x, text), 3 + 2 + 1 + 23);
  // Two scalars for the emoji, the link by its characters.
  EXPECT_EQ(PublishRules::count(Network::threads, text), 3 + 2 + 1 + 19);
  // No normalisation off X: e plus a combining accent stays two scalars.
  EXPECT_EQ(PublishRules::count(Network::instagram, "e\xCC\x81"), 2);
  EXPECT_EQ(PublishRules::count(Network::tiktok, ""), 0);
}

}  // namespace
}  // namespace larkwell
