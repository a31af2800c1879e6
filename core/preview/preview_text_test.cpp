/*
 * Checks the preview texts with tables of input and expected output, or single calls where a few
 * suffice. The folding cases pin how a cut counted in UTF-16 code units across all segments meets
 * segment borders and surrogate pairs; the others pin hash wrapping, unit choice, host extraction
 * and precedence between options. The tests share no state, and table rows add their name or input
 * to the failure message.
 */
#include "core/preview/preview_text.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

using PreviewText::CaptionRole;
using PreviewText::CaptionRun;

TextSegment seg(std::string text, TextSegmentKind kind = TextSegmentKind::text) {
  return {std::move(text), kind};
}

struct FoldCase {
  const char* name;
  std::vector<TextSegment> segments;
  std::optional<int64_t> fold;
  std::string word;
  // Run boundaries matter as well as the text: an extra empty run where nothing is shown would
  // fail the comparison.
  std::vector<CaptionRun> expected;
};

TEST(CaptionFolding, CutsWhereTheNetworkFolds) {
  const auto hashtag = TextSegmentKind::hashtag;
  // "Hello " takes 6 units and "#world" 6 more, so fold 8 leaves 2 units of the hashtag, "#w",
  // while 12 equals the full length and adds no fold run. The emoji takes 2 units: a fold at 1
  // splits it, a fold at 2 keeps it.
  const std::vector<FoldCase> cases = {
      {"facebook fold inside a hashtag",
       {seg("Hello "), seg("#world", hashtag)},
       8,
       "See more",
       {{"Hello ", CaptionRole::body},
        {"#w", CaptionRole::accent},
        {"\u2026 See more", CaptionRole::fold}}},
      {"no fold index",
       {seg("Hello "), seg("#world", hashtag)},
       std::nullopt,
       "more",
       {{"Hello ", CaptionRole::body}, {"#world", CaptionRole::accent}}},
      {"fold at the end",
       {seg("Hello "), seg("#world", hashtag)},
       12,
       "more",
       {{"Hello ", CaptionRole::body}, {"#world", CaptionRole::accent}}},
      {"fold beyond the end", {seg("Hi")}, 50, "more", {{"Hi", CaptionRole::body}}},
      {"fold at zero", {seg("Hello")}, 0, "Show more", {{"\u2026 Show more", CaptionRole::fold}}},
      {"fold on a segment boundary",
       {seg("Hello "), seg("#world", hashtag)},
       6,
       "more",
       {{"Hello ", CaptionRole::body}, {"\u2026 more", CaptionRole::fold}}},
      {"fold inside a surrogate pair",
       {seg("\U0001F600 hi")},
       1,
       "more",
       {{"\uFFFD", CaptionRole::body}, {"\u2026 more", CaptionRole::fold}}},
      {"fold after a whole emoji",
       {seg("\U0001F600 hi")},
       2,
       "more",
       {{"\U0001F600", CaptionRole::body}, {"\u2026 more", CaptionRole::fold}}},
      {"no segments", {}, 0, "more", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PreviewText::foldCaption(c.segments, c.fold, c.word), c.expected) << c.name;
  }
}

TEST(CaptionFolding, FoldWordByNetwork) {
  EXPECT_EQ(PreviewText::foldWord(Network::x), "Show more");
  EXPECT_EQ(PreviewText::foldWord(Network::facebook), "See more");
  for (Network n : {Network::instagram, Network::threads, Network::tiktok, Network::youtube}) {
    EXPECT_EQ(PreviewText::foldWord(n), "more");
  }
}

// In UTF-8 the accented letter is two bytes and the emoji four, but here they count as one and two
// units. Two units of "a" and the emoji are therefore the "a" and half a surrogate pair.
TEST(CaptionFolding, Utf16PrefixCountsCodeUnits) {
  EXPECT_EQ(PreviewText::utf16Prefix("h\u00e9llo", 2), "h\u00e9");
  EXPECT_EQ(PreviewText::utf16Prefix("a\U0001F600b", 2), "a\uFFFD");
  EXPECT_EQ(PreviewText::utf16Prefix("a\U0001F600b", 3), "a\U0001F600");
  EXPECT_EQ(PreviewText::utf16Prefix("abc", 0), "");
  EXPECT_EQ(PreviewText::utf16Prefix("abc", 10), "abc");
}

