/*
 * Draws sample posts through PreviewRenderer and checks the images that come back: their size,
 * opacity, background, guides and notes, and that worker threads give the same bytes. postTable
 * supplies varied posts for one frame, with networkOf choosing a network that fits it, while
 * goldenCases supplies a small fixed set. The golden set is compared with stored PNG files and is
 * also written out, with some table rows, for viewing. Further tests cover the picture type and
 * the caption runs that the drawing relies on.
 */
#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/preview/preview_frame.h"
#include "core/preview/preview_renderer.h"
#include "core/preview/preview_renderer_qt.h"
#include "core/preview/preview_test_support.h"

namespace larkwell {
namespace {

using namespace testing;

// The generic frame is paired with bluesky here. Leaving out a default lets a compiler that warns
// about unhandled enumerators point at a frame added later; the return after the switch serves
// values that no case lists.
Network networkOf(PreviewFrame frame) {
  switch (frame) {
    case PreviewFrame::xPost:
    case PreviewFrame::xArticle:
      return Network::x;
    case PreviewFrame::instagramFeed:
    case PreviewFrame::instagramCarousel:
    case PreviewFrame::instagramReel:
    case PreviewFrame::instagramStory:
      return Network::instagram;
    case PreviewFrame::facebookPost:
    case PreviewFrame::facebookReel:
    case PreviewFrame::facebookStory:
      return Network::facebook;
    case PreviewFrame::threadsPost:
      return Network::threads;
    case PreviewFrame::tiktokVideo:
    case PreviewFrame::tiktokPhoto:
      return Network::tiktok;
    case PreviewFrame::generic:
      return Network::bluesky;
  }
  return Network::x;
}

// The string serves both as a test-name suffix and as part of an output file name. GoogleTest
// takes only letters, digits and underscores in such a suffix and needs each one to be unique, so
// the wire strings of the listed frames have to keep to that.
std::string frameName(PreviewFrame frame) {
  return wireString(frame);
}

// Bytes that cannot be read leave the image null, so a caller has to test for that before it
// trusts the size.
QImage decode(const std::string& png) {
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()),
                     "PNG");
  return image;
}

// Every kind of post the frames must cope with, by name.
std::vector<std::pair<std::string, PublishPreview>> postTable(PreviewFrame frame) {
  const Network n = networkOf(frame);
  std::vector<std::pair<std::string, PublishPreview>> rows;
  rows.emplace_back("text", post(frame, n, "Shipping the new release today #launch @team"));

  auto withPhoto = post(frame, n, "One photo https://example.com/notes");
  withPhoto.media.push_back(mediaItem(0, MediaKind::image, 1.5, photo(600, 400)));
  rows.emplace_back("photo", withPhoto);

  auto carousel = post(frame, n, "Three pictures");
  // The green part of the tint runs 0, 60, 120, so the three pages can be told apart by eye.
  for (int i = 0; i < 3; ++i) {
    carousel.media.push_back(
        mediaItem(i, MediaKind::image, 0.8, photo(400, 500, QColor(200, 60 * i, 90))));
  }
  rows.emplace_back("carousel", carousel);

  auto video = post(frame, n, "A clip");
  // The first clip has no picture and the second has one, so each frame meets both states. The
  // aspect 0.5625 is 9:16, which is also 270 by 480.
  video.media.push_back(mediaItem(0, MediaKind::video, 0.5625, nullptr));
  video.media.push_back(mediaItem(1, MediaKind::video, 0.5625, photo(270, 480)));
  rows.emplace_back("video", video);

  std::string words;
  // The words take 60 characters for word0 to word9, 630 for word10 to word99 and 160 for the
  // rest, 850 in all before "#end". A fold at 280 therefore falls inside the plain text, after
  // "wor" of word41, and the hashtag lies behind it.
  for (int i = 0; i < 120; ++i) words += "word" + std::to_string(i) + " ";
  auto longText = post(frame, n, words + "#end");
  longText.check.foldIndex = 280;
  rows.emplace_back("long", longText);

  // The thumb is followed by a skin tone modifier and the heart by a variation selector, so one
  // visible character can span several code points.
  rows.emplace_back("emoji",
                    post(frame, n, "\U0001F600\U0001F44D\U0001F3FD party \U0001F389 \u2764\uFE0F"));
  // Right-to-left words followed by a Latin hashtag put both writing directions into one caption.
  rows.emplace_back("rtl", post(frame, n,
                                "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd "
                                "\u0645\u0631\u062d\u0628\u0627 #tag"));

  // The same options are set whatever the frame is, so each frame has to cope with values it may
  // have no place for.
  auto rich = post(frame, n, "Everything at once @friend #tag");
  TargetOptions o;
  o.title = "A title";
  o.link = "https://example.com/article";
  o.poll = Poll{{"Yes", "No", "Maybe"}, 90};
  o.madeWithAi = true;
  o.paidPartnership = true;
  // Present but empty, which is a different state from an absent optional.
  o.communityId = "";
  o.collaborators = std::vector<std::string>{"bob", "cy"};
  o.locationId = "loc";
  o.topicTag = "Books";
  o.spoiler = true;
  o.audioName = "Song";
  o.textBackground = "red";
  rich.options = o;
  // The middle comment has neither text nor segments, so a frame also meets an empty entry between
  // two filled ones.
  rich.check.comments = {{"first reply", 11, segmentsOf("first reply #one")},
                         {"", 0, {}},
                         {"third", 5, segmentsOf("third @x")}};
  rich.check.commentStyle = CommentStyle::firstComment;
  rich.check.safeZone = SafeZone{0.1, 0.2, 0.15};
  // A very wide picture, 3:1, beside a cover of a different shape, 500 by 200, so fitting and
  // cropping are both put under strain.
  rich.media.push_back(mediaItem(0, MediaKind::image, 3.0, photo(900, 300)));
  rich.cover = photo(500, 200);
  rows.emplace_back("options", rich);

  // Only white space as text and no names, so the avatar has no letter to show and the header has
  // nothing to print.
  auto empty = post(frame, n, " \n ");
  empty.displayName = "";
  empty.handle = "";
  rows.emplace_back("blank", empty);
  return rows;
}

