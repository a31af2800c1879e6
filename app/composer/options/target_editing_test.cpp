/*
 * Checks the options editor's logic without any widget by building options, media and TikTok
 * sheets in memory, calling the pure functions and comparing whole results. Edits are chained by
 * feeding the record one call returns into the next, so a case also shows what an edit leaves
 * alone. Most tests are tables of cases whose name or input is printed when a row fails. The last
 * fixture differs in that it holds a mutable composer state and drives it through begin, finish,
 * fail and retry in the order a pass of creator reads would.
 */
#include "app/composer/options/target_editing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/composer/composer_test_support.h"
#include "core/rules/tiktok_post_rules.h"

namespace larkwell {
namespace {

using namespace TargetEditing;
using testing::composerAccount;

// Fields beyond these three keep their defaults, so a test that depends on another media property
// has to set it itself.
MediaItem item(std::string id, MediaKind kind, std::string filename = "file") {
  MediaItem out;
  out.id = std::move(id);
  out.kind = kind;
  out.filename = std::move(filename);
  return out;
}
MediaItem photo(std::string id, std::string filename = "photo.jpg") {
  return item(std::move(id), MediaKind::image, std::move(filename));
}
// The length is absent unless given. Tests about the creator's video limit pass one, and the
// others leave it unknown.
MediaItem video(std::string id, std::optional<double> seconds = std::nullopt) {
  MediaItem out = item(std::move(id), MediaKind::video, "clip.mp4");
  out.durationSeconds = seconds;
  return out;
}

// Starts from empty options, so comparing an edit's result with this builder also catches a field
// the edit should not have touched.
TargetOptions with(const std::function<void(TargetOptions&)>& set) {
  TargetOptions options;
  set(options);
  return options;
}

// ---- Summary and header ----

TEST(TargetEditingSummary, CountsTypeRepliesAndSettings) {
  // The not-a-number coordinate makes this tag the example of options that cannot be written out.
  // The last row expects the summary to fall back to the plain heading instead of failing.
  UserTag unwritable{"ann", {}, std::numeric_limits<double>::quiet_NaN(), {}};
  struct Case {
    const char* name;
    Network network;
    TargetOptions options;
    std::vector<std::string> comments;
    std::string expected;
  } cases[] = {
      {"post type post alone",
       Network::instagram,
       with([](auto& o) { o.postType = PostType::post; }),
       {},
       "Settings"},
      {"reel with a false switch",
       Network::instagram,
       with([](auto& o) {
         // The post type becomes the leading word and is not counted as a setting. The stored
         // false below is counted, because what matters is that a value is present, not that it is
         // true.
         o.postType = PostType::reel;
         o.shareToFeed = false;
       }),
       {},
       "Reel \u00b7 1 setting"},
      {"two replies and a reply control",
       Network::x,
       with([](auto& o) { o.replyControl = ReplyControl::following; }),
       {"one", "two"},
       "2 replies \u00b7 1 setting"},
      {"spaces and tabs do not count, line breaks do",
       Network::x,
       {},
       {"  \t ", "\n\n"},
       "1 reply"},
      {"first comments where the network does not thread",
       Network::instagram,
       {},
       {"a", "", "b"},
       "2 first comments"},
      {"comments count on TikTok too", Network::tiktok, {}, {"a"}, "1 first comment"},
      {"every stored value counts once",
       Network::x,
       with([](auto& o) {
         // Four fields are set directly, past the editing functions that would turn a blank title
         // into absent. False, empty text and a whole poll with its answers and duration count as
         // one each, which gives 4.
         o.madeWithAi = false;
         o.title = "";
         o.poll = Poll{{"a", "b"}, 60};
         o.quotePostId = "q";
       }),
       {},
       "4 settings"},
      {"article",
       Network::x,
       with([](auto& o) { o.postType = PostType::article; }),
       {"r"},
       "Article \u00b7 1 reply"},
      {"options that cannot be written leave the settings out",
       Network::instagram,
       with([&](auto& o) { o.userTags = std::vector<UserTag>{unwritable}; }),
       {},
       "Settings"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(summary(c.network, c.options, c.comments), c.expected) << c.name;
}

// Three conditions must hold together: the network is TikTok, the post is not a draft, and no
// audience is stored. An absent post mode behaves like publish, as the first two checks show.
TEST(TargetEditingSummary, AudienceIsNeededOnlyForADirectTikTokPost) {
  EXPECT_TRUE(needsAudience(Network::tiktok, {}));
  EXPECT_TRUE(
      needsAudience(Network::tiktok, with([](auto& o) { o.postMode = PostMode::publish; })));
  EXPECT_FALSE(needsAudience(Network::tiktok, with([](auto& o) { o.postMode = PostMode::draft; })));
  EXPECT_FALSE(
      needsAudience(Network::tiktok, with([](auto& o) { o.audience = TikTokAudience::friends; })));
  EXPECT_FALSE(needsAudience(Network::x, {}));
}

TEST(TargetEditingInputs, MediaFollowThePostAndSkipUnknownIdentifiers) {
  const std::vector<MediaItem> library = {photo("p"), video("v")};
  // The unknown identifier vanishes without leaving a gap, and the repeated one yields its item
  // again. The result is v, p, v: 3 items, 2 of them videos, hence 1 image.
  const auto media = postMedia({"v", "gone", "p", "v"}, library);
  ASSERT_EQ(media.size(), 3u);
  EXPECT_EQ(media[0].id, "v");
  EXPECT_EQ(media[2].id, "v");
  EXPECT_EQ(countMedia(media), (MediaCounts{3, 2}));
  EXPECT_EQ(countMedia(media).images(), 1);
}

// ---- Layout ----

TEST(TargetEditingLayout, OffersWhatTheNetworkHonoursForItsMediaAndType) {
  const TargetOptions article = with([](auto& o) { o.postType = PostType::article; });
  const TargetOptions crop = with([](auto& o) { o.fit = FitMode::crop; });
  // The pairs are total items first, then videos. So {2, 1} is one photo and one video, not two
  // photos and a video.
  const MediaCounts none{0, 0}, oneVideo{1, 1}, twoPhotos{2, 0}, mixed{2, 1};
  struct Case {
    const char* name;
    Network network;
    TargetOptions options;
    MediaCounts media;
    bool reviewed;
    Layout expected;
  };
  // Builds an expected layout with the option block already on, so a row lists just what is
  // specific to it. Rows whose network has no option block must not use this helper.
  auto expect = [](const std::function<void(Layout&)>& set) {
    Layout l;
    l.optionBlock = true;
    set(l);
    return l;
  };
  const Case cases[] = {
      {"X text post", Network::x, {}, none, false, expect([](Layout& l) {
         // Without media nothing needs fitting, padding, alternative texts or a cover, so those
         // controls stay off and the poll is available.
         l.replies = l.postType = l.poll = l.replyControl = l.madeWithAi = l.paidPartnership = true;
         l.group = NetworkGroup::x;
       })},
      {"X article: title and cover image, no poll or reply control", Network::x, article, none,
       false, expect([](Layout& l) {
         // Choosing the article type swaps controls: title and cover image appear, while the poll
         // and reply control of the plain text post go away.
         l.replies = l.postType = l.title = l.coverImage = l.madeWithAi = l.paidPartnership = true;
         l.group = NetworkGroup::x;
       })},
      {"Instagram photos cropped: no padding", Network::instagram, crop, twoPhotos, false,
       expect([](Layout& l) {
         // Padding is missing because the stored fit is crop, which leaves no border to fill. The
         // video row below stores no fit and does offer padding.
         l.replies = l.postType = l.fit = l.altTexts = l.madeWithAi = true;
         l.group = NetworkGroup::instagram;
       })},
      {"Facebook video", Network::facebook, {}, oneVideo, false, expect([](Layout& l) {
         // A single video brings both the title and the cover image here, and the link control of
         // the text post disappears.
         l.replies = l.postType = l.fit = l.padding = l.title = l.coverImage = l.madeWithAi = true;
         l.group = NetworkGroup::facebook;
       })},
      {"Facebook text: link", Network::facebook, {}, none, false, expect([](Layout& l) {
         l.replies = l.postType = l.link = l.madeWithAi = true;
         l.group = NetworkGroup::facebook;
       })},
      {"Threads text: link, poll, reply control",
       Network::threads,
       {},
       none,
       false,
       expect([](Layout& l) {
         // Threads gets no post type picker, unlike X, Instagram and Facebook in the rows above.
         l.replies = l.link = l.poll = l.replyControl = l.madeWithAi = true;
         l.group = NetworkGroup::threads;
       })},
      {"TikTok photos under review: always open, title",
       Network::tiktok,
       {},
       twoPhotos,
       true,
       expect([](Layout& l) {
         // The review flag is what keeps the editor open. TikTok shows no replies section, even
         // though the summary still counts comments stored for it.
         l.alwaysOpen = l.fit = l.padding = l.title = l.madeWithAi = true;
         l.group = NetworkGroup::tiktok;
       })},
      {"TikTok photo and video: cover frame, no title",
       Network::tiktok,
       {},
       mixed,
       false,
       expect([](Layout& l) {
         // One video among the media is enough to offer the cover frame, but the title needs a
         // post made of photos alone.
         l.fit = l.padding = l.coverFrame = l.madeWithAi = true;
         l.group = NetworkGroup::tiktok;
       })},
      {"Bluesky: replies only",
       Network::bluesky,
       {},
       none,
       false,
       [] {
         // Built by hand because the option block must stay off here, and the shared helper would
         // turn it on.
         Layout l;
         l.replies = true;
         return l;
       }()},
      {"YouTube: nothing", Network::youtube, {}, oneVideo, true, Layout{}},
      {"fixture network: nothing", Network::fixture, {}, none, false, Layout{}},
  };
  // Layouts are compared whole, so a control that appears where it should not fails the row just
  // like a missing one.
  for (const Case& c : cases)
    EXPECT_EQ(layout(c.network, c.options, c.media, c.reviewed), c.expected) << c.name;
}

TEST(TargetEditingLayout, TitleLabelsAndHeading) {
  EXPECT_EQ(titleLabel(Network::x), "Article title");
  EXPECT_EQ(titleLabel(Network::tiktok), "Photo post title (90 characters)");
  EXPECT_EQ(titleLabel(Network::facebook), "Video title");
  EXPECT_EQ(settingsHeading(Network::instagram), "Settings for Instagram");
  EXPECT_EQ(replyControlLabel(ReplyControl::parentAuthor), "Only you (replies to the thread)");
  EXPECT_EQ(padLabel(PadBackground::blur), "Blurred picture");
}

// ---- Bindings ----

TEST(TargetEditingBindings, DefaultsBlanksAndNoChoiceAreStoredAbsent) {
  // This field has no control and acts as a marker. The final comparison expects options holding
  // nothing else, which proves both that it survived the whole chain of edits and that the other
  // fields went back to absent.
  TargetOptions o = with([](auto& x) { x.quotePostId = "keep"; });
  o = withValue(o, &TargetOptions::postType, PostType::reel, PostType::post);
  EXPECT_EQ(o.postType, PostType::reel);
  o = withValue(o, &TargetOptions::postType, PostType::post, PostType::post);
  EXPECT_FALSE(o.postType);
  // The default of this switch is true, so false is the value that must be stored, and switching
  // back to true removes it again.
  o = withValue(o, &TargetOptions::shareToFeed, false, true);
  EXPECT_EQ(o.shareToFeed, false);
  o = withValue(o, &TargetOptions::shareToFeed, true, true);
  EXPECT_FALSE(o.shareToFeed);
  // The type has to be spelled out. A plain enumerator or nullopt is not an optional, so the
  // compiler could not deduce the template argument from it.
  o = withChoice<ReplyControl>(o, &TargetOptions::replyControl, ReplyControl::verified);
  o = withChoice<ReplyControl>(o, &TargetOptions::replyControl, std::nullopt);
  EXPECT_FALSE(o.replyControl);
  // The surrounding spaces survive because blankness is tested on the text while the text itself
  // is stored as typed. Trimming here would fight a user who is still typing.
  o = withText(o, &TargetOptions::locationId, " 123 ");
  EXPECT_EQ(o.locationId, " 123 ");
  // Line breaks count as blank for these text fields, whereas a reply made of line breaks counts
  // as a reply in the summary.
  o = withText(o, &TargetOptions::title, " \n\t ");
  EXPECT_FALSE(o.title);
  o = withText(o, &TargetOptions::locationId, "   ");
  EXPECT_FALSE(o.locationId);
  // The field no control edits rode along every write.
  EXPECT_EQ(o, with([](auto& x) { x.quotePostId = "keep"; }));
}

TEST(TargetEditingBindings, AltTextsAreIndexAlignedAndTrimmedAtTheEnd) {
  // The video in the middle gets no field but still takes up a position. The second photo
  // therefore has position 2 and is labelled image 3.
  const std::vector<MediaItem> media = {photo("a", "one.jpg"), video("v"), photo("b", "three.jpg")};
  EXPECT_EQ(altTextFields(media), (std::vector<AltTextField>{
                                      {0, "Alt text for image 1 (one.jpg)"},
                                      {2, "Alt text for image 3 (three.jpg)"},
                                  }));
  // Writing at position 2 of an absent list first fills positions 0 and 1 with empty texts, so the
  // entry stays aligned with its media item.
  TargetOptions o = withAltText({}, 2, "a dog");
  EXPECT_EQ(o.altTexts, (std::vector<std::string>{"", "", "a dog"}));
  EXPECT_EQ(altText(o, 2), "a dog");
  // Reading past the end of the list gives an empty text, so a field can be shown for media that
  // has no entry yet.
  EXPECT_EQ(altText(o, 7), "");
  o = withAltText(o, 0, "   ");  // a blank of spaces is kept as typed
  // Clearing position 2 leaves three spaces, an empty text and an empty text. Both trailing
  // empties are dropped, and the trimming stops at the spaces because they are not an empty
  // string.
  o = withAltText(o, 2, "");
  EXPECT_EQ(o.altTexts, (std::vector<std::string>{"   "}));
  // Once the last entry is empty the whole list goes, and the options store absent instead of an
  // empty list.
  o = withAltText(o, 0, "");
  EXPECT_FALSE(o.altTexts);
}

TEST(TargetEditingBindings, CoverSecondsAreWholeMillisecondsOfAStorableTime) {
  const double inf = std::numeric_limits<double>::infinity();
  // Seconds go in and milliseconds come out: 2.75 gives 2750, and 0.0009 is 0.9 ms, truncated to
  // 0. Negative and not-a-number inputs give 0. The two huge inputs share one cap that fits in 64
  // bits, since converting an out-of-range double to an integer is undefined in C++.
  struct Case {
    std::optional<double> seconds;
    std::optional<int64_t> stored;
  } cases[] = {
      {2.75, 2750},
      {1.5, 1500},
      {-3, 0},
      {0.0009, 0},
      {std::nullopt, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-inf, 0},
      {1e30, 9'200'000'000'000'000'000},
      {inf, 9'200'000'000'000'000'000},
  };
  for (const Case& c : cases) {
    // An older value of 5 is already stored, so the row without seconds proves that the field is
    // cleared and not merely left untouched.
    const TargetOptions o =
        withCoverSeconds(with([](auto& x) { x.coverTimestampMs = 5; }), c.seconds);
    // The -1 appears just in the failure message of the row without seconds and plays no part in
    // the check.
    EXPECT_EQ(o.coverTimestampMs, c.stored) << c.seconds.value_or(-1);
  }
  EXPECT_EQ(coverSeconds(with([](auto& x) { x.coverTimestampMs = 2750; })), 2.75);
  EXPECT_FALSE(coverSeconds({}));
}

TEST(TargetEditingBindings, CoverChoicesAreTheLibrarysImages) {
  // The video is skipped and the library's order is kept, so the second choice is b.
  const auto choices = coverChoices({photo("a"), video("v"), photo("b")});
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[1].id, "b");
}

// ---- Replies ----

TEST(TargetEditingReplies, WordingFollowsWhetherTheNetworkThreads) {
  struct Case {
    Network network;
    const char* heading;
    const char* placeholder;
    const char* remove;
    const char* add;
  } cases[] = {
      {Network::x, "Thread replies", "Reply 1", "Remove reply 1", "Add Reply"},
      {Network::discord, "Thread replies", "Reply 1", "Remove reply 1", "Add Reply"},
      {Network::instagram, "First comments", "Comment 1", "Remove comment 1", "Add First Comment"},
      {Network::facebook, "First comments", "Comment 1", "Remove comment 1", "Add First Comment"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repliesHeading(c.network), c.heading);
    // The caller passes the number as shown, counting from 1. The poll's labels take an index
    // counting from 0 instead.
    EXPECT_EQ(replyPlaceholder(c.network, 1), c.placeholder);
    EXPECT_EQ(removeReplyLabel(c.network, 1), c.remove);
    EXPECT_EQ(addReplyTitle(c.network), c.add);
  }
}

TEST(TargetEditingReplies, TwentyFiveAtMostAndRowsByPosition) {
  // Adding to 24 replies gives 25, the maximum, so no more may be added. Removing one brings the
  // list back to 24 and allows adding again.
  std::vector<std::string> list(24, "r");
  EXPECT_TRUE(canAddReply(list));
  list = withReplyAdded(list);
  EXPECT_FALSE(canAddReply(list));
  EXPECT_TRUE(canAddReply(withReplyRemoved(list, 3)));

  std::vector<std::string> three = {"one", "two", "three"};
  three = withReplyRemoved(three, 1);
  EXPECT_EQ(three, (std::vector<std::string>{"one", "three"}));
  // Position 5 lies past the two remaining rows, so the list comes back unchanged.
  EXPECT_EQ(withReplyRemoved(three, 5), three);
  EXPECT_EQ(withReplyText(three, 1, " new\n"), (std::vector<std::string>{"one", " new\n"}));
  // Position 2 equals the size of the list, the first position out of range. The text is dropped,
  // not appended as a new row.
  EXPECT_EQ(withReplyText(three, 2, "lost"), three);
}

// ---- Poll ----

TEST(TargetEditingPoll, AnswersAreCutAtTwentyFiveCharactersAsSeen) {
  TargetOptions o = withPoll({}, true);
  EXPECT_EQ(o.poll, (Poll{{"", ""}, std::nullopt}));
  // 24 letters, a thumb with its skin tone (two scalars, one character), more.
  const std::string paste = std::string(24, 'a') + "\U0001F44D\U0001F3FD" + "bbbbb";
  // The 24 letters and the thumb make 25 characters, so the trailing letters are cut. Counting
  // code points would stop after the thumb and lose its skin tone, and counting bytes could split
  // the emoji in the middle.
  o = withAnswer(o, 1, paste);
  EXPECT_EQ(o.poll->options[1], std::string(24, 'a') + "\U0001F44D\U0001F3FD");
  // An answer of spaces is kept as typed. Emptying it would disturb typing, and the number of
  // answers must not depend on their text.
  o = withAnswer(o, 0, "   ");
  EXPECT_EQ(o.poll->options[0], "   ");
  // Index 4 does not exist in a poll of two answers, and on the next line there is no poll at all.
  // In both cases the edit returns its input and creates neither an answer nor a poll.
  EXPECT_EQ(withAnswer(o, 4, "x"), o);
  EXPECT_EQ(withAnswer({}, 0, "x"), TargetOptions{});
  // The index counts from 0 and the label from 1.
  EXPECT_EQ(answerTitle(0), "Answer 1 (25 characters)");
  EXPECT_EQ(removeAnswerLabel(1), "Remove answer 2");
}

TEST(TargetEditingPoll, AddAndRemoveBetweenTwoAndFour) {
  TargetOptions o = withPoll({}, true);
  EXPECT_TRUE(canAddAnswer(*o.poll));
  EXPECT_FALSE(canRemoveAnswer(*o.poll));
  // Two additions take the poll from two answers to four. They are then given distinct texts
  // directly, so the removal below shows which answer left and that the later ones moved up.
  o = withAnswerAdded(withAnswerAdded(o));
  o.poll->options = {"a", "b", "c", "d"};
  EXPECT_FALSE(canAddAnswer(*o.poll));
  EXPECT_TRUE(canRemoveAnswer(*o.poll));
  o = withAnswerRemoved(o, 1);
  EXPECT_EQ(o.poll->options, (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_TRUE(canAddAnswer(*o.poll));
  // Five answers cannot be reached by adding, but a stored poll may hold them. The limits must
  // therefore be range comparisons: adding stays refused above the maximum and removing stays
  // possible.
  EXPECT_FALSE(canAddAnswer(Poll{{"1", "2", "3", "4", "5"}, {}}));
  EXPECT_TRUE(canRemoveAnswer(Poll{{"1", "2", "3", "4", "5"}, {}}));
  // Off and on again starts over.
  EXPECT_EQ(withPoll(withPoll(o, false), true).poll, (Poll{{"", ""}, std::nullopt}));
}

TEST(TargetEditingPoll, DurationsStoreAllButTheDefaultDay) {
  TargetOptions o = withPoll({}, true);
  EXPECT_EQ(shownDuration(o), 1440);
  // Three days differs from the default of one day and is stored. The default chosen next removes
  // the value again, leaving the poll itself in place.
  o = withDuration(o, 4320);
  EXPECT_EQ(o.poll->durationMinutes, 4320);
  o = withDuration(o, 1440);
  EXPECT_FALSE(o.poll->durationMinutes);
  o.poll->durationMinutes = 30;  // stored elsewhere: shown as it is
  EXPECT_EQ(shownDuration(o), 30);
  // Without a poll there is nowhere to keep a duration, so the edit changes nothing. Reading the
  // duration still gives the default day, which lets the picker show something.
  EXPECT_EQ(withDuration({}, 60), TargetOptions{});
  EXPECT_EQ(shownDuration({}), 1440);
}

// ---- Comma lists ----

TEST(TargetEditingLists, CommaListsAreCleanedAndCut) {
  // In the first row the empty piece between two commas is dropped before counting, so cy is the
  // third name and dee is cut. In the second row a lone at sign becomes empty once the sign is
  // removed. In the third, just one of two at signs goes, and Ann and ann both stay because names
  // are neither folded nor merged.
  struct Case {
    const char* text;
    size_t maximum;
    std::optional<std::vector<std::string>> stored;
    const char* shown;
  } cases[] = {
      {"@ann, bob,, @cy, dee", 3, std::vector<std::string>{"ann", "bob", "cy"}, "ann, bob, cy"},
      {" ,, @ , ,", 3, std::nullopt, ""},
      {"\t@@x\t, Ann, ann", 3, std::vector<std::string>{"@x", "Ann", "ann"}, "@x, Ann, ann"},
      {"line\nbreak", 3, std::vector<std::string>{"line\nbreak"}, "line\nbreak"},
  };
  for (const Case& c : cases) {
    // Starting from empty options shows that input without a usable name stores absent, not an
    // empty list.
    const TargetOptions o = withList({}, &TargetOptions::collaborators, c.text, c.maximum);
    EXPECT_EQ(o.collaborators, c.stored) << c.text;
    // The shown text is rebuilt from the stored names with a comma and a space between them, so
    // the user's own spacing, at signs and extra commas do not come back.
    EXPECT_EQ(joinedList(o.collaborators), c.shown) << c.text;
  }
}

TEST(TargetEditingLists, UserTagsKeepTwentyNamesWithoutPositions) {
  std::string text;
  // The trailing separator leaves a blank last piece, which the parser has to ignore. The 25 names
  // exceed the maximum of 20, so the last five are dropped.
  for (int i = 1; i <= 25; ++i) text += fmt::format("@user{}, ", i);
  TargetOptions o;
  // The old tag carries coordinates, so the checks below prove that it was replaced, not extended.
  o.userTags = std::vector<UserTag>{{"old", 1, 0.5, 0.5}};
  o = withUserTags(o, text);
  ASSERT_EQ(o.userTags->size(), 20u);
  EXPECT_EQ(o.userTags->front(), (UserTag{"user1", {}, {}, {}}));
  EXPECT_EQ(o.userTags->back().username, "user20");
  EXPECT_EQ(userTagsText(withUserTags({}, "a,b")), "a, b");
  // A text without a usable name removes the whole list, including the twenty tags stored before.
  EXPECT_FALSE(withUserTags(o, " , ").userTags);
}

// ---- Network groups ----

TEST(TargetEditingGroups, InstagramReelAndStoryConditions) {
  const std::vector<MediaItem> oneVideo = {video("v")};
  const std::vector<MediaItem> videoAndPhoto = {video("v"), photo("p")};
  const std::vector<MediaItem> photos = {photo("p")};
  const TargetOptions reel = with([](auto& o) { o.postType = PostType::reel; });
  const TargetOptions story = with([](auto& o) { o.postType = PostType::story; });
  // With no type stored, a single video is enough for the Reel fields, but a video next to a photo
  // is not. An explicit reel type shows them even when the post holds a photo.
  EXPECT_TRUE(instagramFields({}, oneVideo).reel);
  EXPECT_FALSE(instagramFields({}, videoAndPhoto).reel);
  EXPECT_TRUE(instagramFields(reel, photos).reel);
  // A story offers none of the group's fields, even with the single video that would otherwise
  // bring up the Reel fields.
  EXPECT_EQ(instagramFields(story, oneVideo), InstagramFields{});
  EXPECT_EQ(instagramFields({}, photos), (InstagramFields{true, true, true, false}));
  EXPECT_EQ(trialReelLabel(std::nullopt), "Off");
  EXPECT_EQ(trialReelLabel(TrialReel::performance), "Share if it performs well");
}

TEST(TargetEditingGroups, XThreadsAndFacebookConditions) {
  EXPECT_EQ(xFields(with([](auto& o) { o.postType = PostType::article; })),
            (XFields{true, false, false}));
  EXPECT_EQ(xFields({}), (XFields{false, true, true}));
  EXPECT_FALSE(threadsSpoiler({0, 0}));
  EXPECT_TRUE(threadsSpoiler({1, 0}));
  // The first check meets the conditions together: no media, no link and the default post type.
  // The three that follow break one condition at a time, so a failure tells which one is no longer
  // honoured.
  EXPECT_TRUE(facebookBackground({}, {0, 0}));
  EXPECT_FALSE(facebookBackground({}, {1, 0}));
  EXPECT_FALSE(facebookBackground(with([](auto& o) { o.link = "https://a.example"; }), {0, 0}));
  EXPECT_FALSE(facebookBackground(with([](auto& o) { o.postType = PostType::story; }), {0, 0}));
}

// ---- TikTok ----

TEST(TargetEditingTikTok, Durations) {
  // Fractions are cut, not rounded, so 59.9 gives 59 s. Zero seconds are left out after whole
  // minutes, which is why 60 gives 1 min while 0 gives 0 s. Negative and not-a-number inputs are
  // treated as zero.
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{59.9, "59 s"},
               {60, "1 min"},
               {90, "1 min 30 s"},
               {600, "10 min"},
               {0, "0 s"},
               {-5, "0 s"},
               {std::numeric_limits<double>::quiet_NaN(), "0 s"}};
  for (const Case& c : cases) EXPECT_EQ(duration(c.seconds), c.text) << c.seconds;
}

// The creator offers two of the four audiences on purpose, so a test can tell this list from the
// full one. The limit of 90 seconds is shorter than the 120-second video of the fixture further
// down. The callback changes single fields for one case.
EngineApiCreatorInfoResult creator(
    const std::function<void(EngineApiCreatorInfoResult&)>& set = {}) {
  EngineApiCreatorInfoResult info;
  info.available = true;
  info.nickname = "Dancer";
  info.username = "dancer";
  info.privacyLevelOptions = {TikTokAudience::followers, TikTokAudience::onlyMe};
  info.maxVideoPostDurationSec = 90;
  if (set) set(info);
  return info;
}

// Reduces the choices to their audiences in display order, leaving out labels and whether a choice
// can be picked.
std::vector<TikTokAudience> offered(const TikTokFieldsState& state) {
  std::vector<TikTokAudience> out;
  for (const TikTokChoice& choice : state.audiences) out.push_back(choice.audience);
  return out;
}

TEST(TargetEditingTikTok, CreatorRowAndAudienceFollowTheReviewState) {
  using Row = TikTokFieldsState::CreatorRow;
  const std::vector<MediaItem> clip = {video("v", 30)};
  const std::vector<TikTokAudience> all = {TikTokAudience::everyone, TikTokAudience::friends,
                                           TikTokAudience::followers, TikTokAudience::onlyMe};
  const std::vector<TikTokAudience> known = {TikTokAudience::followers, TikTokAudience::onlyMe};
  // The sheets are written in field order: information, loading, error, disclosure and suggested
  // audience. The row shown follows a precedence in which loading hides older information and an
  // error hides it too. The audiences depend on the information alone, so a second read or a
  // failed one keeps the known choices usable.
  struct Case {
    const char* name;
    std::optional<TikTokSheet> sheet;
    Row row;
    bool enabled;
    std::vector<TikTokAudience> audiences;
  } cases[] = {
      {"no review state", std::nullopt, Row::none, true, all},
      {"loading, nothing known", TikTokSheet{{}, true, {}, false, {}}, Row::reading, false, {}},
      {"reading again with older information", TikTokSheet{creator(), true, {}, false, {}},
       Row::reading, true, known},
      {"error and information", TikTokSheet{creator(), false, "boom", false, {}}, Row::error, true,
       known},
      {"failed read", TikTokSheet{{}, false, "boom", false, {}}, Row::error, false, {}},
      {"read", TikTokSheet{creator(), false, {}, false, {}}, Row::postingAs, true, known},
      {"read without a privacy list",
       TikTokSheet{creator([](auto& i) { i.privacyLevelOptions.reset(); }), false, {}, false, {}},
       Row::postingAs,
       true,
       {}},
  };
  for (const Case& c : cases) {
    const TikTokFieldsState s = tiktokFields({}, c.sheet, false, clip, "handle", true);
    EXPECT_EQ(s.creatorRow, c.row) << c.name;
    EXPECT_EQ(s.audienceEnabled, c.enabled) << c.name;
    EXPECT_EQ(offered(s), c.audiences) << c.name;
    // The choices stay visible while reading and after a failure. A creator who cannot post and a
    // draft are what hide them, as later tests show.
    EXPECT_TRUE(s.choices) << c.name;
  }
}

TEST(TargetEditingTikTok, PostingAsCannotPostAndDurationLine) {
  const std::vector<MediaItem> clip = {video("v")};
  auto read = [](EngineApiCreatorInfoResult info) {
    return std::optional(TikTokSheet{std::move(info), false, {}, false, {}});
  };
  // The media must be a video for the duration line to appear. The creator's 90 seconds are worded
  // by the same rule as the durations above.
  TikTokFieldsState s = tiktokFields({}, read(creator()), false, clip, "h", false);
  EXPECT_EQ(s.postingAs, "Dancer @dancer");
  EXPECT_EQ(s.durationLine, "This account can post videos up to 1 min 30 s.");
  // Without a user name from TikTok the account's own handle takes its place, so the row still
  // says who is posting.
  s = tiktokFields({}, read(creator([](auto& i) { i.username.reset(); })), false, clip, "h", false);
  EXPECT_EQ(s.postingAs, "Dancer @h");
  s = tiktokFields({}, read(creator([](auto& i) {
                     // With the nickname missing as well, the handle stands alone, without a
                     // leading space.
                     i.username.reset();
                     i.nickname.reset();
                   })),
                   false, {photo("p")}, "h", false);
  EXPECT_EQ(s.postingAs, "@h");
  EXPECT_FALSE(s.durationLine);  // a photo post

  // A refusal replaces the choices instead of disabling them, so the audiences and interactions
  // are empty too. The standard sentence is used until the creator information brings a reason of
  // its own.
  s = tiktokFields({}, read(creator([](auto& i) { i.canPost = false; })), false, clip, "h", false);
  EXPECT_EQ(s.cannotPost, std::string(kCannotPost));
  EXPECT_FALSE(s.choices);
  EXPECT_TRUE(s.audiences.empty());
  EXPECT_TRUE(s.interactions.empty());
  s = tiktokFields({}, read(creator([](auto& i) {
                     i.canPost = false;
                     i.reason = "Too many posts today.";
                   })),
                   false, clip, "h", false);
  EXPECT_EQ(s.cannotPost, "Too many posts today.");

  // An error row offers "Try Again" only when there is a retry action.
  const std::optional<TikTokSheet> failed = TikTokSheet{{}, false, "boom", false, {}};
  EXPECT_TRUE(tiktokFields({}, failed, false, clip, "h", true).retry);
  EXPECT_FALSE(tiktokFields({}, failed, false, clip, "h", false).retry);
}

TEST(TargetEditingTikTok, DraftModeKeepsOnlyThePostModeAndPhotoSettings) {
  const TargetOptions draft = with([](auto& o) { o.postMode = PostMode::draft; });
  const std::vector<MediaItem> photos = {photo("a"), photo("b"), photo("c")};
  // The sheet is still loading, yet the draft shows no reading row, because an inbox post needs
  // none of the creator's choices. The photo settings do not depend on the post mode and remain.
  const TikTokFieldsState s =
      tiktokFields(draft, TikTokSheet{{}, true, {}, false, {}}, false, photos, "h", true);
  EXPECT_EQ(s.postMode, PostMode::draft);
  EXPECT_EQ(s.creatorRow, TikTokFieldsState::CreatorRow::none);
  EXPECT_FALSE(s.choices);
  EXPECT_TRUE(s.music);
  EXPECT_EQ(s.coverPhotos, 3);
  // Publishing again removes the post mode.
  EXPECT_FALSE(
      withValue(draft, &TargetOptions::postMode, PostMode::publish, PostMode::publish).postMode);
}

TEST(TargetEditingTikTok, PhotoSettings) {
  // A single photo has nothing to choose between, so the cover picker stays hidden with 0, while
  // three photos give three choices. One video in the mix hides both the picker and the music
  // setting.
  struct Case {
    std::vector<MediaItem> media;
    bool music;
    int64_t covers;
  } cases[] = {
      {{photo("a")}, true, 0},
      {{photo("a"), photo("b"), photo("c")}, true, 3},
      {{photo("a"), video("v")}, false, 0},
      {{}, false, 0},
  };
  for (const Case& c : cases) {
    const TikTokFieldsState s = tiktokFields({}, std::nullopt, false, c.media, "h", false);
    EXPECT_EQ(s.music, c.music) << c.media.size();
    EXPECT_EQ(s.coverPhotos, c.covers) << c.media.size();
  }
  // The type is spelled out because the literals are of type int and would conflict with the
  // field's 64-bit type during deduction. Index 0 is the default, so choosing the first photo
  // stores nothing.
  TargetOptions o = withValue<int64_t>({}, &TargetOptions::photoCoverIndex, 2, 0);
  EXPECT_EQ(o.photoCoverIndex, 2);
  EXPECT_FALSE(withValue<int64_t>(o, &TargetOptions::photoCoverIndex, 0, 0).photoCoverIndex);
}

TEST(TargetEditingTikTok, InteractionsFollowTheCreatorsSwitches) {
  // The options ask for duets while the creator has them switched off. The box must then show as
  // disabled and unchecked in spite of the stored true.
  const TargetOptions allowed = with([](auto& o) {
    o.allowComments = true;
    o.allowDuet = true;
  });
  const std::optional<TikTokSheet> sheet =
      TikTokSheet{creator([](auto& i) { i.duetDisabled = true; }), false, {}, false, {}};
  TikTokFieldsState s = tiktokFields(allowed, sheet, false, {video("v")}, "h", false);
  ASSERT_EQ(s.interactions.size(), 3u);
  EXPECT_EQ(s.interactions[0], (TikTokCheckbox{"Comment", "tiktok-allow-comment", true, true, ""}));
  EXPECT_EQ(s.interactions[1], (TikTokCheckbox{"Duet", "tiktok-allow-duet", false, false,
                                               std::string(kInteractionOff)}));
  EXPECT_EQ(s.interactions[2].identifier, "tiktok-allow-stitch");
  // Stitch was never stored, and an absent value shows as unchecked.
  EXPECT_FALSE(s.interactions[2].checked);
  // Photos: Comment alone.
  s = tiktokFields(allowed, std::nullopt, false, {photo("p")}, "h", false);
  ASSERT_EQ(s.interactions.size(), 1u);
  // Once touched a box stores false, not absent.
  EXPECT_EQ(withInteraction({}, &TargetOptions::allowStitch, false).allowStitch, false);
}

TEST(TargetEditingTikTok, BrandedContentClearsOnlyMeAndLabelsTheAudience) {
  TargetOptions o = withAudience({}, TikTokAudience::onlyMe);
  // The audience has to be set first for this step to have something to clear. Branded content may
  // not be private, so checking the box drops the audience and the user has to choose again.
  o = withBranded(o, true);
  EXPECT_EQ(o.paidPartnership, true);
  EXPECT_FALSE(o.audience);
  const TikTokFieldsState s = tiktokFields(o, std::nullopt, false, {video("v")}, "h", false);
  // The private audience stays in the list with a label that says why, but it cannot be selected.
  // Removing it would leave the user wondering where it went.
  EXPECT_EQ(s.audiences.back(),
            (TikTokChoice{TikTokAudience::onlyMe, "Only me (not for branded content)", false}));
  EXPECT_EQ(s.audienceHelp, std::string(TikTokPostRules::brandedNotPrivate));
  EXPECT_EQ(s.labelNote, "Your video will be labeled as 'Paid partnership'");
  EXPECT_FALSE(withBranded(o, false).paidPartnership);  // unchecked is absent, never false
  // Checking the box clears the private audience alone, and a choice of friends is kept.
  EXPECT_EQ(withBranded(withAudience({}, TikTokAudience::friends), true).audience,
            TikTokAudience::friends);
  EXPECT_EQ(tiktokFields({}, std::nullopt, false, {}, "h", false).audienceHelp,
            std::string(kAudienceHelp));
}

TEST(TargetEditingTikTok, DisclosureWithAndWithoutAReviewState) {
  const TargetOptions both = withBranded(withOwnBrand({}, true), true);
  // Switching the disclosure off removes both flags as absent, so nothing else remains in the
  // options.
  EXPECT_EQ(withDisclosure(both, false), TargetOptions{});
  // Switching it on writes nothing. The options alone therefore cannot tell that it is on before a
  // box is checked, which is why the caller passes that state separately.
  EXPECT_EQ(withDisclosure(both, true), both);

  // Without a review state the editor's own choice turns it on before any box.
  TikTokFieldsState s = tiktokFields({}, std::nullopt, true, {photo("p")}, "h", false);
  EXPECT_TRUE(s.disclose);
  EXPECT_FALSE(s.labelNote);  // "Choose at least one."
  // A stored brand flag opens the disclosure even when the caller passes false, so reopening an
  // editor does not hide a choice that is already made.
  s = tiktokFields(withOwnBrand({}, true), std::nullopt, false, {photo("p")}, "h", false);
  EXPECT_TRUE(s.disclose);
  // The noun follows the media, photo here and video in the branded test. The own-brand flag by
  // itself gives the promotional wording.
  EXPECT_EQ(s.labelNote, "Your photo will be labeled as 'Promotional content'");
  EXPECT_FALSE(tiktokFields({}, std::nullopt, false, {}, "h", false).disclose);

  // With one the review state decides, whatever the editor holds.
  const std::optional<TikTokSheet> off = TikTokSheet{creator(), false, {}, false, {}};
  // Both flags are stored and the caller passes true, but the sheet says off and wins.
  EXPECT_FALSE(tiktokFields(both, off, true, {}, "h", false).disclose);
}

TEST(TargetEditingTikTok, AgentSuggestionShowsUntilTheUserChooses) {
  const std::optional<TikTokSheet> sheet =
      TikTokSheet{creator(), false, {}, false, TikTokAudience::followers};
  // The suggestion is shown as text and does not fill in the audience, so posting still needs the
  // user's own choice.
  EXPECT_EQ(tiktokFields({}, sheet, false, {}, "h", false).suggestion,
            "Your agent suggested Followers. Choose it yourself to post.");
  // The chosen audience differs from the suggested one, which shows that having made a choice is
  // enough to hide the hint.
  EXPECT_FALSE(tiktokFields(withAudience({}, TikTokAudience::onlyMe), sheet, false, {}, "h", false)
                   .suggestion);
}

// ---- Creator information in the composer ----

struct CreatorReads : ::testing::Test {
  // The account t2 is listed before t1 so that model order and ascending order give different
  // results. The final true marks the two developer-app accounts, and b is a TikTok account
  // without it, so it must never be read.
  CreatorReads() {
    lists.accounts = {
        composerAccount("t2", Network::tiktok, "second", AccountStatus::connected, true),
        composerAccount("t1", Network::tiktok, "first", AccountStatus::connected, true),
        composerAccount("b", Network::tiktok, "browser"),
        composerAccount("x", Network::x, "maker")};
    lists.media = {video("v", 120)};
    state.accountIds = {"t1", "t2", "b", "x"};
    state.mediaIds = {"v"};
  }
  // Computed anew at each call, so the same helper shows how the blockers change as reads begin,
  // finish and fail.
  std::vector<std::string> blockers() { return Composer::tiktokBlockers(state, lists.world()); }
  testing::WorldLists lists;
  ComposerState state;
};

TEST_F(CreatorReads, ReadsDeveloperAppAccountsInAscendingOrderOnce) {
  // The browser account and the X account are left out although both are selected, and the
  // identifiers are sorted whatever the order of the model.
  EXPECT_EQ(tiktokKey(state, lists.world()), "t1,t2");
  EXPECT_EQ(creatorInfoReads(state, lists.world(), std::nullopt),
            (std::vector<std::string>{"t1", "t2"}));
  // Blockers follow the model's order of the accounts, reads their identifiers.
  EXPECT_EQ(blockers(),
            (std::vector<std::string>{"Reading TikTok's posting options for @second\u2026",
                                      "Reading TikTok's posting options for @first\u2026"}));

  beginRead(state, "t1");
  EXPECT_TRUE(state.tiktok.at("t1").loading);
  // A second pass while the first reads skips the account being read.
  EXPECT_EQ(creatorInfoReads(state, lists.world(), std::nullopt), (std::vector<std::string>{"t2"}));
  // The post holds a video, so the photo flag passed here is false. That makes the normalisation
  // fill in duet as well as comments.
  finishRead(state, "t1", creator(), isPhotoPost(state, lists.media));
  // Normalisation starts from no options: the interactions are off for a video.
  EXPECT_EQ(state.options.at("t1").allowComments, false);
  EXPECT_EQ(state.options.at("t1").allowDuet, false);
  EXPECT_FALSE(state.tiktok.at("t1").loading);

  beginRead(state, "t2");
  // A failed read ends the loading but leaves no information, so the next unforced pass picks the
  // account again. The account t1 is skipped because its information is known.
  failRead(state, "t2", "The browser engine is not running.");
  EXPECT_EQ(creatorInfoReads(state, lists.world(), std::nullopt), (std::vector<std::string>{"t2"}));
  // The failure of t2 comes first because that account is first in the model. The account t1 has
  // been read and now blocks for two reasons: no audience is chosen, and 120 seconds exceed the 90
  // allowed.
  EXPECT_EQ(blockers(),
            (std::vector<std::string>{
                "TikTok's posting options for @second could not be read: The browser engine is not "
                "running.",
                "Choose who can see the post on TikTok (@first).",
                "The video is 120 s; @first can post videos up to 90 s on TikTok."}));
  // The audience requirement is wider than the reads. It includes the browser account, which has
  // no creator information to wait for.
  const auto missing = Composer::missingAudience(state, lists.world());
  ASSERT_EQ(missing.size(), 3u);  // every TikTok account, the browser one too
  EXPECT_EQ(missing[2].id, "b");
}

TEST_F(CreatorReads, ARetryForcesOneAccountWhateverItsSheet) {
  beginRead(state, "t1");
  finishRead(state, "t1", creator(), false);
  // At this point t1 has its information and t2 is loading, so an unforced pass would read
  // neither. Forcing t2 still returns it, and nothing else.
  beginRead(state, "t2");
  EXPECT_EQ(creatorInfoReads(state, lists.world(), "t2"), (std::vector<std::string>{"t2"}));
  EXPECT_TRUE(creatorInfoReads(state, lists.world(), "b").empty());  // not a developer app

  // Clearing drops what was read but not what the earlier read wrote into the options, so settings
  // survive the retry.
  clearForRetry(state, "t1");
  EXPECT_FALSE(state.tiktok.at("t1").info);
  EXPECT_EQ(state.options.at("t1").allowComments, false);  // the options stay
  // This account has no sheet, and clearing must not create one by looking it up, since the mere
  // presence of a sheet changes what the editor shows.
  clearForRetry(state, "x");
  EXPECT_FALSE(state.tiktok.contains("x"));
}

TEST_F(CreatorReads, MediaFacts) {
  EXPECT_FALSE(isPhotoPost(state, lists.media));
  EXPECT_EQ(videoSeconds(state, lists.media), 120);
  // An identifier the library does not know leaves the post without media. An empty post is not a
  // photo post, although no item in it is a video.
  state.mediaIds = {"missing"};
  EXPECT_FALSE(isPhotoPost(state, lists.media));
  EXPECT_FALSE(videoSeconds(state, lists.media));
  lists.media.push_back(photo("p"));
  // The unknown identifier is ignored and the one photo that was found decides the answer.
  state.mediaIds = {"p", "missing"};
  EXPECT_TRUE(isPhotoPost(state, lists.media));
}

TEST(TargetEditingConsent, NamesTheBrandedContentPolicyOnlyWhenTheTextDoes) {
  EXPECT_FALSE(consentLine(std::nullopt));
  TargetOptions branded;
  branded.paidPartnership = true;
  // The consent text comes from the posting rules and the line is derived from that text. Changing
  // the wording there can therefore change the result here, and this pair of checks ties the two
  // together.
  EXPECT_TRUE(consentLine(TikTokPostRules::consent(branded))->branded);
  EXPECT_FALSE(consentLine(TikTokPostRules::consent(TargetOptions{}))->branded);
}

}  // namespace
}  // namespace larkwell
