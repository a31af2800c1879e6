/*
 * Checks previews from stored post to finished picture, with real JPEG files in the media folder
 * where pictures matter. Some tests call postsPreview, which selects targets and draws PNGs; the
 * others call preview and look at the data before drawing. A global environment keeps the drawing
 * host alive around all tests, and the fixture supplies the service, store, clock and engine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/media/media_fitter.h"
#include "core/preview/preview_host.h"
#include "core/preview/preview_renderer.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

// Drawing text needs a QGuiApplication; the previews are drawn off screen.
class GuiEnvironment : public ::testing::Environment {
 public:
  // The host is made when the test run starts, not while static objects are being initialised.
  void SetUp() override { host_ = std::make_unique<PreviewHost>(); }
  // Destroyed here, after the last test, instead of waiting for the environment's own destruction.
  void TearDown() override { host_.reset(); }

 private:
  std::unique_ptr<PreviewHost> host_;
};
// Initialising this constant registers the environment before the tests run. GoogleTest takes
// ownership of the pointer, so it must not be deleted here.
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

struct PreviewTest : ::testing::Test, testing::ServiceFixture {
  // A photo with a horizontal colour ramp, stored in the media folder and
  // in the library, with its size stored unless `sized` is false.
  MediaItem addPhoto(int width, int height, bool sized = true) {
    MediaItem item = addMedia(MediaKind::image);
    // Four bytes per pixel. The cast comes first so that the product is computed in size_t and not
    // in int.
    auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = pixels->data() + (size_t(y) * width + x) * 4;
        // Red grows from left to right and stays below 255: at width 300 the last column has 299 *
        // 255 / 300 = 254.
        p[0] = uint8_t(x * 255 / width);
        p[1] = 90;
        p[2] = uint8_t(y * 255 / height);
        p[3] = 255;
      }
    item.relativePath = item.id + ".jpg";
    std::filesystem::create_directories(paths.media());
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before a preview opens it.
    std::ofstream(paths.media() / item.relativePath, std::ios::binary)
        << MediaFitter::jpeg(Bitmap{width, height, pixels}, 0.9);
    if (sized) {
      item.width = width;
      item.height = height;
    }
    // Saves the item again, now with its path and perhaps its size; without this the library would
    // not know where the file is.
    db.write([&](WriteTx& tx) { Docs::save(tx, item); });
    return item;
  }
};

TEST_F(PreviewTest, PostsPreviewSelectsTargetsInThePostsOrderAndAtMostTen) {
  std::vector<Account> accounts;
  // Twelve targets are two more than one call draws.
  for (int i = 0; i < 12; ++i)
    accounts.push_back(addAccount(Network::x, "maker" + std::to_string(i)));
  const Post post = addPost(PostStatus::scheduled, accounts, clock.now(), TargetStatus::queued);
  const Post other =
      addPost(PostStatus::scheduled, {accounts[0]}, clock.now(), TargetStatus::queued);

  const auto all = service->postsPreview({post.id, std::nullopt, std::nullopt});
  ASSERT_EQ(all.items.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(all.items[i].targetId, post.targets[i].id);

  // Asked for in the order 3, 1 and answered in the order 1, 3.
  const auto reversed = service->postsPreview(
      {post.id, std::vector<std::string>{post.targets[3].id, post.targets[1].id}, std::nullopt});
  ASSERT_EQ(reversed.items.size(), 2u);
  EXPECT_EQ(reversed.items[0].targetId, post.targets[1].id);
  EXPECT_EQ(reversed.items[1].targetId, post.targets[3].id);

  // An empty list is a choice of nothing, unlike the missing list above, which means all targets.
  EXPECT_TRUE(
      service->postsPreview({post.id, std::vector<std::string>{}, std::nullopt}).items.empty());

  try {
    // The first id is valid and the second belongs to another post, so this also shows that no
    // partial result comes back.
    service->postsPreview(
        {post.id, std::vector<std::string>{post.targets[0].id, other.targets[0].id}, std::nullopt});
    ADD_FAILURE() << "a target of another post was previewed";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), RpcErrorCode::notFound);
    EXPECT_EQ(std::string(e.what()), "Target " + other.targets[0].id + " was not found.");
  }
  try {
    service->postsPreview({"post_gone", std::nullopt, std::nullopt});
    ADD_FAILURE() << "a missing post was previewed";
  } catch (const CoreError& e) {
    EXPECT_EQ(std::string(e.what()), "Post post_gone was not found.");
  }
}

TEST_F(PreviewTest, ItemsCarryThePngAndTheEngineNoteWhenTheLocalRulesChecked) {
  const Account x = addAccount(Network::x, "maker");
  const Post post = addPost(PostStatus::scheduled, {x}, clock.now(), TargetStatus::queued);

  // The engine does not answer checks: the local rules do, and the item says so.
  const auto local = service->postsPreview({post.id, std::nullopt, PreviewAppearance::dark});
  ASSERT_EQ(local.items.size(), 1u);
  const PostPreviewItem& item = local.items[0];
  EXPECT_EQ(item.accountId, x.id);
  EXPECT_EQ(item.network, Network::x);
  EXPECT_EQ(item.note, std::string(PreviewRenderer::kEngineNote));
  ASSERT_TRUE(item.png && item.width && item.height);
  EXPECT_EQ(*item.width, 780);
  const auto bytes = base64Decode(*item.png);
  ASSERT_TRUE(bytes);
  // A PNG file starts with one non-ASCII byte followed by these three letters.
  EXPECT_EQ(bytes->substr(1, 3), "PNG");

  // From here on the engine answers the check, so the note disappears and its limit must reach the
  // item unchanged.
  engine->onCheckPost.withLock([](auto& f) {
    f = [](const EnginePostCheckParams& params) {
      TargetCheck check;
      check.network = params.network;
      check.limit = 280;
      return check;
    };
  });
  const auto checked = service->postsPreview({post.id, std::nullopt, std::nullopt});
  EXPECT_EQ(checked.items[0].note, std::nullopt);
  EXPECT_EQ(checked.items[0].check.limit, 280);
}

TEST_F(PreviewTest, IdentityAndLiveAddress) {
  // One case: the account's display name and the target's status, then the identity and address
  // expected from them.
  struct Row {
    const char* name;
    std::optional<std::string> displayName;  // none: the account is gone
    TargetStatus status;
    std::string handle, shownName;
    bool live;
  };
  const std::vector<Row> rows = {
      {"trimmed name", "  Ada Maker\t", TargetStatus::published, "ada", "Ada Maker", true},
      {"blank name", " \t", TargetStatus::failed, "ada", "ada", false},
      {"name that is a handle", "@someone", TargetStatus::queued, "ada", "ada", false},
      {"deleted account", std::nullopt, TargetStatus::published, "account", "account", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Account a = addAccount(Network::threads, "ada", [&](Account& acc) {
      acc.displayName = row.displayName.value_or("");
    });
    // Every row stores an address, so the status alone decides whether the preview shows it.
    const Post post = addPost(PostStatus::scheduled, {a}, clock.now(), row.status, [](Post& p) {
      p.targets[0].remoteUrl = "https://threads.example/p/1";
    });
    // Removed after the post was made, so the target still names an account that can no longer be
    // fetched.
    if (!row.displayName) db.write([&](WriteTx& tx) { Docs::remove<Account>(tx, a.id); });
    const PublishPreview preview = service->preview(post, post.targets[0]);
    EXPECT_EQ(preview.handle, row.handle);
    EXPECT_EQ(preview.displayName, row.shownName);
    EXPECT_EQ(preview.liveUrl.has_value(), row.live);
  }
}

TEST_F(PreviewTest, MediaFollowTheFitPlanFromTheFittedFileOrTheThumbnail) {
  // A panorama on Instagram is fitted; the fitted file is used when it exists.
  const MediaItem wide = addPhoto(1500, 500);
  const Account ig = addAccount(Network::instagram, "maker");
  const Post post = addPost(PostStatus::scheduled, {ig}, clock.now(), TargetStatus::queued,
                            [&](Post& p) { p.mediaIds = {wide.id}; });

  // No fitted file exists yet, so this picture is fitted in memory from the thumbnail.
  const PublishPreview before = service->preview(post, post.targets[0]);
  ASSERT_EQ(before.media.size(), 1u);
  const auto fit = std::find_if(before.check.fit.items.begin(), before.check.fit.items.end(),
                                [](const FitItem& f) { return f.index == 0; });
  ASSERT_NE(fit, before.check.fit.items.end());
  ASSERT_TRUE(fit->action == FitAction::crop || fit->action == FitAction::pad);
  ASSERT_TRUE(fit->output);
  const double outputAspect = fit->output->width / fit->output->height;
  ASSERT_TRUE(before.media[0].image);
  EXPECT_NEAR(before.media[0].aspect, outputAspect, 1e-9);
  // The picture has whole pixels, so its own ratio may differ slightly from the exact one stored
  // in aspect.
  EXPECT_NEAR(double(before.media[0].image->width()) / before.media[0].image->height(),
              outputAspect, 0.02);

  // Writes the fitted file with the same fit, folder and item id that the preview uses to look for
  // it.
  const auto fitted = MediaFitter::fit(paths.media() / wide.relativePath, MediaKind::image, *fit,
                                       Network::instagram, paths.fittedMedia(), wide.id);
  ASSERT_TRUE(fitted.changed);
  const PublishPreview after = service->preview(post, post.targets[0]);
  ASSERT_TRUE(after.media[0].image);
  EXPECT_NEAR(after.media[0].aspect, outputAspect, 1e-9);
  // The longer side is capped at 1080 and the width follows in proportion: an output of 1080 by
  // 1350 would give 1080 * 1080 / 1350 = 864.
  EXPECT_EQ(after.media[0].image->width(),
            std::lround(std::min(1080.0, std::max(fit->output->width, fit->output->height)) *
                        fit->output->width / std::max(fit->output->width, fit->output->height)));
}

TEST_F(PreviewTest, RepeatedMediaAndUnsizedPhotos) {
  const MediaItem photo = addPhoto(300, 200, /*sized=*/false);
  const MediaItem missing = addMedia(MediaKind::image);  // its file is not there
  const Account x = addAccount(Network::x, "maker");
  TargetOptions options;
  // Two texts for three media, so the third must come out without one.
  options.altTexts = std::vector<std::string>{"first", "second"};
  const Post post =
      addPost(PostStatus::scheduled, {x}, clock.now(), TargetStatus::queued, [&](Post& p) {
        // The same photo twice must give two entries with different ids, told apart by position.
        p.mediaIds = {photo.id, photo.id, missing.id};
        p.targets[0].options = options;
      });
  const PublishPreview preview = service->preview(post, post.targets[0]);
  ASSERT_EQ(preview.media.size(), 3u);
  EXPECT_EQ(preview.media[0].id, photo.id + "-0");
  EXPECT_EQ(preview.media[1].id, photo.id + "-1");
  EXPECT_EQ(preview.media[0].altText, "first");
  EXPECT_EQ(preview.media[1].altText, "second");
  EXPECT_EQ(preview.media[2].altText, std::nullopt);
  // No stored size: the aspect is the thumbnail's.
  EXPECT_NEAR(preview.media[0].aspect, 1.5, 0.01);
  EXPECT_FALSE(preview.media[2].image);
  // With neither a stored size nor a picture, the shape falls back to a square.
  EXPECT_EQ(preview.media[2].aspect, 1);
}

TEST_F(PreviewTest, OnlyAnXArticleShowsItsCover) {
  // All rows use this same readable cover, so a missing one can only come from the network or the
  // post type.
  const MediaItem cover = addPhoto(400, 200);
  const Account x = addAccount(Network::x, "maker");
  const Account ig = addAccount(Network::instagram, "maker");
  struct Row {
    const char* name;
    Account account;
    PostType type;
    bool shown;
  };
  // The second row changes only the type. The third has another network and type, and its cover
  // must stay out although the options name one.
  for (const Row& row :
       {Row{"X article", x, PostType::article, true}, Row{"X post", x, PostType::post, false},
        Row{"Instagram reel", ig, PostType::reel, false}}) {
    SCOPED_TRACE(row.name);
    TargetOptions options;
    options.postType = row.type;
    options.coverMediaId = cover.id;
    const Post post = addPost(PostStatus::draft, {row.account}, std::nullopt, TargetStatus::pending,
                              [&](Post& p) { p.targets[0].options = options; });
    EXPECT_EQ(bool(service->preview(post, post.targets[0]).cover), row.shown);
  }
}

}  // namespace
}  // namespace larkwell
