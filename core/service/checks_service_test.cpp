/*
 * Tests the building of check requests, the choice between engine and local rules, the problem and
 * message texts, and the probing of media facts. Each test runs a service from the shared fixture,
 * whose engine is steered through its state and its check handler. A table probe takes the place
 * of real media probing: a test sets its answer first, lets the service ask, then looks at the
 * returned items, the database and the number of calls.
 */
#include <gtest/gtest.h>

#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

// A probe that answers from a table and counts its calls.
class TableProbe final : public MediaProbing {
 public:
  MediaProbeResult answer;
  // Atomic because probeLater reaches the probe from background work while the test runs on its
  // own thread.
  std::atomic<int> calls{0};
  // Ignores the kind and the path, so no media file has to exist and every item gets the same
  // answer.
  MediaProbeResult probe(MediaKind, const std::filesystem::path&) override {
    ++calls;
    return answer;
  }
};

struct ChecksTest : ::testing::Test, testing::ServiceFixture {
  // Shared with the service, so a test can still change the answer and read the count after the
  // probe is attached.
  std::shared_ptr<TableProbe> probe = std::make_shared<TableProbe>();
  ChecksTest() { service->attach(std::shared_ptr<MediaProbing>(probe)); }

  // The items carry a kind and nothing else and are not stored, which is enough for rules that
  // look at the kind alone.
  EnginePostCheckParams request(Network network, std::vector<MediaKind> kinds) {
    std::vector<MediaItem> media;
    for (MediaKind kind : kinds) {
      MediaItem item;
      item.kind = kind;
      media.push_back(item);
    }
    return service->checkParams(network, "Hello", std::nullopt, std::nullopt, media, std::nullopt);
  }
};

TEST_F(ChecksTest, CheckRequestCarriesTheAccountsRoute) {
  const Account plain = addAccount(Network::x, "plain");
  // This account has API settings, but they are left at their defaults, so it must still count as
  // not using a developer app.
  const Account off = addAccount(Network::x, "off", [](Account& a) { a.api = AccountApi{}; });
  const Account on = withDeveloperApp(addAccount(Network::x, "on"), "client-1");
  struct Row {
    std::optional<std::string> accountId;
    std::optional<bool> via;
  };
  // No account and an unknown account leave the route unset; the three stored accounts give a
  // definite answer.
  const std::vector<Row> rows = {{std::nullopt, std::nullopt},
                                 {"acc_missing", std::nullopt},
                                 {plain.id, false},
                                 {off.id, false},
                                 {on.id, true}};
  for (const Row& row : rows) {
    const auto params = service->checkParams(Network::x, "Hi", std::vector<std::string>{},
                                             std::nullopt, {}, row.accountId);
    EXPECT_EQ(params.viaDeveloperApp, row.via) << row.accountId.value_or("none");
    EXPECT_FALSE(params.comments);  // an empty list is sent as none
  }
}

TEST_F(ChecksTest, EngineCheckWhileRunningElseLocalRules) {
  // The handler returns the same problem for any request, so its message shows that the engine
  // gave the answer.
  engine->onCheckPost.withLock([](auto& f) {
    f = [](const EnginePostCheckParams& params) {
      TargetCheck check;
      check.network = params.network;
      check.problems = {{"text", "Engine says no.", std::nullopt}};
      return check;
    };
  });
  // The video stands second, after an image, so the Threads rule has to look at all the media.
  const auto threadsVideo = request(Network::threads, {MediaKind::image, MediaKind::video});

  const CheckResult byEngine = service->runCheck(threadsVideo);
  EXPECT_TRUE(byEngine.checkedByEngine);
  ASSERT_EQ(byEngine.check.problems.size(), 2u);
  EXPECT_EQ(byEngine.check.problems[0].message, "Engine says no.");
  EXPECT_EQ(byEngine.check.problems[1], CoreService::macOnlyProblems(threadsVideo).at(0));

  // The handler is still in place here, so a false checkedByEngine shows that the state decides
  // before the engine is asked. Only the last problem is compared, as the local rules may add
  // their own before it.
  for (EngineState state : {EngineState::stopped, EngineState::starting, EngineState::restarting,
                            EngineState::failed}) {
    engine->setState(state);
    const auto local = service->runCheck(threadsVideo);
    EXPECT_FALSE(local.checkedByEngine) << wireString(state);
    EXPECT_EQ(local.check.problems.back(), CoreService::macOnlyProblems(threadsVideo).at(0));
  }
  // The engine runs again but its check throws; the exception must not reach the caller.
  engine->setState(EngineState::running);
  engine->onCheckPost.withLock([](auto& f) {
    f = [](const EnginePostCheckParams&) -> TargetCheck {
      throw CoreError(RpcErrorCode::engineUnavailable, "timed out");
    };
  });
  EXPECT_FALSE(service->runCheck(threadsVideo).checkedByEngine);
  // Attaching a null engine covers the case of having none at all.
  service->attach(std::shared_ptr<EngineControlling>());
  EXPECT_FALSE(service->runCheck(threadsVideo).checkedByEngine);
}