// "Ada" shows the wrap: 65 × 31 + 100 = 2115, then 2115 × 31 + 97 = 65662, which wraps to 126.
// Without the wrap the remainder by 360 would be 142.
TEST(Avatar, HueFollowsTheExactScalars) {
  EXPECT_EQ(PreviewText::avatarHue("ada"), 278);
  EXPECT_EQ(PreviewText::avatarHue("Ada"), 126);
  EXPECT_EQ(PreviewText::avatarHue(""), 0);
  // The hash wraps at 65536 and works on scalars, not bytes.
  EXPECT_EQ(PreviewText::avatarHue("\u00e9"), 0xE9 % 360);
  const std::string longName(200, 'z');
  EXPECT_GE(PreviewText::avatarHue(longName), 0);
  EXPECT_LT(PreviewText::avatarHue(longName), 360);
}

TEST(Poll, LengthLine) {
  // The largest unit that divides the length exactly is expected, so 90 stays in minutes and 1440
  // is one day rather than 24 hours. Zero divides by a day too, hence "0 days".
  const std::vector<std::pair<std::optional<int64_t>, std::string>> cases = {
      {std::nullopt, "0 votes \u00b7 1 day left"}, {1440, "0 votes \u00b7 1 day left"},
      {4320, "0 votes \u00b7 3 days left"},        {60, "0 votes \u00b7 1 hour left"},
      {120, "0 votes \u00b7 2 hours left"},        {90, "0 votes \u00b7 90 minutes left"},
      {45, "0 votes \u00b7 45 minutes left"},      {1, "0 votes \u00b7 1 minute left"},
      {0, "0 votes \u00b7 0 days left"},
  };
  for (const auto& [minutes, line] : cases) {
    // -1 marks the row without a duration, since 0 is a row of its own.
    EXPECT_EQ(PreviewText::pollLengthLine(minutes), line) << minutes.value_or(-1);
  }
}

TEST(LinkCard, Host) {
  // User info, port and IPv6 brackets are dropped, but letter case and percent escapes stay as
  // written.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://example.com/a?b=c", "example.com"},
      {"https://user:pw@Example.com:8080/path", "Example.com"},
      {"http://caf%C3%A9.example/", "caf%C3%A9.example"},
      {"https://[::1]:80/", "::1"},
      {"not a url", "not a url"},
      {"example.com/path", "example.com/path"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"https:///nohost", "https:///nohost"},
      {"", ""},
  };
  for (const auto& [link, host] : cases) EXPECT_EQ(PreviewText::linkHost(link), host) << link;
}

TEST(Instagram, HeaderName) {
  TargetOptions one;
  one.collaborators = std::vector<std::string>{"a"};
  TargetOptions three;
  three.collaborators = std::vector<std::string>{"a", "b", "c"};
  EXPECT_EQ(PreviewText::instagramHeaderName("me", std::nullopt), "me");
  EXPECT_EQ(PreviewText::instagramHeaderName("me", TargetOptions{}), "me");
  EXPECT_EQ(PreviewText::instagramHeaderName("me", one), "me and a");
  // The number counts the collaborators only, without the handle itself.
  EXPECT_EQ(PreviewText::instagramHeaderName("me", three), "me and 3 others");
}

TEST(FullScreen, MusicLine) {
  TargetOptions named;
  named.audioName = "Song";
  // Set but empty, so it must count as no name. The same options then give two different lines,
  // because automatic music matters only for the TikTok photo frame.
  TargetOptions emptyName;
  emptyName.audioName = "";
  emptyName.autoAddMusic = true;
  EXPECT_EQ(PreviewText::audioLine(PreviewFrame::instagramReel, "me", named), "Song");
  EXPECT_EQ(PreviewText::audioLine(PreviewFrame::tiktokPhoto, "me", emptyName),
            "Recommended music");
  EXPECT_EQ(PreviewText::audioLine(PreviewFrame::tiktokVideo, "me", emptyName),
            "Original audio \u00b7 me");
  EXPECT_EQ(PreviewText::audioLine(PreviewFrame::instagramReel, "me", std::nullopt),
            "Original audio \u00b7 me");
}

}  // namespace
}  // namespace larkwell
