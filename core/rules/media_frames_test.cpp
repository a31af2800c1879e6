/*
 * Checks the fit plan, the frame rules and the preview choices against worked pixel values. Most
 * tests build sources with photo() and video(), run planFit on a real network so that frameRule
 * and the network's rules take part, and compare the resulting items; a few call fitOne directly
 * to fix the ratio and the longest edge themselves. The expected numbers therefore depend on the
 * network rules as well as on the arithmetic. The last tests cover the label, rule and preview
 * functions alone.
 */
#include "core/rules/media_frames.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

using PublishRules::fitOne;
using PublishRules::planFit;

// The last member is left empty, as the fit arithmetic does not read it.
FitSourceInput photo(int64_t w, int64_t h) {
  return FitSourceInput{FitSourceKind::image, w, h, {}};
}
FitSourceInput video(int64_t w, int64_t h) {
  return FitSourceInput{FitSourceKind::video, w, h, {}};
}

// An absent mode or background is passed on as absent, which lets a test check that each falls
// back separately.
TargetOptions fitOptions(std::optional<FitMode> fit, std::optional<PadBackground> bg = {}) {
  TargetOptions o;
  o.fit = fit;
  o.padBackground = bg;
  return o;
}

// The photo is 0.5625 and the lowest accepted aspect is 0.8, so a crop would leave 0.5625 / 0.8 =
// 0.70, below the auto bound, and it is padded. The canvas of 1536x1920 shrinks by 0.75 to
// 1152x1440 and the photo to 810x1440, leaving (1152 - 810) / 2 = 171 on the left.
TEST(PublishRulesFit, SingleInstagramPortraitPhotoIsPaddedOntoScaledCanvas) {
  const FitPlan plan = planFit(Network::instagram, std::nullopt, {photo(1080, 1920)}, std::nullopt);
  ASSERT_EQ(plan.items.size(), 1u);
  const FitItem& item = plan.items[0];
  EXPECT_EQ(item.index, 0);
  EXPECT_EQ(item.action, FitAction::pad);
  EXPECT_EQ(item.ratio, 0.8);
  EXPECT_EQ(item.canvas, (FitSize{1152, 1440}));
  EXPECT_EQ(item.output, (FitSize{1152, 1440}));
  EXPECT_EQ(item.placed, (FitRect{171, 0, 810, 1440}));
  EXPECT_EQ(item.background, PadBackground::blur);
  EXPECT_FALSE(item.crop);
  EXPECT_EQ(item.change, "image 1: padded 9:16 to 4:5 on a blurred background (nothing cut)");
  EXPECT_EQ(plan.changes, std::vector<std::string>{*item.change});
  EXPECT_EQ(plan.postType, PostType::post);
  EXPECT_EQ(plan.fit, FitMode::auto_);
  // The plan's wire form carries the whole numbers without fractions.
  EXPECT_EQ(JSONCoding::encode(*item.canvas), R"({"height":1440,"width":1152})");
}

// Two kinds of source end up here: those a rule accepts, and those without a rule, which are kept
// whatever their shape and even without a size.
TEST(PublishRulesFit, KeptItemsCarryOnlyTheirOwnAspect) {
  struct Case {
    const char* name;
    Network network;
    FitSourceInput source;
    std::optional<double> ratio;
  };
  // The last row exceeds the bound of 3.0 by 0.0000005, half of kBoundSlack, and so still counts
  // as inside.
  const std::vector<Case> cases = {
      {"instagram 4:5 photo", Network::instagram, photo(1080, 1350), 0.8},
      {"instagram landscape inside the range", Network::instagram, photo(1920, 1080),
       1920.0 / 1080},
      {"x photo has no rule", Network::x, photo(5000, 100), 50.0},
      {"youtube video has no rule", Network::youtube, video(1920, 1080), 1920.0 / 1080},
      {"x photo without size", Network::x, FitSourceInput{FitSourceKind::image, {}, {}, {}}, {}},
      {"youtube with zero width", Network::youtube, photo(0, 1080), {}},
      {"x video at 3.0000005 is inside the slack", Network::x, video(30000005, 10000000),
       3.0000005},
  };
  for (const auto& c : cases) {
    const FitPlan plan = planFit(c.network, std::nullopt, {c.source}, std::nullopt);
    ASSERT_EQ(plan.items.size(), 1u) << c.name;
    // The whole item is compared, so a stray rectangle, output size or change text on a kept item
    // fails as well.
    FitItem expected;
    expected.kind = c.source.kind == FitSourceKind::video ? FitItemKind::video : FitItemKind::image;
    expected.action = FitAction::keep;
    expected.ratio = c.ratio;
    EXPECT_EQ(plan.items[0], expected) << c.name;
    EXPECT_TRUE(plan.changes.empty()) << c.name;
  }
}