TEST_F(ChecksTest, OnlyAThreadsVideoAddsTheComputersProblem) {
  EXPECT_EQ(CoreService::macOnlyProblems(request(Network::threads, {MediaKind::video})),
            (std::vector<TargetProblem>{
                {"media",
                 "Threads videos are not available in the desktop app yet: Threads fetches a video "
                 "from a public address, which only Larkwell Server provides.",
                 "Send the video to your other networks, or give Threads an image."}}));
  EXPECT_TRUE(CoreService::macOnlyProblems(request(Network::threads, {MediaKind::image})).empty());
  EXPECT_TRUE(CoreService::macOnlyProblems(request(Network::x, {MediaKind::video})).empty());
}

TEST_F(ChecksTest, DescribeJoinsMessagesAndHints) {
  EXPECT_EQ(CoreService::describe({{"text", "Too long.", std::nullopt}}, Network::instagram),
            "Instagram would refuse this: Too long.");
  // Two problems, of which only the first has a hint: the hint must follow its own message, not
  // come at the end.
  EXPECT_EQ(
      CoreService::describe(
          {{"text", "Too long.", "Cut it."}, {"media", "No video.", std::nullopt}}, Network::x),
      "X would refuse this: Too long. Cut it. No video.");
}

TEST_F(ChecksTest, MediaFactsProbeOnlyWhatIsMissingAndKeepIt) {
  // The photo gets both sizes and needs no probe. The video gets its sizes but no duration, so
  // exactly one fact is missing.
  MediaItem photo = addMedia(MediaKind::image);
  photo.width = 1080;
  photo.height = 1350;
  MediaItem video = addMedia(MediaKind::video);
  video.width = 1920;
  video.height = 1080;
  db.write([&](WriteTx& tx) {
    Docs::save(tx, photo);
    Docs::save(tx, video);
  });
  // The probed size differs from both stored ones, so a replaced fact would show.
  probe->answer = MediaProbeResult{640, 480, 12.5};

  // Four ids go in and three items come back: the unknown one is dropped, and the video keeps both
  // its places.
  const auto items = service->mediaFacts({video.id, "med_gone", photo.id, video.id});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, video.id);
  EXPECT_EQ(items[1], photo);  // complete: never probed
  EXPECT_EQ(items[2].id, video.id);
  EXPECT_EQ(items[0].width, 1920);  // stored facts are never replaced
  EXPECT_EQ(items[0].durationSeconds, 12.5);
  // Read back from the database, because the returned item alone would not show that the duration
  // was stored.
  const MediaItem saved =
      *db.read([&](const ReadTx& tx) { return Docs::fetch<MediaItem>(tx, video.id); });
  EXPECT_EQ(saved.durationSeconds, 12.5);
  EXPECT_EQ(saved.width, 1920);

  EXPECT_EQ(probe->calls.load(), 1);  // once, though asked for twice
  EXPECT_EQ(service->mediaFacts({video.id}).at(0), saved);
  EXPECT_EQ(probe->calls.load(), 1);  // known now: not probed again
  EXPECT_TRUE(service->mediaFacts({}).empty());
  // Filling in facts is silent: it emits no event and records no operation.
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_TRUE(operations().empty());
}

TEST_F(ChecksTest, ProbeLaterFillsTheFactsInTheBackground) {
  const MediaItem video = addMedia(MediaKind::video);
  probe->answer = MediaProbeResult{720, 1280, 3.0};
  service->probeLater(video.id);
  // Without this wait the read below could run before the probe has stored anything. The 20
  // seconds are an upper limit, not a fixed delay.
  ASSERT_TRUE(service->waitForBackgroundWork(std::chrono::seconds(20)));
  const MediaItem saved =
      *db.read([&](const ReadTx& tx) { return Docs::fetch<MediaItem>(tx, video.id); });
  EXPECT_EQ(saved.width, 720);
  EXPECT_EQ(saved.height, 1280);
  EXPECT_EQ(saved.durationSeconds, 3.0);
}

}  // namespace
}  // namespace larkwell
