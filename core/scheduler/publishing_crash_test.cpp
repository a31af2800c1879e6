// A publish cut short by SIGKILL: the app is killed while the engine works on
// the post, then started again on the same data folder.

#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include "core/engine/child_process.h"
#include "core/foundation/locked.h"
#include "core/scheduler/scheduler_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChildDir = "LW_CRASH_CHILD_DIR";

// The app that gets killed: runs when the crash test starts this program again
// with kChildDir set, on the store of that folder, and publishes through a
// stand-in that never answers in time.
TEST(PublishCrashChild, PublishesUntilKilled) {
  const char* dir = std::getenv(kChildDir);
  if (!dir) GTEST_SKIP() << "runs only as the crash test's child";
  SystemClock clock;
  AppPaths paths{dir};
  AppDatabase db(paths.store());
  EventHub hub;
  CoreService service(db, paths, clock, hub, CoreService::Options{"1.0.0", true},
                      std::make_shared<MemorySecretStore>());
  ::setenv("LW_ENGINE_SCRIPT",
           JSONCoding::dump(Json{{"methods", {{"op.publish", {{"delayMs", 600000}}}}}}).c_str(), 1);
  WorkerPool pool;
  EngineSupervisor::Configuration config;
  config.executable = testing::standinPath();
  config.appVersion = "1.0.0";
  config.paths = paths;
  config.fixture = true;
  auto supervisor = EngineSupervisor::create(config, {}, pool, clock);
  supervisor->start();
  service.attach(std::shared_ptr<EngineControlling>(supervisor));
  auto scheduler = Scheduler::create(service, pool, false);
  scheduler->tick();  // blocks in the publish call until the parent kills us
  FAIL() << "the publish returned";
}

struct PublishCrashTest : ::testing::Test, testing::ServiceFixture {};

TEST_F(PublishCrashTest, AKilledPublishNeedsTheUserAfterRestart) {
  const Account account = addAccount(Network::x, "maker");
  const Post post = addPost(PostStatus::scheduled, {account}, std::nullopt, TargetStatus::queued);

  SystemClock systemClock;
  std::atomic<bool> exited{false};
  ChildProcess::Options options;
  options.executable = std::filesystem::read_symlink("/proc/self/exe");
  options.arguments = {"--gtest_filter=PublishCrashChild.PublishesUntilKilled"};
  auto env = AppPaths::processEnvironment();
  env[kChildDir] = paths.root().string();
  options.environment = env;
  ChildProcess::Handlers handlers;
  // What the app printed, to show why it never began the publish.
  auto output = std::make_shared<Locked<std::string>>();
  handlers.onStdout = [output](std::string_view text) {
    output->withLock([&](std::string& o) { o.append(text); });
  };
  handlers.onStderr = handlers.onStdout;
  handlers.onExit = [&](ChildExit) { exited = true; };
  auto app = ChildProcess::spawn(options, std::move(handlers), systemClock);

  // The app holds the store's lock now and then; a read that meets it is tried again.
  const auto status = [&]() -> std::optional<TargetStatus> {
    try {
      return db.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, post.id); })
          ->targets[0]
          .status;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  bool publishing = false;
  for (int i = 0; i < 3000 && !publishing && !exited; ++i) {
    publishing = status() == TargetStatus::publishing;
    if (!publishing) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(publishing) << "the app never began the publish" << (exited ? " and exited" : "")
                          << "; it printed:\n"
                          << output->withLock([](const std::string& o) { return o; });
  std::this_thread::sleep_for(200ms);  // let the request reach the engine
  ASSERT_TRUE(app->sendSignal(SIGKILL));
  for (int i = 0; i < 3000 && !exited; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(exited);
  EXPECT_EQ(status(), TargetStatus::publishing);

  // Started again: recovery runs before the first tick.
  WorkerPool pool;
  auto scheduler = Scheduler::create(*service, pool, false);
  const Post recovered = *db.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, post.id); });
  const PostTarget& target = recovered.targets[0];
  EXPECT_EQ(target.status, TargetStatus::needsYou);
  ASSERT_TRUE(target.lastError);
  EXPECT_EQ(target.lastError->outcome, OutcomeClass::unknownWrite);
  EXPECT_EQ(target.lastError->message,
            "Not confirmed. Check the account's latest posts before retrying. The app stopped "
            "while this target was being published.");
  EXPECT_EQ(recovered.status, PostStatus::failed);
  EXPECT_EQ(operations("publish.interrupted").size(), 1u);
  EngineOperationResult ok;
  ok.outcome = OutcomeClass::ok;
  engine->onPublish.withLock([&](auto& f) { f = [&](const EnginePublishParams&) { return ok; }; });
  EXPECT_EQ(scheduler->tick(), 0u);  // never requeued by itself
  EXPECT_EQ(engine->calls("publish"), 0);
}

}  // namespace
}  // namespace larkwell