// One missing side is enough, and zero counts as missing. The network has a rule here, which is
// what separates unknown from the kept items without a size above.
TEST(PublishRulesFit, MissingSizeUnderARuleIsUnknown) {
  for (const auto& source :
       {FitSourceInput{FitSourceKind::image, {}, 1080, {}}, photo(0, 1080), photo(1080, 0)}) {
    const FitPlan plan = planFit(Network::instagram, std::nullopt, {source}, std::nullopt);
    EXPECT_EQ(plan.items[0].action, FitAction::unknown);
    EXPECT_FALSE(plan.items[0].ratio);
    EXPECT_FALSE(plan.items[0].output);
  }
}

// The plan still reports the post type and mode it was asked for. The type comes from the argument
// of planFit; from the options it reads only the mode and the background.
TEST(PublishRulesFit, NoMediaGivesAnEmptyPlan) {
  TargetOptions options;
  options.postType = PostType::reel;
  options.fit = FitMode::pad;
  const FitPlan plan = planFit(Network::instagram, PostType::reel, {}, options);
  EXPECT_TRUE(plan.items.empty());
  EXPECT_TRUE(plan.changes.empty());
  EXPECT_EQ(plan.postType, PostType::reel);
  EXPECT_EQ(plan.fit, FitMode::pad);
}

// Auto would pad this one, as only 0.8 / 1.35 = 0.59 remains. The height stays at 1000, the width
// becomes 800 and the cut starts at (1350 - 800) / 2 = 275. The result is below the limit of 1440,
// so it is not scaled.
TEST(PublishRulesFit, ForcedCropCutsTheCentre) {
  const FitItem item =
      fitOne(0, FitSourceKind::image, 1350, 1000, 0.8, FitMode::crop, PadBackground::blur, 1440);
  EXPECT_EQ(item.action, FitAction::crop);
  EXPECT_EQ(item.crop, (FitRect{275, 0, 800, 1000}));
  EXPECT_EQ(item.output, (FitSize{800, 1000}));
  EXPECT_FALSE(item.canvas);
  EXPECT_FALSE(item.placed);
  EXPECT_FALSE(item.background);
  EXPECT_EQ(item.change, "image 1: cropped 1.35:1 to 4:5 (41% of the width cut, centred)");
}

TEST(PublishRulesFit, ModesAndBackgroundsFromTheOptions) {
  // A 4:3 photo on a single Instagram reel is far from 9:16: auto pads, crop crops.
  const FitPlan autoPlan =
      planFit(Network::instagram, PostType::reel, {photo(1600, 1200)}, std::nullopt);
  // Only 0.5625 / 1.333 = 0.42 would survive a crop.
  EXPECT_EQ(autoPlan.items[0].action, FitAction::pad);
  const FitPlan cropPlan =
      planFit(Network::instagram, PostType::reel, {photo(1600, 1200)}, fitOptions(FitMode::crop));
  EXPECT_EQ(cropPlan.items[0].action, FitAction::crop);
  // The exact left offset is 462.5, which rounds up.
  EXPECT_EQ(cropPlan.items[0].crop, (FitRect{463, 0, 675, 1200}));
  // A square photo on a reel would keep 56 per cent; forcing pad ignores that.
  const FitPlan padPlan = planFit(Network::instagram, PostType::reel, {photo(1000, 1000)},
                                  fitOptions(FitMode::pad, PadBackground::white));
  EXPECT_EQ(padPlan.items[0].background, PadBackground::white);
  EXPECT_EQ(padPlan.fit, FitMode::pad);
}