class EveryFrame : public ::testing::TestWithParam<PreviewFrame> {};

// Covers 13 frames, 9 posts and 2 appearances, 234 images. Both ASSERT lines come before the
// values they guard are used, since an empty optional or a null image would make the later checks
// meaningless. The width is 390 points at 2 pixels each, and the PNG has no alpha channel because
// the renderer draws on an opaque image.
TEST_P(EveryFrame, RendersEveryKindOfPost) {
  for (const auto& [name, preview] : postTable(GetParam())) {
    for (auto appearance : {PreviewAppearance::light, PreviewAppearance::dark}) {
      const auto png = PreviewRenderer::renderPNG(preview, appearance);
      ASSERT_TRUE(png.has_value()) << name;
      const QImage image = decode(png->bytes);
      ASSERT_FALSE(image.isNull()) << name;
      EXPECT_EQ(png->width, 780) << name;
      EXPECT_EQ(image.width(), 780) << name;
      EXPECT_EQ(image.height(), png->height) << name;
      EXPECT_GT(image.height(), 40) << name;
      EXPECT_FALSE(image.hasAlphaChannel()) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, EveryFrame,
                         ::testing::Values(PreviewFrame::xPost, PreviewFrame::xArticle,
                                           PreviewFrame::instagramFeed,
                                           PreviewFrame::instagramCarousel,
                                           PreviewFrame::instagramReel,
                                           PreviewFrame::instagramStory, PreviewFrame::facebookPost,
                                           PreviewFrame::facebookReel, PreviewFrame::facebookStory,
                                           PreviewFrame::threadsPost, PreviewFrame::tiktokVideo,
                                           PreviewFrame::tiktokPhoto, PreviewFrame::generic),
                         [](const auto& info) { return frameName(info.param); });

// The top left pixel lies outside the text, so it shows the bare background. The sizes must agree
// because the appearance may change colours but not layout.
TEST(PreviewRenderer, TextOnlyGenericBackgroundFollowsTheAppearance) {
  const auto preview = post(PreviewFrame::generic, Network::bluesky, "Hello");
  const QImage light = PreviewRenderer::render(preview, PreviewAppearance::light);
  const QImage dark = PreviewRenderer::render(preview, PreviewAppearance::dark);
  EXPECT_EQ(light.pixelColor(0, 0), QColor(255, 255, 255));
  EXPECT_EQ(dark.pixelColor(0, 0), QColor(10, 10, 13));
  EXPECT_EQ(light.size(), dark.size());
  EXPECT_EQ(light.width(), 780);
}

// The long post has 440 characters and must wrap onto more lines; 100 pixels are 50 points. An
// even height means that this frame ends on a whole point, as each point is two pixels.
TEST(PreviewRenderer, HeightGrowsWithTheText) {
  const auto shortPost = post(PreviewFrame::generic, Network::bluesky, "Hello");
  std::string text;
  for (int i = 0; i < 40; ++i) text += "more words ";
  const auto longPost = post(PreviewFrame::generic, Network::bluesky, text);
  const QImage a = PreviewRenderer::render(shortPost, PreviewAppearance::light);
  const QImage b = PreviewRenderer::render(longPost, PreviewAppearance::light);
  EXPECT_GT(b.height(), a.height() + 100);
  EXPECT_EQ(a.height() % 2, 0);
}

// Light and dark must give the same pixels. The height comes from 390 * 16 / 9 = 693.33 points,
// doubled to 1386.67 pixels and brought up to 1387, so unlike the generic frame above it may be
// odd.
TEST(PreviewRenderer, FullScreenFramesAreDarkAndSquareWhateverTheAppearance) {
  auto reel = post(PreviewFrame::instagramReel, Network::instagram, "A reel");
  const QImage light = PreviewRenderer::render(reel, PreviewAppearance::light);
  const QImage dark = PreviewRenderer::render(reel, PreviewAppearance::dark);
  EXPECT_EQ(light, dark);
  // 9:16 across 390 points.
  EXPECT_EQ(light.height(), 1387);
  // Square corners: the corner pixel is the picture's, not the background.
  EXPECT_NE(light.pixelColor(0, 0), QColor(10, 10, 13));
}

// The text is empty and there is no media, and the same post is drawn with and without a zone, so
// the zone is the only difference between the two images.
TEST(PreviewRenderer, FullScreenShowsTheSafeZoneGuides) {
  auto reel = post(PreviewFrame::tiktokVideo, Network::tiktok, "");
  const QImage without = PreviewRenderer::render(reel, PreviewAppearance::dark);
  reel.check.safeZone = SafeZone{0.25, 0.25, 0};
  const QImage with = PreviewRenderer::render(reel, PreviewAppearance::dark);
  // Counts pixels of one row that are strong in red and green and weak in blue. Ranges are used
  // because a guide drawn over a picture or smoothed at its edge need not have one exact colour.
  const auto yellowIn = [](const QImage& image, int y) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() > 150 && c.blue() < 110) ++count;
    }
    return count;
  };
  // With a height of 1387 this is row 346, and the second guide is looked for at row 1040, a
  // quarter up from the bottom. Requiring 200 of the 780 pixels leaves room for the gaps between
  // dashes.
  const int row = static_cast<int>(0.25 * with.height());
  EXPECT_GT(yellowIn(with, row), 200);
  EXPECT_EQ(yellowIn(without, row), 0);
  EXPECT_GT(yellowIn(with, static_cast<int>(0.75 * with.height())), 200);
}

