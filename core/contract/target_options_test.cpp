/*
 * Checks the target options through their JSON form: presence of keys, exact enumeration strings,
 * error paths and the difference between an absent and an empty value. everyOption() supplies one
 * value with each key set, and both the round-trip test and the public-options test start from it.
 * Unset options vanish from the JSON, so the key counts 41 and 34 confirm that this value really
 * fills them.
 */
#include <gtest/gtest.h>

#include "core/contract/params.h"
#include "core/contract/target_options.h"

namespace larkwell {
namespace {

// Every key of the options set, so that coverage of all 41 keys is checked.
TargetOptions everyOption() {
  // false and 0 count as set, so madeForKids, longPost and photoCoverIndex still appear in the
  // JSON. A new option needs a value here too: left unset it is not written, the count stays at 41
  // and the tests would not notice it.
  TargetOptions o;
  o.title = "Title";
  o.tags = std::vector<std::string>{"a"};
  o.privacy = VideoPrivacy::unlisted;
  o.madeForKids = false;
  o.postType = PostType::article;
  o.thumbnailMediaId = "med_t";
  o.canonicalUrl = "https://example.com/a";
  o.draft = true;
  o.channelId = "chan";
  o.fit = FitMode::pad;
  o.padBackground = PadBackground::white;
  o.altTexts = std::vector<std::string>{"", "a dog"};
  o.coverTimestampMs = 1500;
  o.coverMediaId = "med_c";
  o.link = "https://example.com";
  o.quotePostId = "123";
  o.poll = Poll{{"Yes", "No"}, 1440};
  o.replyControl = ReplyControl::parentAuthor;
  o.madeWithAi = true;
  o.longPost = false;
  o.textBackground = "bg_1";
  o.paidPartnership = true;
  o.promotesOwnBrand = false;
  o.communityId = "c1";
  o.collaborators = std::vector<std::string>{"ann"};
  o.shareToFeed = true;
  o.trialReel = TrialReel::performance;
  o.locationId = "loc";
  o.userTags = std::vector<UserTag>{{"bob", 0, 0.5, 0.25}};
  o.audioName = "Song";
  o.topicTag = "Tech";
  o.spoiler = false;
  o.replyApprovals = true;
  o.crossShareToInstagram = false;
  o.audience = TikTokAudience::onlyMe;
  o.allowComments = true;
  o.allowDuet = false;
  o.allowStitch = false;
  o.postMode = PostMode::draft;
  o.autoAddMusic = true;
  o.photoCoverIndex = 0;
  return o;
}

// Erased from the full JSON to get what PublicTargetOptions should write: 41 less 7 is 34. A key
// that comes to be honoured has to leave this list when it joins that record.
const std::vector<std::string> kUnhonouredKeys = {
    "tags", "privacy", "madeForKids", "thumbnailMediaId", "canonicalUrl", "draft", "channelId"};

TEST(TargetOptions, EmptyValueEncodesAsEmptyObject) {
  EXPECT_EQ(JSONCoding::encode(TargetOptions{}), "{}");
  EXPECT_EQ(JSONCoding::decode<TargetOptions>("{}"), TargetOptions{});
  // null for an optional key reads as absent and an undeclared key is skipped, so both leave the
  // value equal to TargetOptions{}.
  EXPECT_EQ(JSONCoding::decode<TargetOptions>(R"({"title":null,"unknownKey":3})"), TargetOptions{});

  TargetOptions onlyAuto;
  onlyAuto.fit = FitMode::auto_;
  EXPECT_EQ(JSONCoding::encode(onlyAuto), R"({"fit":"auto"})");
  EXPECT_NE(onlyAuto, TargetOptions{});
}

TEST(TargetOptions, EveryKeyRoundTrips) {
  const TargetOptions o = everyOption();
  const Json j = JSONCoding::toJson(o);
  EXPECT_EQ(j.size(), 41u);
  EXPECT_EQ(j["privacy"], "unlisted");
  EXPECT_EQ(j["replyControl"], "parent_author");
  EXPECT_EQ(j["audience"], "only_me");
  EXPECT_EQ(j["fit"], "pad");
  EXPECT_EQ(j["coverTimestampMs"], 1500);
  EXPECT_EQ(j["photoCoverIndex"], 0);
  EXPECT_EQ(j["poll"], Json::parse(R"({"durationMinutes":1440,"options":["Yes","No"]})"));
  EXPECT_EQ(j["userTags"], Json::parse(R"([{"mediaIndex":0,"username":"bob","x":0.5,"y":0.25}])"));
  EXPECT_EQ(JSONCoding::fromJson<TargetOptions>(j), o);
  // Equal values must hash alike, so the decoded copy is compared by hash as well as by equality.
  EXPECT_EQ(hashValue(JSONCoding::fromJson<TargetOptions>(j)), hashValue(o));
}

TEST(TargetOptions, EnumerationStringsAreExact) {
  struct Case {
    const char* key;
    const char* good;
    const char* bad;
  };
  for (const Case& c : std::vector<Case>{{"audience", "only_me", "onlyMe"},
                                         {"replyControl", "parent_author", "parentAuthor"},
                                         {"fit", "auto", "Auto"},
                                         {"padBackground", "blur", "blurred"},
                                         {"privacy", "public", "Public"},
                                         {"postMode", "publish", "published"},
                                         {"trialReel", "manual", "MANUAL"},
                                         {"postType", "reel", "reels"}}) {
    // Builds a one-key object such as {"audience":"only_me"}; the bad value of the pair differs
    // only in case or spelling, which shows that the strings are matched exactly.
    EXPECT_NO_THROW(JSONCoding::fromJson<TargetOptions>(Json{{c.key, c.good}})) << c.key;
    EXPECT_THROW(JSONCoding::fromJson<TargetOptions>(Json{{c.key, c.bad}}), DecodeError) << c.key;
  }
  EXPECT_EQ(JSONCoding::decode<TargetOptions>(R"({"fit":"auto"})").fit, FitMode::auto_);
  EXPECT_EQ(JSONCoding::decode<TargetOptions>(R"({"privacy":"private"})").privacy,
            VideoPrivacy::private_);
  std::vector<std::string> audiences;
  for (auto a : allCases<TikTokAudience>()) audiences.push_back(wireString(a));
  // allCases follows declaration order, so this also guards the order in which audiences are
  // shown.
  EXPECT_EQ(audiences, (std::vector<std::string>{"everyone", "friends", "followers", "only_me"}));
  std::vector<std::string> replies;
  for (auto r : allCases<ReplyControl>()) replies.push_back(wireString(r));
  EXPECT_EQ(replies, (std::vector<std::string>{"everyone", "following", "mentioned", "followers",
                                               "subscribers", "verified", "parent_author"}));
}

TEST(TargetOptions, NestedRequiredKeysFailWithTheirPath) {
  struct Case {
    const char* json;
    const char* detail;
  };
  // Object keys are joined with dots and a list index stands in brackets, counted from 0: the
  // second tag lacks its username, so its path is options.userTags.[1].username.
  for (const Case& c : std::vector<Case>{
           {R"({"accountId":"a","options":{"poll":{"durationMinutes":60}}})",
            "missing field options.poll.options"},
           {R"({"accountId":"a","options":{"userTags":[{"username":"a"},{"x":1}]}})",
            "missing field options.userTags.[1].username"},
           {R"({"accountId":"a","options":{"coverTimestampMs":1.5}})", ""},
           {R"({"accountId":"a","comments":["a",null]})", ""},
       }) {
    try {
      JSONCoding::decode<TargetInput>(c.json);
      ADD_FAILURE() << c.json << " decoded";
    } catch (const DecodeError& e) {
      // The wording is compared only where a case gives one; for the others, a fraction for an
      // integer and a null list entry, a DecodeError is enough.
      if (*c.detail) {
        EXPECT_EQ(describeDecodeError(e), c.detail);
      }
    }
  }
  EXPECT_THROW(JSONCoding::decode<TargetInput>(R"({"textOverride":"x"})"), DecodeError);
}

TEST(TargetOptions, TargetInputKeepsEmptyOptionsAndComments) {
  const auto input =
      JSONCoding::decode<TargetInput>(R"({"accountId":"a","options":{},"comments":[]})");
  ASSERT_TRUE(input.options.has_value());
  EXPECT_EQ(*input.options, TargetOptions{});
  ASSERT_TRUE(input.comments.has_value());
  EXPECT_TRUE(input.comments->empty());
  EXPECT_EQ(JSONCoding::encode(input), R"({"accountId":"a","comments":[],"options":{}})");
  // In this brace list {} makes an unset optional, not an empty list or object, so only accountId
  // is written.
  EXPECT_EQ(JSONCoding::encode(TargetInput{"a", {}, {}, {}}), R"({"accountId":"a"})");
}

TEST(TargetOptions, PublicOptionsDropTheUnhonouredKeys) {
  const Json full = JSONCoding::toJson(everyOption());
  // The full JSON decodes into the narrow record because the seven extra keys are undeclared there
  // and so ignored.
  const auto pub = JSONCoding::fromJson<PublicTargetOptions>(full);
  const Json pubJson = JSONCoding::toJson(pub);
  EXPECT_EQ(pubJson.size(), 34u);
  Json expected = full;
  for (const auto& key : kUnhonouredKeys) expected.erase(key);
  EXPECT_EQ(pubJson, expected);

  // The same 34 keys give the same JSON from either type.
  const auto narrowed = JSONCoding::fromJson<TargetOptions>(pubJson);
  EXPECT_EQ(JSONCoding::toJson(narrowed), pubJson);

  // The same dropping happens one level down: tags inside options is lost and title stays.
  const auto input = JSONCoding::decode<PublicTargetInput>(
      R"({"accountId":"a","options":{"tags":["x"],"title":"T"}})");
  EXPECT_EQ(JSONCoding::encode(input), R"({"accountId":"a","options":{"title":"T"}})");
}

}  // namespace
}  // namespace larkwell