TEST(PublishRulesFit, PadChangeNamesTheBackground) {
  const FitItem black =
      fitOne(0, FitSourceKind::image, 1350, 1000, 0.8, FitMode::pad, PadBackground::black, 1440);
  EXPECT_EQ(black.action, FitAction::pad);
  EXPECT_EQ(black.background, PadBackground::black);
  EXPECT_EQ(black.change, "image 1: padded 1.35:1 to 4:5 on a black background (nothing cut)");
  // The mode is absent but the background is given: auto still chooses to pad, and the chosen
  // background is used instead of blur.
  const FitPlan white = planFit(Network::instagram, std::nullopt, {photo(1080, 1920)},
                                fitOptions(std::nullopt, PadBackground::white));
  EXPECT_EQ(white.items[0].change,
            "image 1: padded 9:16 to 4:5 on a white background (nothing cut)");
}

TEST(PublishRulesFit, TikTokPhotosShareTheFirstPhotosAspect) {
  // A square first photo fixes 1:1; the 4:3 photos are fitted to it (padded, as
  // 0.75 of them would remain after a crop).
  const FitPlan squares =
      planFit(Network::tiktok, std::nullopt,
              {photo(1000, 1000), photo(1200, 900), photo(1600, 1200)}, std::nullopt);
  EXPECT_EQ(squares.items[0].action, FitAction::keep);
  for (int i : {1, 2}) {
    EXPECT_EQ(squares.items[i].action, FitAction::pad) << i;
    EXPECT_EQ(squares.items[i].ratio, 1.0) << i;
  }
  // The width of 1200 sets the side of the square, and the remaining 300 pixels of height are
  // split into 150 above and below.
  EXPECT_EQ(squares.items[1].canvas, (FitSize{1200, 1200}));
  EXPECT_EQ(squares.items[1].placed, (FitRect{0, 150, 1200, 900}));
  EXPECT_EQ(squares.items[1].change,
            "image 2: padded 4:3 to 1:1 on a blurred background (nothing cut)");
  // The kept first photo contributes no change line, so only two of the three items appear.
  EXPECT_EQ(squares.changes.size(), 2u);

  // 1000x1500 is near neither target; 9:16 is nearer on a log scale and shared.
  const FitPlan tall =
      planFit(Network::tiktok, std::nullopt, {photo(1000, 1500), photo(1000, 1000)}, std::nullopt);
  // The distance from 0.667 is ln(0.667 / 0.5625) = 0.17 to 9:16 and ln(1 / 0.667) = 0.41 to 1:1.
  EXPECT_EQ(tall.items[0].ratio, PublishRules::kFullScreen);
  EXPECT_EQ(tall.items[1].ratio, PublishRules::kFullScreen);
  // The first item is not exempt from the aspect it sets: its own shape is not accepted, so it is
  // changed along with the rest.
  EXPECT_NE(tall.items[0].action, FitAction::keep);

  // The second photo of a square-first carousel is fitted to 1:1 whatever its shape.
  const FitPlan mixed =
      planFit(Network::tiktok, std::nullopt, {photo(1000, 1000), photo(1080, 1920)}, std::nullopt);
  // Alone this photo would be kept as 9:16; the shared aspect overrides that.
  EXPECT_EQ(mixed.items[1].ratio, 1.0);
}