// The expected images are made first, on the calling thread, and the workers then draw the same
// posts at the same time. Equality covers the encoded bytes as well as the size, so a single
// differing pixel fails the test.
TEST(PreviewRenderer, RendersOnWorkerThreadsLikeOnTheMainThread) {
  std::vector<PublishPreview> previews;
  for (auto frame : {PreviewFrame::xPost, PreviewFrame::threadsPost, PreviewFrame::facebookReel,
                     PreviewFrame::instagramFeed}) {
    auto p = post(frame, networkOf(frame), "Threads \U0001F9F5 #ok");
    p.media.push_back(mediaItem(0, MediaKind::image, 1, photo(300, 300)));
    previews.push_back(p);
  }
  std::vector<std::optional<PreviewPng>> onMain;
  for (const auto& p : previews)
    onMain.push_back(PreviewRenderer::renderPNG(p, PreviewAppearance::dark));
  // Sized before the threads start, so that each worker assigns its own element and the vector
  // never reallocates; this is why no lock is needed.
  std::vector<std::optional<PreviewPng>> onWorkers(previews.size());
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < previews.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the thread runs.
    // The vectors are captured by reference and outlive the threads, which are joined before any
    // result is read.
    workers.emplace_back([&, i] {
      onWorkers[i] = PreviewRenderer::renderPNG(previews[i], PreviewAppearance::dark);
    });
  }
  for (auto& t : workers) t.join();
  for (std::size_t i = 0; i < previews.size(); ++i) {
    ASSERT_TRUE(onWorkers[i].has_value());
    EXPECT_EQ(onWorkers[i], onMain[i]) << i;
  }
}

