/*
 * Pins the JSON forms of the fit plan, the target check and the preview messages. Two builders,
 * paddedPortrait and storyCheck, supply filled records; the second embeds the first, so a change
 * to the padded item also reaches the target check and preview tests. Tests encode these records,
 * compare texts or single keys, decode them again, and spoil copies to see which keys are required
 * and which path an error reports. The enumerations are compared as whole lists of wire strings.
 */
#include <gtest/gtest.h>

#include "core/contract/checks.h"
#include "core/contract/fit_plan.h"
#include "core/contract/params.h"

namespace larkwell {
namespace {

// Collects the wire strings of E in the order allCases gives. Callers compare the whole list, so
// adding, renaming or moving an enumerator fails a test. E appears in no argument and has to be
// named, as in wires<FitMode>().
template <class E>
std::vector<std::string> wires() {
  std::vector<std::string> out;
  for (auto e : allCases<E>()) out.push_back(wireString(e));
  return out;
}

// A 9:16 image padded to 4:5. The canvas ratio is 1152 / 1440 = 0.8; at full height the picture is
// 1440 * 9 / 16 = 810 wide, and centring it leaves (1152 - 810) / 2 = 171 on each side, which is
// the x of `placed`.
FitItem paddedPortrait() {
  FitItem item;
  item.index = 0;
  item.kind = FitItemKind::image;
  item.action = FitAction::pad;
  item.ratio = 0.8;
  item.canvas = FitSize{1152, 1440};
  item.placed = FitRect{171, 0, 810, 1440};
  item.background = PadBackground::blur;
  item.output = FitSize{1152, 1440};
  item.change = "image 1: padded 9:16 to 4:5 on a blurred background (nothing cut)";
  return item;
}

// The long text below uses the raw string delimiter x for one piece, because the change sentence
// ends in a bracket followed by a quote, which would close a plain raw string early.
TEST(FitPlan, ItemsWriteOnlyTheirPresentKeys) {
  FitItem keep;
  keep.index = 1;
  keep.kind = FitItemKind::video;
  keep.action = FitAction::keep;
  keep.ratio = 0.5625;
  EXPECT_EQ(JSONCoding::encode(keep),
            R"({"action":"keep","index":1,"kind":"video","ratio":0.5625})");

  // Nothing but the action is set: index and kind are still written with their defaults, while the
  // unset ratio leaves no key.
  FitItem unknown;
  unknown.action = FitAction::unknown;
  EXPECT_EQ(JSONCoding::encode(unknown), R"({"action":"unknown","index":0,"kind":"image"})");

  // Whole-number sizes are written without a fraction.
  EXPECT_EQ(JSONCoding::encode(paddedPortrait()),
            R"({"action":"pad","background":"blur","canvas":{"height":1440,"width":1152},)"
            R"x("change":"image 1: padded 9:16 to 4:5 on a blurred background (nothing cut)",)x"
            R"("index":0,"kind":"image","output":{"height":1440,"width":1152},)"
            R"("placed":{"height":1440,"width":810,"x":171,"y":0},"ratio":0.8})");
  EXPECT_EQ(JSONCoding::decode<FitItem>(JSONCoding::encode(paddedPortrait())), paddedPortrait());
}

TEST(FitPlan, PlanFormAndEnumerations) {
  FitPlan empty;
  empty.network = Network::instagram;
  EXPECT_EQ(JSONCoding::encode(empty),
            R"({"changes":[],"fit":"auto","items":[],"network":"instagram","postType":"post"})");
  // Only "changes" is missing here, so an empty list must be sent as [] and cannot be dropped.
  EXPECT_THROW(
      JSONCoding::decode<FitPlan>(R"({"fit":"auto","items":[],"network":"x","postType":"post"})"),
      DecodeError);

  EXPECT_EQ(wires<FitAction>(), (std::vector<std::string>{"keep", "crop", "pad", "unknown"}));
  EXPECT_EQ(wires<FitMode>(), (std::vector<std::string>{"auto", "crop", "pad"}));
  EXPECT_EQ(wires<PadBackground>(), (std::vector<std::string>{"blur", "black", "white"}));
  EXPECT_EQ(wires<FitSourceKind>(), (std::vector<std::string>{"image", "video"}));
  EXPECT_EQ(wires<FitItemKind>(), (std::vector<std::string>{"image", "video"}));

  // The braces fill kind, width, height and duration in member order, whereas the text has its
  // keys in alphabetical order. The default source below writes its kind alone.
  EXPECT_EQ(JSONCoding::encode(FitSourceInput{FitSourceKind::video, 1080, 1920, 12.5}),
            R"({"durationSeconds":12.5,"height":1920,"kind":"video","width":1080})");
  EXPECT_EQ(JSONCoding::encode(FitSourceInput{}), R"({"kind":"image"})");
}

// Builds a story check with most fields set. foldIndex stays unset, and the first problem has no
// hint while the second has one, so both forms of an optional field occur. Tests rely on the order
// of segments and problems.
TargetCheck storyCheck() {
  TargetCheck c;
  c.network = Network::instagram;
  c.frame = PreviewFrame::instagramStory;
  c.count = 11;
  c.limit = 2200;
  c.segments = {{"Hi ", TextSegmentKind::text},
                {"#launch", TextSegmentKind::hashtag},
                {" @ann", TextSegmentKind::text}};
  c.captionShown = false;
  c.comments = {{"first", 5, {{"first", TextSegmentKind::text}}}};
  c.commentStyle = CommentStyle::firstComment;
  c.fit.network = Network::instagram;
  c.fit.postType = PostType::story;
  c.fit.items = {paddedPortrait()};
  // Dereferencing is valid only because paddedPortrait sets its change; the plan repeats that
  // sentence in its own list.
  c.fit.changes = {*paddedPortrait().change};
  c.safeZone = SafeZone{0.14, 0.2, 0};
  c.problems = {{"media", "Instagram needs a photo or a video.", std::nullopt},
                {"text", "The text is too long.", "Shorten it."}};
  return c;
}

TEST(TargetCheck, FullAndMinimalForms) {
  const TargetCheck c = storyCheck();
  const Json j = JSONCoding::toJson(c);
  EXPECT_EQ(j["frame"], "instagram_story");
  EXPECT_EQ(j["commentStyle"], "first_comment");
  EXPECT_EQ(j["captionShown"], false);
  EXPECT_EQ(j["safeZone"], Json::parse(R"({"bottom":0.2,"right":0,"top":0.14})"));
  // The comparison is with the whole object, so it also shows that a problem without a hint writes
  // no hint key.
  EXPECT_EQ(j["problems"][0],
            Json::parse(R"({"message":"Instagram needs a photo or a video.","option":"media"})"));
  EXPECT_FALSE(j.contains("foldIndex"));
  EXPECT_EQ(JSONCoding::fromJson<TargetCheck>(j), c);

  // The lists may be empty but keep their keys, while safeZone may be missing altogether.
  Json minimal = j;
  minimal.erase("safeZone");
  minimal["segments"] = Json::array();
  minimal["comments"] = Json::array();
  minimal["problems"] = Json::array();
  const auto decoded = JSONCoding::fromJson<TargetCheck>(minimal);
  EXPECT_FALSE(decoded.safeZone.has_value());
  EXPECT_FALSE(decoded.foldIndex.has_value());

  for (const char* key : {"problems", "segments", "comments", "fit", "captionShown", "limit"}) {
    Json broken = j;
    broken.erase(key);
    // EXPECT_THROW would not give access to the error, and its text must name the erased key.
    // ADD_FAILURE is reached only if decoding returns.
    try {
      JSONCoding::fromJson<TargetCheck>(broken);
      ADD_FAILURE() << key;
    } catch (const DecodeError& e) {
      EXPECT_EQ(describeDecodeError(e), std::string("missing field ") + key);
    }
  }
  Json badFrame = j;
  // This is the C++ enumerator's name; the wire string is "instagram_story".
  badFrame["frame"] = "instagramStory";
  EXPECT_THROW(JSONCoding::fromJson<TargetCheck>(badFrame), DecodeError);
  Json badKind = j;
  // Entry 1 is the "#launch" run. The other runs stay valid, so the path must lead through the
  // list to this one, "segments.[1].kind".
  badKind["segments"][1]["kind"] = "tag";
  try {
    JSONCoding::fromJson<TargetCheck>(badKind);
    ADD_FAILURE();
  } catch (const DecodeError& e) {
    EXPECT_EQ(codingPathText(e.path()), "segments.[1].kind");
  }
}

TEST(TargetCheck, EnumerationWireStrings) {
  EXPECT_EQ(wires<PreviewFrame>(),
            (std::vector<std::string>{"x_post", "x_article", "instagram_feed", "instagram_carousel",
                                      "instagram_reel", "instagram_story", "facebook_post",
                                      "facebook_reel", "facebook_story", "threads_post",
                                      "tiktok_video", "tiktok_photo", "generic"}));
  EXPECT_EQ(wires<TextSegmentKind>(),
            (std::vector<std::string>{"text", "link", "hashtag", "mention", "cashtag"}));
  EXPECT_EQ(wires<CommentStyle>(), (std::vector<std::string>{"thread", "first_comment", "none"}));
  EXPECT_EQ(wires<PreviewAppearance>(), (std::vector<std::string>{"light", "dark"}));
}

TEST(PostsPreview, Messages) {
  // Decoding and encoding again shows that absent options stay absent and are not filled with
  // defaults.
  EXPECT_EQ(JSONCoding::encode(JSONCoding::decode<PostsPreviewParams>(R"({"postId":"post_1"})")),
            R"({"postId":"post_1"})");
  const auto params = JSONCoding::decode<PostsPreviewParams>(
      R"({"postId":"post_1","targetIds":[],"appearance":"dark"})");
  // An empty list must not become none, since an absent list means every target. ASSERT stops the
  // test here because the next line dereferences the optional.
  ASSERT_TRUE(params.targetIds.has_value());
  EXPECT_TRUE(params.targetIds->empty());
  EXPECT_EQ(params.appearance, PreviewAppearance::dark);
  EXPECT_THROW(JSONCoding::decode<PostsPreviewParams>(R"({"postId":"p","appearance":"Dark"})"),
               DecodeError);

  PostPreviewItem item;
  item.targetId = "tgt_1";
  item.accountId = "acc_1";
  item.network = Network::instagram;
  item.check = storyCheck();
  item.note = "The frame could not be rendered as an image.";
  Json j = JSONCoding::toJson(item);
  // Without a rendered frame the item still encodes, with its note and without the image keys.
  for (const char* absent : {"png", "width", "height", "liveUrl"}) EXPECT_FALSE(j.contains(absent));
  item.png = "iVBORw0KGgo=";
  item.width = 780;
  item.height = 1386;
  // liveUrl is left unset, so this round trip mixes set and unset optional fields inside a list of
  // items.
  const PostsPreviewResult result{{item}};
  EXPECT_EQ(JSONCoding::decode<PostsPreviewResult>(JSONCoding::encode(result)), result);
}

}  // namespace
}  // namespace larkwell