TEST(PublishRulesFit, UniformAspectIsFixedOnlyByItemsOnTheSharedPath) {
  // An unknown first photo leaves the shared aspect open; the second fixes it.
  const FitPlan plan = planFit(
      Network::tiktok, std::nullopt,
      {FitSourceInput{FitSourceKind::image, {}, {}, {}}, photo(1000, 1000), photo(1080, 1920)},
      std::nullopt);
  // An item without a size leaves the loop before the shared aspect is set, so the square photo
  // after it becomes the reference.
  EXPECT_EQ(plan.items[0].action, FitAction::unknown);
  EXPECT_EQ(plan.items[1].action, FitAction::keep);
  EXPECT_EQ(plan.items[2].ratio, 1.0);

  // A video beside TikTok photos follows its own 9:16 rule and fixes nothing.
  const FitPlan withVideo =
      planFit(Network::tiktok, std::nullopt, {photo(1000, 1000), video(1920, 1080)}, std::nullopt);
  EXPECT_EQ(withVideo.items[0].action, FitAction::keep);
  const FitItem& v = withVideo.items[1];
  EXPECT_EQ(v.action, FitAction::pad);
  EXPECT_EQ(v.kind, FitItemKind::video);
  // Follows the video rule with its longest edge of 1920, not the photo's 1:1.
  EXPECT_EQ(v.canvas, (FitSize{1080, 1920}));
  // The picture height is 1080 * 9 / 16 = 607.5, rounded to 608, and (1920 - 608) / 2 = 656 is the
  // space above it.
  EXPECT_EQ(v.placed, (FitRect{0, 656, 1080, 608}));
  EXPECT_EQ(v.change, "video 2: padded 16:9 to 9:16 on a blurred background (nothing cut)");
}

TEST(PublishRulesFit, InstagramCarouselSharesTheClampedAspect) {
  // The first photo is narrower than the range allows, so 0.8 becomes the shared aspect. The
  // square second photo lies inside the range and would be kept on its own, but must now match.
  const FitPlan plan = planFit(Network::instagram, std::nullopt,
                               {photo(1080, 1920), photo(1080, 1080)}, std::nullopt);
  EXPECT_EQ(plan.items[0].action, FitAction::pad);
  EXPECT_EQ(plan.items[0].canvas, (FitSize{1152, 1440}));
  const FitItem& second = plan.items[1];
  // 0.8 / 1.0 reaches the auto-crop bound exactly, so it is cropped.
  EXPECT_EQ(second.action, FitAction::crop);
  // The width becomes 1080 * 0.8 = 864, with (1080 - 864) / 2 = 108 cut from the left.
  EXPECT_EQ(second.crop, (FitRect{108, 0, 864, 1080}));
  EXPECT_EQ(second.change, "image 2: cropped 1:1 to 4:5 (20% of the width cut, centred)");
  EXPECT_EQ(plan.changes.size(), 2u);
}

TEST(PublishRulesFit, StoriesAreNotUniform) {
  // frameRule picks the story rule before it looks at the item count, so three items do not lead
  // to the carousel rule. The two 9:16 items stay and only the square one is fitted.
  const FitPlan plan =
      planFit(Network::instagram, PostType::story,
              {photo(1080, 1920), photo(1080, 1080), video(1080, 1920)}, std::nullopt);
  EXPECT_EQ(plan.items[0].action, FitAction::keep);
  EXPECT_EQ(plan.items[1].ratio, PublishRules::kFullScreen);
  EXPECT_EQ(plan.items[2].action, FitAction::keep);
}

TEST(PublishRulesFit, XVideoBounds) {
  const FitPlan wide = planFit(Network::x, std::nullopt, {video(4000, 1000)}, std::nullopt);
  EXPECT_EQ(wide.items[0].action, FitAction::pad);  // 3.0 / 4.0 is below 0.8
  EXPECT_EQ(wide.items[0].ratio, 3.0);
  // 3.00001 is over the bound by ten times the slack, so it needs a change, but a crop keeps
  // nearly all of it and auto prefers that to padding.
  const FitPlan slightly = planFit(Network::x, std::nullopt, {video(300001, 100000)}, std::nullopt);
  EXPECT_EQ(slightly.items[0].action, FitAction::crop);
  EXPECT_EQ(slightly.items[0].ratio, 3.0);
}