TEST(PreviewRenderer, ItemNotes) {
  auto checked = post(PreviewFrame::generic, Network::bluesky, "Hello");
  const auto ok = PreviewRenderer::renderItem(checked, PreviewAppearance::light);
  EXPECT_TRUE(ok.png.has_value());
  EXPECT_FALSE(ok.note.has_value());

  // Only the flag changes, so the note comes from checkedByEngine alone and the picture is still
  // delivered.
  auto local = checked;
  local.checkedByEngine = false;
  const auto withEngineNote = PreviewRenderer::renderItem(local, PreviewAppearance::light);
  EXPECT_TRUE(withEngineNote.png.has_value());
  EXPECT_EQ(withEngineNote.note, std::string(PreviewRenderer::kEngineNote));

  // A frame far taller than an image can be is refused, not drawn.
  std::string huge;
  // Each of the 4000 line breaks adds at least one line to the frame. When drawing gives a null
  // image, encodePNG returns nothing and renderItem adds the image note after the engine note,
  // with one space between them.
  for (int i = 0; i < 4000; ++i) huge += "a line of words that wraps\n";
  auto tooTall = post(PreviewFrame::generic, Network::bluesky, huge);
  tooTall.checkedByEngine = false;
  const auto failed = PreviewRenderer::renderItem(tooTall, PreviewAppearance::light);
  EXPECT_FALSE(failed.png.has_value());
  EXPECT_EQ(failed.note,
            std::string(PreviewRenderer::kEngineNote) + " " + PreviewRenderer::kImageNote);
}

// Both pictures have the same pixels and both items the same id, so only the picture reference can
// make the posts differ. Copying a post shares the picture and so keeps the two equal.
TEST(PreviewModel, PicturesCompareByIdentity) {
  const auto a = post(PreviewFrame::generic, Network::x, "x");
  auto withOne = a;
  withOne.media.push_back(mediaItem(0, MediaKind::image, 1, photo(10, 10)));
  auto withOther = a;
  withOther.media.push_back(mediaItem(0, MediaKind::image, 1, photo(10, 10)));
  EXPECT_NE(withOne, withOther);
  const auto copy = withOne;
  EXPECT_EQ(copy, withOne);
  EXPECT_EQ(copy.media[0].image.get(), withOne.media[0].image.get());
}

TEST(PreviewModel, PicturesFromFilesAndPixels) {
  // The process id in the folder name keeps test processes that run at the same time out of each
  // other's files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("lw_preview_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "p.png";
  ASSERT_TRUE(previewQImage(*photo(30, 20)).save(QString::fromStdString(file.string())));
  const auto fromFile = PreviewImage::fromFile(file.string());
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->width(), 30);
  EXPECT_EQ(fromFile->height(), 20);
  EXPECT_FALSE(PreviewImage::fromFile((dir / "missing.png").string()));
  // The temporary stream is destroyed at the end of the statement, which closes the file before it
  // is read back. A file that exists but holds no image must fail like a missing one.
  std::ofstream(dir / "junk.png") << "not an image";
  EXPECT_FALSE(PreviewImage::fromFile((dir / "junk.png").string()));
  std::filesystem::remove_all(dir);

  const std::vector<uint8_t> rgba = {255, 0, 0,   255, 0, 255, 0, 255, 0, 0, 0, 0,
                                     0,   0, 255, 255, 9, 9,   9, 255, 0, 0, 0, 0};
  // The last argument is the distance in bytes between rows. A row of two pixels needs 8 bytes, so
  // 12 leaves 4 of padding, and the pixel checked at (0, 1) is right only if the second row is
  // read from byte 12. A distance of 4 is too short for a row and is refused, as is a width of 0.
  const auto fromPixels = PreviewImage::fromRgba(2, 2, rgba.data(), 12);
  ASSERT_TRUE(fromPixels);
  EXPECT_EQ(previewQImage(*fromPixels).pixelColor(1, 0), QColor(0, 255, 0));
  EXPECT_EQ(previewQImage(*fromPixels).pixelColor(0, 1), QColor(0, 0, 255));
  EXPECT_FALSE(PreviewImage::fromRgba(2, 2, rgba.data(), 4));
  EXPECT_FALSE(PreviewImage::fromRgba(0, 2, rgba.data(), 12));
}

