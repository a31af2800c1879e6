/*
 * Runs preparePublish against a scripted engine check and a scripted fitter, then compares the
 * outcome with what was stored, logged and announced. checkAnswers sets the problems and fit items
 * the engine will return, and postWith stores a post whose media order gives those items their
 * indexes. The fitter notes each request, which shows how far a preparation got before it was
 * held. The last test needs neither and checks only how media paths are built.
 */
#include <gtest/gtest.h>

#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

// A fitter that names its output after the item, fails for chosen media and
// records what it was asked.
class ScriptedFitter final : public MediaFitting {
 public:
  // Holds the media ids whose fit throws; the other ids succeed.
  std::set<std::string> failing;
  Locked<std::vector<std::string>> fitted;
  std::filesystem::path fit(const std::filesystem::path& source, MediaKind, const FitItem& item,
                            Network, const std::filesystem::path& cacheDir,
                            const std::string& cacheId) override {
    // Noted before the throw below, so a failing request counts as a request too.
    fitted.withLock([&](auto& v) { v.push_back(cacheId); });
    if (failing.count(cacheId)) throw CoreError(RpcErrorCode::invalidParams, "Cannot read it.");
    // Only a path is made up and no file is written, so the tests can compare names and folders
    // but not contents.
    return cacheDir /
           (cacheId + "-" + std::to_string(item.index) + "." + source.extension().string());
  }
};

FitItem fitItem(int64_t index, FitAction action, std::optional<std::string> change) {
  FitItem item;
  item.index = index;
  item.action = action;
  item.change = std::move(change);
  return item;
}

struct PreparationTest : ::testing::Test, testing::ServiceFixture {
  // Shared with the service, so a test can still change the failing ids and read the requests
  // after attaching it.
  std::shared_ptr<ScriptedFitter> fitter = std::make_shared<ScriptedFitter>();
  // The fixture base is built before this member, which is why addAccount can be called here.
  Account account = addAccount(Network::x, "maker");

  PreparationTest() { service->attach(std::shared_ptr<MediaFitting>(fitter)); }

  // The engine's check answers with these problems and fit items.
  void checkAnswers(std::vector<TargetProblem> problems, std::vector<FitItem> items) {
    engine->onCheckPost.withLock([&](auto& f) {
      // Captures copies, because the handler runs after checkAnswers has returned. It stays in
      // place until the next call replaces it.
      f = [problems, items](const EnginePostCheckParams& params) {
        TargetCheck check;
        check.network = params.network;
        check.problems = problems;
        check.fit.items = items;
        return check;
      };
    });
  }
  // The order of the media sets their indexes, and adjust runs last so it can change whatever was
  // filled in before.
  Post postWith(std::vector<MediaItem> media, std::function<void(Post&)> adjust = {}) {
    return addPost(PostStatus::publishing, {account}, std::nullopt, TargetStatus::publishing,
                   [&](Post& p) {
                     for (const MediaItem& m : media) p.mediaIds.push_back(m.id);
                     if (adjust) adjust(p);
                   });
  }
  // Dereferences the result directly, so the id must belong to a stored post.
  Post stored(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, id); });
  }
};

TEST_F(PreparationTest, FitsWhatThePlanChangesAndSendsTheRestAsItIs) {
  const MediaItem photo = addMedia(MediaKind::image);
  const MediaItem clip = addMedia(MediaKind::video);
  const MediaItem kept = addMedia(MediaKind::image);
  checkAnswers({}, {fitItem(0, FitAction::crop, "Cropped to 4:5"),
                    fitItem(0, FitAction::keep, std::nullopt),  // a second item for 0 is ignored
                    fitItem(1, FitAction::pad, "Padded to 9:16"),
                    fitItem(2, FitAction::keep, std::nullopt)});
  const Post post = postWith({photo, clip, kept});
  const auto outcome = service->preparePublish(post, post.targets[0]);
  ASSERT_TRUE(outcome.isReady()) << outcome.heldReason;
  const auto& media = outcome.ready->media;
  ASSERT_EQ(media.size(), 3u);
  // Only the folder is compared, since the file name is the scripted fitter's own choice.
  EXPECT_EQ(std::filesystem::path(media[0].path).parent_path(), service->fittedMediaDir());
  EXPECT_EQ(media[1].kind, MediaInputKind::video);
  EXPECT_EQ(media[2].path, (paths.media() / kept.relativePath).string());
  // The third photo is missing here because a kept item never reaches the fitter.
  EXPECT_EQ(fitter->fitted.current(), (std::vector<std::string>{photo.id, clip.id}));
  EXPECT_FALSE(outcome.ready->cover);
  EXPECT_EQ(stored(post.id).targets[0].mediaChanges,
            (std::vector<std::string>{"Cropped to 4:5", "Padded to 9:16"}));
  const auto ops = operations("media.fit");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].detail, "Fitted for X: Cropped to 4:5; Padded to 9:16");

  // The same changes again write nothing and announce nothing.
  recorder.clear();
  // The target passed is the older copy without changes. The result is still "nothing to write",
  // because the comparison uses the target read again from the store.
  service->preparePublish(stored(post.id), post.targets[0]);
  EXPECT_EQ(operations("media.fit").size(), 1u);
  EXPECT_TRUE(recorder.kinds().empty());
}

