/*
 * Checks the text rules, the option tables and the assembled localCheck() result against fixed
 * expectations. Weights and segments run through tables of named cases, and the case name is
 * printed on failure. Expected counts are often written as sums, one term per piece of the text,
 * so a wrong total can be traced to its piece. The last test compares answers given to several
 * threads with those computed beforehand on one.
 */
#include "core/rules/publish_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace larkwell {
namespace {

// One row of the weight table. The text is UTF-8, with characters outside ASCII written as byte
// escapes so the result does not depend on the source file's encoding.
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
  // The terms are "hi ", the emoji with its skin tone, the space after it, and the link at its
  // flat weight.
  EXPECT_EQ(PublishRules::count(Network::x, text), 3 + 2 + 1 + 23);
  // Two scalars for the emoji, the link by its characters.
  EXPECT_EQ(PublishRules::count(Network::threads, text), 3 + 2 + 1 + 19);
  // No normalisation off X: e plus a combining accent stays two scalars.
  EXPECT_EQ(PublishRules::count(Network::instagram, "e\xCC\x81"), 2);
  EXPECT_EQ(PublishRules::count(Network::tiktok, ""), 0);
}

TEST(PublishRulesText, TextLimits) {
  TargetOptions longPost;
  longPost.longPost = true;
  // Copied from longPost so that both options are set: the expected 100000 shows that the article
  // limit wins over the long post limit.
  TargetOptions article = longPost;
  article.postType = PostType::article;
  EXPECT_EQ(PublishRules::textLimit(Network::x, std::nullopt, false), 280);
  EXPECT_EQ(PublishRules::textLimit(Network::x, TargetOptions{}, false), 280);
  EXPECT_EQ(PublishRules::textLimit(Network::x, longPost, false), 25000);
  EXPECT_EQ(PublishRules::textLimit(Network::x, article, false), 100000);
  EXPECT_EQ(PublishRules::textLimit(Network::tiktok, std::nullopt, false), 2200);
  EXPECT_EQ(PublishRules::textLimit(Network::tiktok, std::nullopt, true), 4000);
  // The photo flag makes no difference here, unlike on TikTok, since this network keeps its
  // ordinary limit for photo posts.
  EXPECT_EQ(PublishRules::textLimit(Network::instagram, std::nullopt, true), 2200);
  const std::vector<std::pair<Network, int64_t>> others = {
      {Network::threads, 500},  {Network::facebook, 63206}, {Network::youtube, 5000},
      {Network::bluesky, 300},  {Network::nostr, 10000},    {Network::discord, 2000},
      {Network::devto, 100000}, {Network::fixture, 500}};
  // Each call passes the long post option, which proves that networks without a long post limit
  // ignore it and keep their plain one.
  for (const auto& [network, limit] : others) {
    EXPECT_EQ(PublishRules::textLimit(network, longPost, false), limit) << wireString(network);
  }
}

using Kind = TextSegmentKind;
using Segments = std::vector<TextSegment>;