// "Hello " ends at 6 and "#world" at 12, so a fold at 8 keeps two characters of the hashtag. That
// gives three runs: plain text, the accented "#w", and the fold word at 0.6 opacity.
TEST(PublishPreviewFrame, AccessibilityLabelAndMainCaption) {
  auto p = post(PreviewFrame::facebookPost, Network::facebook, "Hello #world");
  p.check.foldIndex = 8;
  const PublishPreviewFrame frame(p, true, true);
  EXPECT_EQ(frame.accessibilityLabel(), "Facebook preview for @ada");
  const auto runs = frame.mainCaption(false);
  QString shown;
  for (const auto& run : runs) shown += run.text;
  EXPECT_EQ(shown, QString::fromUtf8("Hello #w\u2026 See more"));
  // Stops the test on a wrong count, since the next lines index into the runs.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].color, PreviewPalette{false}.accent(Network::facebook));
  EXPECT_NEAR(runs[2].color.alphaF(), 0.6, 0.01);
}

// ---- Golden images ---------------------------------------------------------

// Two images match when at most 0.5 % of their pixels differ by more than a
// small amount in some channel (font rasterisation may move by a shade).
::testing::AssertionResult closeTo(const QImage& actual, const QImage& golden) {
  // Has to come first: the loops below use the size of one image to read both, so a smaller golden
  // image would be read past its end.
  if (actual.size() != golden.size()) {
    return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height()
                                         << " against " << golden.width() << "x" << golden.height();
  }
  // Both become 32 bits a pixel, which is what allows a scan line to be read as QRgb values
  // whatever format the PNG was loaded in.
  const QImage a = actual.convertToFormat(QImage::Format_RGB32);
  const QImage b = golden.convertToFormat(QImage::Format_RGB32);
  int64_t differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d =
          std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                    std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
      if (d > 24) ++differing;
    }
  }
  // The cast makes the product 64 bits wide before the division. For 780 by 1387 pixels the limit
  // is 1081860 / 200 = 5409. A pixel counts only from a channel difference of 25 upwards.
  const int64_t allowed = static_cast<int64_t>(a.width()) * a.height() / 200;
  if (differing > allowed) {
    return ::testing::AssertionFailure()
           << differing << " pixels differ (at most " << allowed << ")";
  }
  return ::testing::AssertionSuccess();
}

struct GoldenCase {
  std::string name;
  PublishPreview preview;
  PreviewAppearance appearance;
};