TEST(PublishRulesFit, VideoOutputsAreEvenAndAtLeastTwo) {
  struct Case {
    double side;
    double output;
  };
  // Odd sides go up to the next even number, so the output can be one pixel larger than the
  // source. The crop rectangle describes the source and keeps its odd size.
  for (const auto& c : std::vector<Case>{{1081, 1082}, {1079, 1080}, {1, 2}}) {
    const FitItem item = fitOne(0, FitSourceKind::video, c.side, c.side, 1.0, FitMode::crop,
                                PadBackground::blur, 1920);
    EXPECT_EQ(item.output, (FitSize{c.output, c.output})) << c.side;
    EXPECT_EQ(item.crop, (FitRect{0, 0, c.side, c.side})) << c.side;
  }
  // A scaled size of 1079.6 rounds to the nearest even size.
  const FitItem scaled =
      fitOne(0, FitSourceKind::video, 2159, 2159, 1.0, FitMode::crop, PadBackground::blur, 1079.6);
  // The even rounding comes after the scaling and may therefore pass the limit slightly: 1079.6 /
  // 2 + 0.5 = 540.3, floored to 540 and doubled to 1080.
  EXPECT_EQ(scaled.output, (FitSize{1080, 1080}));
  const FitItem image =
      fitOne(0, FitSourceKind::image, 1081, 1081, 1.0, FitMode::crop, PadBackground::blur, 1920);
  // Images have no even-size requirement, so the same odd side is left alone.
  EXPECT_EQ(image.output, (FitSize{1081, 1081}));
}