// Each case checks both the cut and its completeness. The longest mention row has 31 characters
// after the "@", so the first 30 form the mention and the final "4" is left as text. In the
// closing punctuation row the link gives back ")." to the plain run after it.
TEST(PublishRulesText, Segments) {
  struct Case {
    const char* name;
    Network network;
    std::string text;
    Segments expected;
  };
  const std::vector<Case> cases = {
      {"empty", Network::x, "", {}},
      {"hash glued to a letter", Network::x, "a#tag", {{"a#tag", Kind::text}}},
      {"hash after a space", Network::x, "a #tag", {{"a ", Kind::text}, {"#tag", Kind::hashtag}}},
      {"cashtag on x",
       Network::x,
       "buy $ACME now",
       {{"buy ", Kind::text}, {"$ACME", Kind::cashtag}, {" now", Kind::text}}},
      {"cashtag is text off x", Network::threads, "buy $ACME now", {{"buy $ACME now", Kind::text}}},
      {"mention never ends with a dot",
       Network::instagram,
       "hi @maker.",
       {{"hi ", Kind::text}, {"@maker", Kind::mention}, {".", Kind::text}}},
      {"mention of at most 30 characters",
       Network::x,
       "@abcdefghijklmnopqrstuvwxyz01234",
       {{"@abcdefghijklmnopqrstuvwxyz0123", Kind::mention}, {"4", Kind::text}}},
      {"link stops before closing punctuation",
       Network::x,
       "(see https://ex.com/a).",
       {{"(see ", Kind::text}, {"https://ex.com/a", Kind::link}, {").", Kind::text}}},
      {"link glued to a word is still a link",
       Network::x,
       "xhttps://ex.com",
       {{"x", Kind::text}, {"https://ex.com", Kind::link}}},
      {"unicode hashtag",
       Network::tiktok,
       "\xC3\xA9t\xC3\xA9 #caf\xC3\xA9!",
       {{"\xC3\xA9t\xC3\xA9 ", Kind::text}, {"#caf\xC3\xA9", Kind::hashtag}, {"!", Kind::text}}},
      {"email address is not a mention",
       Network::x,
       "me@example.org",
       {{"me@example.org", Kind::text}}},
      {"hashtag after an emoji",
       Network::x,
       "\xF0\x9F\x9A\x80#launch",
       {{"\xF0\x9F\x9A\x80", Kind::text}, {"#launch", Kind::hashtag}}},
  };
  for (const auto& c : cases) {
    const auto segments = PublishRules::textSegments(c.network, c.text);
    EXPECT_EQ(segments, c.expected) << c.name;
    // Joining the segments must give the input back byte for byte, which catches a lost or doubled
    // run even when the kinds are right.
    std::string joined;
    for (const auto& s : segments) joined += s.text;
    EXPECT_EQ(joined, c.text) << c.name;
  }
}

TEST(PublishRulesText, FoldIndex) {
  using PublishRules::foldIndex;
  // One character more than the feed shows, with no space to fold at, so the cut falls at the end
  // of the visible part.
  const std::string word(126, 'a');
  EXPECT_EQ(foldIndex(word, PreviewFrame::instagramFeed), 125);
  // A caption of exactly the visible length does not fold.
  EXPECT_EQ(foldIndex(std::string(125, 'a'), PreviewFrame::instagramFeed), std::nullopt);
  // A space past 60 per cent of the visible part is the fold.
  std::string spaced = std::string(100, 'a') + " " + std::string(25, 'b');
  EXPECT_EQ(foldIndex(spaced, PreviewFrame::instagramFeed), 100);
  // A space at 75 is not above 0.6 x 125.
  std::string early = std::string(75, 'a') + " " + std::string(50, 'b');
  EXPECT_EQ(foldIndex(early, PreviewFrame::instagramFeed), 125);
  // The story frame has a fold of 0 and the next frame has none; foldIndex() answers both with no
  // value.
  EXPECT_EQ(foldIndex(std::string(500, 'a'), PreviewFrame::instagramStory), std::nullopt);
  EXPECT_EQ(foldIndex(std::string(500, 'a'), PreviewFrame::threadsPost), std::nullopt);
  // Offsets are UTF-16 units: 125 emoji are 250 units.
  std::string emoji;
  for (int i = 0; i < 126; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_EQ(foldIndex(emoji, PreviewFrame::instagramFeed), 250);
  EXPECT_EQ(PublishRules::foldAt(PreviewFrame::facebookPost), 477);
  EXPECT_EQ(PublishRules::foldAt(PreviewFrame::facebookStory), 0);
}

// Pins the order of the tables as well as their content: the shared keys lead, and each network's
// own keys follow in their written order.
TEST(PublishRulesOptions, Tables) {
  EXPECT_TRUE(PublishRules::honouredOptions(Network::youtube).empty());
  EXPECT_TRUE(PublishRules::honouredOptions(Network::fixture).empty());
  const auto x = PublishRules::honouredOptions(Network::x);
  EXPECT_EQ(
      x, (std::vector<std::string>{"fit", "padBackground", "postType", "title", "postMode",
                                   "coverMediaId", "altTexts", "poll", "replyControl", "madeWithAi",
                                   "paidPartnership", "communityId", "quotePostId", "longPost"}));
  const auto tiktok = PublishRules::honouredOptions(Network::tiktok);
  // Two shared keys and twelve own ones. It is an assertion because the next line indexes the
  // vector and must not run on a shorter one.
  ASSERT_EQ(tiktok.size(), 14u);
  // Index 2 is the first key after the two shared ones.
  EXPECT_EQ(tiktok[2], "title");
  EXPECT_EQ(tiktok.back(), "photoCoverIndex");
  EXPECT_EQ(PublishRules::honouredOptions(Network::facebook).back(), "textBackground");
  EXPECT_EQ(PublishRules::honouredOptions(Network::threads).back(), "crossShareToInstagram");
  EXPECT_EQ(PublishRules::honouredOptions(Network::instagram).size(), 13u);
  // Every honoured key is a real TargetOptions key.
  for (Network n : allCases<Network>()) {
    for (const auto& key : PublishRules::honouredOptions(n)) {
      const auto& fields = coding::codecOf<TargetOptions>().fields;
      EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [&](const auto& f) {
        return f.key == key;
      })) << key;
    }
  }

  EXPECT_EQ(PublishRules::postTypes(Network::x),
            (std::vector<PostType>{PostType::post, PostType::article}));
  EXPECT_EQ(PublishRules::postTypes(Network::facebook),
            (std::vector<PostType>{PostType::post, PostType::reel, PostType::story}));
  EXPECT_EQ(PublishRules::postTypes(Network::tiktok), std::vector<PostType>{PostType::post});
  EXPECT_EQ(PublishRules::replyControls(Network::x).back(), ReplyControl::verified);
  EXPECT_EQ(PublishRules::replyControls(Network::threads).back(), ReplyControl::parentAuthor);

  EXPECT_EQ(PublishRules::commentStyle(Network::discord), CommentStyle::thread);
  EXPECT_EQ(PublishRules::commentStyle(Network::facebook), CommentStyle::firstComment);
  EXPECT_EQ(PublishRules::commentStyle(Network::devto), CommentStyle::none);
}