TEST_F(PreparationTest, HeldOutcomes) {
  const MediaItem first = addMedia(MediaKind::image);
  const MediaItem second = addMedia(MediaKind::image);
  const MediaItem third = addMedia(MediaKind::image);
  // The second of three items fails, so the fitter is asked twice and never sees the third.
  fitter->failing = {second.id};
  // Every row asks for three crops, so a count of 0 shows that the post was held before any
  // fitting began.
  const std::vector<FitItem> crops = {fitItem(0, FitAction::crop, "a"),
                                      fitItem(1, FitAction::crop, "b"),
                                      fitItem(2, FitAction::crop, "c")};
  struct Row {
    std::string name;
    std::vector<TargetProblem> problems;
    std::optional<std::string> cover;
    std::string reason;
    size_t fits;
  };
  const std::vector<Row> rows = {
      {"a problem",
       {TargetProblem{"text", "The text is too long.", std::nullopt}},
       std::nullopt,
       "X would refuse this: The text is too long.",
       0},
      {"a deleted cover",
       {},
       "med_deleted",
       "The cover image is no longer in the media library. Pick another cover for this account.",
       0},
      {"a failed fit",
       {},
       std::nullopt,
       "file could not be fitted for X (Cannot read it.). Try another file or the other fit "
       "setting.",
       2},
  };
  for (const Row& row : rows) {
    // One fitter serves all rows, so the requests of the row before must be dropped for the counts
    // to hold.
    fitter->fitted.withLock([](auto& v) { v.clear(); });
    checkAnswers(row.problems, crops);
    const Post post = postWith({first, second, third}, [&](Post& p) {
      // Stands for the text of an earlier preparation, which a held outcome must leave alone.
      p.targets[0].mediaChanges = std::vector<std::string>{"earlier"};
      if (row.cover) {
        TargetOptions options;
        options.coverMediaId = row.cover;
        p.targets[0].options = options;
      }
    });
    const auto outcome = service->preparePublish(post, post.targets[0]);
    EXPECT_FALSE(outcome.isReady()) << row.name;
    EXPECT_EQ(outcome.heldReason, row.reason) << row.name;
    EXPECT_EQ(fitter->fitted.current().size(), row.fits) << row.name;
    EXPECT_EQ(stored(post.id).targets[0].mediaChanges, std::vector<std::string>{"earlier"})
        << row.name;
  }
}

TEST_F(PreparationTest, NoMediaClearsEarlierChangesAndFindsTheCover) {
  const MediaItem cover = addMedia(MediaKind::image);
  checkAnswers({}, {});
  const Post post = postWith({}, [&](Post& p) {
    p.targets[0].mediaChanges = std::vector<std::string>{"earlier"};
    TargetOptions options;
    options.coverMediaId = cover.id;
    p.targets[0].options = options;
  });
  const auto outcome = service->preparePublish(post, post.targets[0]);
  ASSERT_TRUE(outcome.isReady());
  EXPECT_TRUE(outcome.ready->media.empty());
  EXPECT_EQ(outcome.ready->cover->path, (paths.media() / cover.relativePath).string());
  EXPECT_FALSE(stored(post.id).targets[0].mediaChanges);
  // Clearing the earlier text changes the post and is announced, though the log check below shows
  // it adds no record.
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::postsChanged});
  EXPECT_TRUE(operations("media.fit").empty());
}

TEST_F(PreparationTest, MediaFilesStayInsideTheMediaFolder) {
  MediaItem item;
  // The third row loses only its root and keeps "etc" as a folder; the fourth loses both ".."
  // parts.
  const std::vector<std::pair<std::string, std::filesystem::path>> rows = {
      {"med_1.jpg", paths.media() / "med_1.jpg"},
      {"sub/med_1.jpg", paths.media() / "sub" / "med_1.jpg"},
      {"/etc/passwd", paths.media() / "etc" / "passwd"},
      {"../../secret", paths.media() / "secret"},
  };
  for (const auto& [relative, expected] : rows) {
    item.relativePath = relative;
    EXPECT_EQ(service->mediaURL(item), expected) << relative;
  }
  EXPECT_EQ(service->fittedMediaDir(), paths.media() / "fitted");
}

}  // namespace
}  // namespace larkwell