TEST(PublishRulesFit, RatioLabels) {
  struct Case {
    double ratio;
    const char* label;
  };
  // 1.005 is within 1 per cent of 1:1 and takes its name, while 0.6 is over 6 per cent from 9:16
  // and falls back to numbers. Below 1 the inverse is shown: 1 / 0.6 gives 1:1.67.
  const std::vector<Case> cases = {
      {0.5625, "9:16"}, {1920.0 / 1080, "16:9"}, {0.8, "4:5"},     {1.25, "5:4"},
      {1.005, "1:1"},   {4.0 / 3, "4:3"},        {0.75, "3:4"},    {2.0 / 3, "2:3"},
      {1.5, "3:2"},     {1.91, "1.91:1"},        {1.0 / 3, "1:3"}, {3.0, "3:1"},
      {2.0, "2.00:1"},  {0.4, "1:2.50"},         {0.6, "1:1.67"},  {1.35, "1.35:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(PublishRules::ratioLabel(c.ratio), c.label) << c.ratio;
}

TEST(PublishRulesFit, FrameRules) {
  using PublishRules::frameRule;
  EXPECT_FALSE(frameRule(Network::x, std::nullopt, FitSourceKind::image, 1));
  EXPECT_FALSE(frameRule(Network::facebook, PostType::article, FitSourceKind::video, 1));
  EXPECT_FALSE(frameRule(Network::fixture, std::nullopt, FitSourceKind::video, 1));
  EXPECT_EQ(frameRule(Network::facebook, PostType::story, FitSourceKind::image, 1)->target,
            PublishRules::kFullScreen);
  // With two items the carousel rule replaces the one for a single video.
  const auto carousel = frameRule(Network::instagram, std::nullopt, FitSourceKind::video, 2);
  EXPECT_TRUE(carousel->uniform);
  EXPECT_EQ(carousel->maxLongEdge, 1440);
  // The reel rule depends on the post type, not the kind: a lone photo is held to full-screen as
  // well.
  EXPECT_EQ(frameRule(Network::instagram, PostType::reel, FitSourceKind::image, 1)->target,
            PublishRules::kFullScreen);
  // Same network and type; only the kind of source separates the photo limit from the video limit.
  EXPECT_EQ(frameRule(Network::threads, std::nullopt, FitSourceKind::image, 1)->maxLongEdge, 1440);
  EXPECT_EQ(frameRule(Network::threads, std::nullopt, FitSourceKind::video, 1)->maxLongEdge, 1920);
  const auto tiktokPhotos = frameRule(Network::tiktok, std::nullopt, FitSourceKind::image, 1);
  // The order of the list is part of the rule, since the earlier aspect wins a tie.
  EXPECT_EQ(tiktokPhotos->targets, (std::vector<double>{0.5625, 1.0}));
}

TEST(PublishRulesFit, PreviewFramesCaptionsAndSafeZones) {
  using PublishRules::previewFrame;
  // The sizes are arbitrary, because previewFrame looks only at the kind and the number of items.
  const std::vector<FitSourceInput> none;
  const std::vector<FitSourceInput> onePhoto = {photo(1, 1)};
  const std::vector<FitSourceInput> oneVideo = {video(1, 1)};
  const std::vector<FitSourceInput> two = {photo(1, 1), photo(1, 1)};
  EXPECT_EQ(previewFrame(Network::x, PostType::article, none), PreviewFrame::xArticle);
  EXPECT_EQ(previewFrame(Network::x, std::nullopt, oneVideo), PreviewFrame::xPost);
  // Story is decided before the item count, so two photos do not turn it into a carousel; for a
  // reel the count wins, as the next check shows.
  EXPECT_EQ(previewFrame(Network::instagram, PostType::story, two), PreviewFrame::instagramStory);
  EXPECT_EQ(previewFrame(Network::instagram, PostType::reel, two), PreviewFrame::instagramCarousel);
  // A single video becomes a reel even without a post type, and a reel without media yet keeps its
  // frame.
  EXPECT_EQ(previewFrame(Network::instagram, std::nullopt, oneVideo), PreviewFrame::instagramReel);
  EXPECT_EQ(previewFrame(Network::instagram, PostType::reel, none), PreviewFrame::instagramReel);
  EXPECT_EQ(previewFrame(Network::instagram, std::nullopt, onePhoto), PreviewFrame::instagramFeed);
  EXPECT_EQ(previewFrame(Network::threads, std::nullopt, two), PreviewFrame::threadsPost);
  EXPECT_EQ(previewFrame(Network::tiktok, std::nullopt, two), PreviewFrame::tiktokPhoto);
  // With nothing attached TikTok falls back to the video frame; photos must be present to get the
  // photo frame.
  EXPECT_EQ(previewFrame(Network::tiktok, std::nullopt, none), PreviewFrame::tiktokVideo);
  EXPECT_EQ(previewFrame(Network::facebook, PostType::reel, none), PreviewFrame::facebookReel);
  EXPECT_EQ(previewFrame(Network::facebook, PostType::story, none), PreviewFrame::facebookStory);
  // Facebook has no article frame here, so the type falls through to the ordinary post.
  EXPECT_EQ(previewFrame(Network::facebook, PostType::article, none), PreviewFrame::facebookPost);
  EXPECT_EQ(previewFrame(Network::devto, std::nullopt, none), PreviewFrame::generic);

  EXPECT_FALSE(PublishRules::captionShown(PreviewFrame::instagramStory));
  EXPECT_FALSE(PublishRules::captionShown(PreviewFrame::facebookStory));
  EXPECT_TRUE(PublishRules::captionShown(PreviewFrame::instagramReel));
  EXPECT_EQ(PublishRules::safeZone(PreviewFrame::tiktokPhoto), (SafeZone{0.13, 0.3, 0.15}));
  EXPECT_EQ(PublishRules::safeZone(PreviewFrame::facebookStory), (SafeZone{0.14, 0.2, 0.0}));
  EXPECT_EQ(PublishRules::safeZone(PreviewFrame::instagramReel), (SafeZone{0.14, 0.35, 0.12}));
  // Frames that are not full-screen have no overlay margins, so the result is empty rather than a
  // zone of zeros.
  EXPECT_FALSE(PublishRules::safeZone(PreviewFrame::xPost));
}

}  // namespace
}  // namespace larkwell