// One text over the limit and without media must give both problems, in a fixed order. The same
// params object is then reused with other networks, and its media stays empty throughout.
TEST(PublishRulesCheck, ProblemsComeTextFirst) {
  EnginePostCheckParams params;
  params.network = Network::instagram;
  params.text = std::string(2201, 'a');
  const TargetCheck check = PublishRules::localCheck(params);
  // Stops the test if the count is wrong, as the checks below index both entries.
  ASSERT_EQ(check.problems.size(), 2u);
  EXPECT_EQ(check.problems[0],
            (TargetProblem{"text", "text counts 2201 (max 2200)", std::nullopt}));
  EXPECT_EQ(check.problems[1],
            (TargetProblem{"media", "Instagram needs a photo or a video.", std::nullopt}));

  // The text now fits, so the missing media is the one problem left.
  params.network = Network::tiktok;
  params.text = "ok";
  EXPECT_EQ(
      PublishRules::localCheck(params).problems,
      (std::vector<TargetProblem>{{"media", "TikTok needs a photo or a video.", std::nullopt}}));

  // This network accepts a post without media, so 501 against 500 characters isolates the edge of
  // the text limit.
  params.network = Network::threads;
  params.text = std::string(501, 'a');
  EXPECT_EQ(PublishRules::localCheck(params).problems[0].message, "text counts 501 (max 500)");
  params.text = std::string(500, 'a');
  EXPECT_TRUE(PublishRules::localCheck(params).problems.empty());
}