// Each name is also the file name of a golden image, so a renamed case needs its file renamed or
// made again. A change to a post here or to the helpers photo and post changes the expected
// picture too.
std::vector<GoldenCase> goldenCases() {
  std::vector<GoldenCase> cases;
  auto generic = post(PreviewFrame::generic, Network::bluesky,
                      "Hello from the preview \U0001F44B #golden @ada https://example.com");
  generic.check.comments = {{"a reply", 7, segmentsOf("a reply with #tag")}};
  cases.push_back({"generic_light", generic, PreviewAppearance::light});

  auto x = post(PreviewFrame::xPost, Network::x,
                "A post with a photo and a poll, folded after a while so the reader taps to "
                "see more #preview");
  // The cut comes right after "so the ", so the trailing hashtag stays hidden behind the fold.
  x.check.foldIndex = 60;
  x.media.push_back(mediaItem(0, MediaKind::image, 1.5, photo(600, 400)));
  // The optional needs a value before the next line can set a field through it.
  x.options = TargetOptions{};
  x.options->madeWithAi = true;
  cases.push_back({"x_post_dark", x, PreviewAppearance::dark});

  auto feed = post(PreviewFrame::instagramCarousel, Network::instagram, "Carousel day #three");
  for (int i = 0; i < 3; ++i) {
    feed.media.push_back(
        mediaItem(i, MediaKind::image, 1, photo(400, 400, QColor(60 * i, 150, 90))));
  }
  feed.check.commentStyle = CommentStyle::firstComment;
  feed.check.comments = {{"nice", 4, segmentsOf("nice")}, {"more", 4, segmentsOf("more")}};
  cases.push_back({"instagram_carousel_light", feed, PreviewAppearance::light});

  auto reel = post(PreviewFrame::tiktokVideo, Network::tiktok, "Watch this #fyp");
  reel.media.push_back(
      mediaItem(0, MediaKind::video, 0.5625, photo(270, 480, QColor(180, 80, 40))));
  reel.check.safeZone = SafeZone{0.1, 0.2, 0.15};
  cases.push_back({"tiktok_video", reel, PreviewAppearance::light});
  return cases;
}

TEST(GoldenImages, FramesMatchTheirGoldenImages) {
  const std::filesystem::path goldenDir = LW_PREVIEW_GOLDEN_DIR;
  // Only the presence of the variable counts, so even an empty value or "0" turns updating on.
  const bool update = std::getenv("LW_UPDATE_GOLDENS") != nullptr;
  for (const auto& c : goldenCases()) {
    const QImage image = PreviewRenderer::render(c.preview, c.appearance);
    ASSERT_FALSE(image.isNull()) << c.name;
    const auto path = goldenDir / (c.name + ".png");
    // In this mode the new image is stored and the comparison is skipped, so a passing run says
    // nothing about likeness to the earlier images.
    if (update) {
      std::filesystem::create_directories(goldenDir);
      ASSERT_TRUE(image.save(QString::fromStdString(path.string()))) << path;
      continue;
    }
    const QImage golden(QString::fromStdString(path.string()));
    // A missing golden image ends the test here, whereas a mismatch below is recorded and the
    // remaining cases still run.
    ASSERT_FALSE(golden.isNull()) << path << " is missing; run with LW_UPDATE_GOLDENS=1 to make it";
    EXPECT_TRUE(closeTo(image, golden)) << c.name;
  }
}

// Renders the golden frames and one of every kind of post into the test's
// output folder (preview_output/ in its working directory) for a person to
// look at.
TEST(GoldenImages, WritesPreviewsForAPerson) {
  const auto out = std::filesystem::current_path() / "preview_output";
  std::filesystem::create_directories(out);
  for (const auto& c : goldenCases()) {
    const auto png = PreviewRenderer::renderPNG(c.preview, c.appearance);
    ASSERT_TRUE(png.has_value()) << c.name;
    // Binary mode keeps the PNG bytes as they are on platforms that translate line ends in text
    // files.
    std::ofstream(out / (c.name + ".png"), std::ios::binary) << png->bytes;
  }
  for (auto frame :
       {PreviewFrame::xArticle, PreviewFrame::facebookPost, PreviewFrame::threadsPost,
        PreviewFrame::instagramStory, PreviewFrame::tiktokPhoto, PreviewFrame::generic}) {
    for (const auto& [name, preview] : postTable(frame)) {
      // The generic frame shows the rows about text, the other five frames those with many options
      // or several pictures. That makes 3 + 10 files beside the 4 golden ones.
      const bool wanted = frame == PreviewFrame::generic
                              ? (name == "rtl" || name == "emoji" || name == "long")
                              : (name == "options" || name == "carousel");
      if (!wanted) continue;
      const auto png = PreviewRenderer::renderPNG(preview, PreviewAppearance::light);
      ASSERT_TRUE(png.has_value());
      std::ofstream(out / (frameName(frame) + "_" + name + ".png"), std::ios::binary) << png->bytes;
    }
  }
  EXPECT_TRUE(std::filesystem::exists(out / "generic_light.png"));
}

}  // namespace
}  // namespace larkwell