// Uses two images so that the photo post limit applies, then an Instagram story, to see that
// frame, limit, fold, comments, fit and safe zone all agree with the same input.
TEST(PublishRulesCheck, AssemblesTheWholeCheck) {
  EnginePostCheckParams params;
  params.network = Network::tiktok;
  params.text = "New #launch today";
  params.comments = std::vector<std::string>{"first @maker", ""};
  params.media = {FitSourceInput{FitSourceKind::image, 1000, 1000, {}},
                  FitSourceInput{FitSourceKind::image, 1080, 1920, {}}};
  const TargetCheck check = PublishRules::localCheck(params);
  EXPECT_EQ(check.network, Network::tiktok);
  EXPECT_EQ(check.frame, PreviewFrame::tiktokPhoto);
  EXPECT_EQ(check.limit, 4000);  // a photo post
  // "New " is 4, "#launch" 7 and " today" 6. The same three pieces are the three segments expected
  // next.
  EXPECT_EQ(check.count, 17);
  EXPECT_EQ(check.segments.size(), 3u);
  // The caption's 17 characters are well below this frame's fold of 100.
  EXPECT_FALSE(check.foldIndex);
  EXPECT_TRUE(check.captionShown);
  ASSERT_EQ(check.comments.size(), 2u);
  EXPECT_EQ(check.comments[0].count, 12);
  EXPECT_EQ(check.comments[0].segments.back(), (TextSegment{"@maker", Kind::mention}));
  // An empty comment is kept as an entry with count 0 and no segments, so comments still match the
  // input by position.
  EXPECT_EQ(check.comments[1], (CommentCheck{"", 0, {}}));
  EXPECT_EQ(check.commentStyle, CommentStyle::none);
  EXPECT_EQ(check.fit.items.size(), 2u);
  // The second image is 1080 by 1920, yet its expected ratio is 1.0, which is that of the first,
  // 1000 by 1000.
  EXPECT_EQ(check.fit.items[1].ratio, 1.0);
  EXPECT_EQ(check.safeZone, (SafeZone{0.13, 0.3, 0.15}));
  EXPECT_TRUE(check.problems.empty());

  // An Instagram story: no caption, a safe zone, the story fit.
  EnginePostCheckParams story;
  // No text is set, so this part rests on the post type and the media.
  story.network = Network::instagram;
  story.options = TargetOptions{};
  story.options->postType = PostType::story;
  story.media = {FitSourceInput{FitSourceKind::video, 1920, 1080, 12.5}};
  const TargetCheck storyCheck = PublishRules::localCheck(story);
  EXPECT_EQ(storyCheck.frame, PreviewFrame::instagramStory);
  EXPECT_FALSE(storyCheck.captionShown);
  EXPECT_EQ(storyCheck.fit.postType, PostType::story);
  // The source video is 16:9, but the story is expected at 9:16, which is 0.5625.
  EXPECT_EQ(storyCheck.fit.items[0].ratio, 0.5625);
  EXPECT_EQ(storyCheck.commentStyle, CommentStyle::firstComment);
}

// The compiled expressions and the character iterator are shared; calls from
// several threads at once must give the same answers as one thread alone.
TEST(PublishRulesText, SharedPatternsServeConcurrentCallers) {
  const std::string text =
      "Ship it \xF0\x9F\x9A\x80 #launch @maker https://larkwell.app/x and $ACME "
      "\xE4\xB8\xAD\xE6\x96\x87 example.io";
  // The reference answers are computed before any thread starts, so the patterns and the iterator
  // prototype are already built when the threads share them.
  const int64_t weight = PublishRules::xWeightedLength(text);
  const auto segments = PublishRules::textSegments(Network::x, text);
  // One counter per thread: no two threads write the same element, so the vector needs no lock.
  std::vector<int> mismatches(4, 0);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // The thread number is captured by value because the loop variable changes while the threads
      // run. Everything else is captured by reference and outlives them, as they are joined in
      // this block.
      threads.emplace_back([&, t] {
        for (int i = 0; i < 200; ++i) {
          if (PublishRules::xWeightedLength(text) != weight ||
              PublishRules::textSegments(Network::x, text) != segments) {
            ++mismatches[static_cast<size_t>(t)];
          }
        }
      });
    }
    // Joining makes the counters complete and readable from this thread; a thread left joinable at
    // destruction would end the process.
    for (auto& th : threads) th.join();
  }
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
  // The terms follow the text from left to right: "Ship it ", the rocket, a space, "#launch ",
  // "@maker ", the link, " and ", "$ACME ", two ideographs at 2 each, a space and the bare domain.
  // They add up to 88.
  EXPECT_EQ(weight, 8 + 2 + 1 + 8 + 7 + 23 + 5 + 6 + 4 + 1 + 23);
}

}  // namespace
}  // namespace larkwell
