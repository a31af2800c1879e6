#include "core/runtime/app_runtime.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/agents/socket_test_support.h"
#include "core/contract/contract_test_support.h"
#include "core/engine/engine_test_support.h"
#include "core/foundation/foundation_test_support.h"
#include "core/foundation/ids.h"
#include "core/service/rate_history.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"
#include "core/updates/api_server_client.h"
#include "tools/product-server-standin/product_server_standin.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProductServerStandin;
using Batch = std::vector<AnalyticsWireEvent>;

// Settings under which the gate lets analytics through, once the runtime has
// added the install identifier.
AnalyticsConfig allowedAnalytics() {
  AnalyticsConfig c;
  c.key = "phc_key";
  c.host = "https://telemetry.example";
  c.release = true;
  c.appVersion = "1.2.3";
  c.os = "Debian GNU/Linux 12";
  c.arch = "x86_64";
  return c;
}

// Every batch the runtime's analytics client hands on, and every verdict.
class RecordingSink final : public AnalyticsSink {
 public:
  void apply(const AnalyticsConfig&, bool enabled) override {
    std::lock_guard lock(mutex_);
    verdicts_.push_back(enabled);
  }
  void send(const Batch& events) override {
    std::lock_guard lock(mutex_);
    for (const auto& e : events) events_.push_back(e);
    changed_.notify_all();
  }
  // The wire names of the events sent so far.
  std::vector<std::string> sent() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& e : events_) names.push_back(e.event);
    return names;
  }
  std::vector<AnalyticsWireEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testing::kPatience, [&] { return events_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> verdicts_;
  std::vector<AnalyticsWireEvent> events_;
};

// An application updater that reports its update events.
class ReportingUpdater final : public AppUpdating, public AppUpdateReporting {
 public:
  UpdateComponentStatus status() const override { return {}; }
  void check() override {}
  std::string install() override { return {}; }
  bool automaticChecks() const override { return false; }
  void setAutomaticChecks(bool) override {}
  std::optional<Timestamp> lastCheckedAt() const override { return std::nullopt; }
  void setUpdateReporter(std::function<void(const std::string&)> reporter) override {
    reporter_ = std::move(reporter);
  }
  void report(const std::string& word) const { reporter_(word); }

 private:
  std::function<void(const std::string&)> reporter_;
};

bool eventually(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + testing::kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Whether a process of that identifier is still there (a reaped one is not).
bool processExists(pid_t pid) {
  return fs::exists(fmt::format("/proc/{}/status", pid)) &&
         fs::exists(fmt::format("/proc/{}/fd/0", pid));
}

fs::perms permissionsOf(const fs::path& file) {
  return fs::status(file).permissions() & fs::perms::mask;
}

Json readJson(const fs::path& file) {
  std::ifstream in(file);
  return Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

class AppRuntimeTest : public ::testing::Test {
 protected:
  AppRuntime::Options options() {
    AppRuntime::Options o;
    o.paths = AppPaths(dir.path() / "data");
    o.appVersion = "1.2.3";
    o.allowFixture = true;
    o.engineExecutable = testing::standinPath();
    o.display = DisplayMode::headless;
    o.growth.server = std::make_shared<ApiServerClient>(server.baseUrl());
    o.secrets = std::make_shared<MemorySecretStore>();
    o.analyticsSink = sink;
    return o;
  }

  // A connected X account with room under its caps, not yet stored.
  static Account connectedAccount(AppRuntime& runtime) {
    Account account;
    account.id = Ids::make("acc");
    account.network = Network::x;
    account.handle = "maker";
    account.displayName = "maker";
    account.status = AccountStatus::connected;
    account.rateCaps = RateCaps{1000, 1000, 0};
    account.createdAt = runtime.clock().now();
    return account;
  }

  // A connected account with a post due now, stored directly, so that only a
  // tick of the scheduler's loop can publish it.
  static std::string storeDuePost(AppRuntime& runtime) {
    const Account account = connectedAccount(runtime);
    Post post;
    post.id = Ids::make("post");
    post.text = "Launch day";
    post.status = PostStatus::scheduled;
    post.createdAt = post.updatedAt = runtime.clock().now();
    PostTarget target;
    target.id = Ids::make("tgt");
    target.accountId = account.id;
    target.network = Network::x;
    target.status = TargetStatus::queued;
    post.targets.push_back(target);
    runtime.database().write([&](WriteTx& tx) {
      Docs::save(tx, account);
      Docs::save(tx, post);
    });
    return post.id;
  }

  static PostStatus statusOf(AppRuntime& runtime, const std::string& postId) {
    return runtime.database()
        .read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, postId); })
        ->status;
  }

  testing::TempDir dir;
  ProductServerStandin server;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(AppRuntimeTest, BuildsIdleStartsInOrderAndStopsInOrder) {
  auto o = options();
  const AppPaths paths = o.paths;
  AppRuntime runtime(std::move(o));

  // Built: nothing listens, no engine, no discovery file; the settings file is there.
  EXPECT_FALSE(fs::exists(paths.socket()));
  EXPECT_FALSE(fs::exists(paths.coreAPIInfo()));
  EXPECT_FALSE(runtime.supervisor()->processIdentifier());
  EXPECT_TRUE(fs::exists(paths.telemetry()));
  EXPECT_TRUE(std::regex_match(runtime.token(), std::regex("[0-9a-f]{64}")));
  const std::string postId = storeDuePost(runtime);
  testing::CoreEventRecorder recorder(runtime.events());

  runtime.start(50ms, 30s);

  // The socket and the discovery file.
  EXPECT_TRUE(runtime.socketServer().listening());
  EXPECT_TRUE(fs::exists(paths.socket()));
  const Json info = readJson(paths.coreAPIInfo());
  EXPECT_EQ(info, (Json{{"socketPath", paths.socket().string()},
                        {"token", runtime.token()},
                        {"pid", ::getpid()},
                        {"appVersion", "1.2.3"}}));
  EXPECT_EQ(permissionsOf(paths.coreAPIInfo()), fs::perms::owner_read | fs::perms::owner_write);

  // The engine was launched and configured before start returned.
  const EngineHealth health = runtime.supervisor()->health();
  EXPECT_EQ(health.state, EngineState::running);
  EXPECT_TRUE(health.version);
  const auto pid = runtime.supervisor()->processIdentifier();
  ASSERT_TRUE(pid);
  EXPECT_TRUE(processExists(*pid));
  // Its health changes reach the event hub.
  EXPECT_TRUE(recorder.waitFor([](const auto& events) {
    return std::any_of(events.begin(), events.end(),
                       [](const CoreEvent& e) { return e.kind == CoreEventKind::engineChanged; });
  }));

  // The scheduler's loop ticks: the due post goes out through the engine.
  EXPECT_TRUE(eventually([&] { return statusOf(runtime, postId) == PostStatus::published; }));

  // An agent reaches the dispatcher through the socket with the token.
  testing::TestClient agent(paths.socket());
  agent.sendLine(fmt::format(
      R"({{"jsonrpc":"2.0","id":1,"method":"session.hello","params":{{"token":"{}","client":"test"}}}})",
      runtime.token()));
  const auto hello = agent.readLine();
  ASSERT_TRUE(hello);
  EXPECT_TRUE(Json::parse(*hello).contains("result")) << *hello;
  agent.sendLine(R"({"jsonrpc":"2.0","id":2,"method":"posts.get","params":{"postId":")" + postId +
                 R"("}})");
  const auto got = agent.readLine();
  ASSERT_TRUE(got);
  EXPECT_EQ(Json::parse(*got)["result"]["id"], postId) << *got;

  runtime.stop();
  EXPECT_FALSE(runtime.socketServer().listening());
  EXPECT_FALSE(fs::exists(paths.socket()));
  EXPECT_FALSE(fs::exists(paths.coreAPIInfo()));
  EXPECT_FALSE(processExists(*pid));
  EXPECT_EQ(runtime.supervisor()->health().state, EngineState::stopped);
  EXPECT_TRUE(agent.waitForEof());
  runtime.stop();  // a second stop does nothing
}

// The core reads the rate history at its start, on its own background work,
// whatever host it runs in: the first agent write after the start reads no
// posts for the history.
TEST_F(AppRuntimeTest, TheStartReadsTheRateHistorySoTheFirstWriteDoesNot) {
  AppRuntime runtime(options());
  const Account account = connectedAccount(runtime);
  runtime.database().write([&](WriteTx& tx) {
    Docs::save(tx, account);
    for (int i = 0; i < 50; ++i) {
      Post post;
      post.id = Ids::make("post");
      post.text = "Later " + std::to_string(i);
      post.status = PostStatus::scheduled;
      post.scheduledAt = runtime.clock().now() + std::chrono::hours(24 + i);
      post.createdAt = post.updatedAt = runtime.clock().now();
      PostTarget target;
      target.id = Ids::make("tgt");
      target.accountId = account.id;
      target.network = Network::x;
      target.status = TargetStatus::queued;
      post.targets.push_back(target);
      Docs::save(tx, post);
    }
  });
  const RateHistoryCache& history = runtime.service()->rateHistory();
  EXPECT_EQ(history.postsReads(), 0u);

  runtime.start(24h, 30s);
  ASSERT_TRUE(runtime.service()->waitForBackgroundWork(testing::kPatience));
  EXPECT_EQ(history.postsReads(), 1u);

  DraftsCreateParams params;
  params.text = "An agent's post";
  params.targets = {TargetInput{account.id, {}, {}, {}}};
  params.scheduledAt = runtime.clock().now() + std::chrono::hours(30);
  runtime.service()->draftsCreate(params, Actor::agent);
  EXPECT_EQ(history.postsReads(), 1u);
  runtime.stop();
}

TEST_F(AppRuntimeTest, AnEngineThatCannotLaunchDoesNotHoldUpTheSocketOrTheScheduler) {
  auto o = options();
  const AppPaths paths = o.paths;
  // Starts and exits at once, before any greeting.
  o.engineExecutable = "/bin/false";
  AppRuntime runtime(std::move(o));
  const std::string postId = storeDuePost(runtime);

  runtime.start(50ms, 30s);
  EXPECT_TRUE(runtime.socketServer().listening());
  EXPECT_TRUE(fs::exists(paths.coreAPIInfo()));
  EXPECT_NE(runtime.supervisor()->health().state, EngineState::running);
  EXPECT_EQ(statusOf(runtime, postId), PostStatus::scheduled);

  // The supervisor keeps retrying; once a launch succeeds, the scheduler's
  // loop, which has been running all along, publishes the post.
  runtime.supervisor()->updateConfiguration(
      [](EngineSupervisor::Configuration& c) { c.executable = testing::standinPath(); });
  EXPECT_TRUE(eventually([&] { return statusOf(runtime, postId) == PostStatus::published; }));

  runtime.stop();
  EXPECT_FALSE(fs::exists(paths.socket()));
  EXPECT_FALSE(fs::exists(paths.coreAPIInfo()));
}

TEST_F(AppRuntimeTest, AnUnexpectedEngineExitIsReportedAsAHandledError) {
  auto o = options();
  o.growth.analytics = allowedAnalytics();
  AppRuntime runtime(std::move(o));
  runtime.start();
  const auto pid = runtime.supervisor()->processIdentifier();
  ASSERT_TRUE(pid);
  ::kill(*pid, SIGKILL);
  // An error report is flushed at once.
  ASSERT_TRUE(sink->waitFor(1));
  const AnalyticsWireEvent report = sink->events()[0];
  EXPECT_EQ(report.event, "$exception");
  EXPECT_EQ(report.properties.at("exception_type"), AnalyticsValue("UnexpectedExit"));
  EXPECT_EQ(report.properties.at("handled"), AnalyticsValue(true));
  EXPECT_EQ(
      report.properties.at("exception_message"),
      AnalyticsValue(fmt::format("The engine exited unexpectedly (signal {} SIGKILL).", SIGKILL)));
  runtime.stop();
}

TEST_F(AppRuntimeTest, TelemetrySettingsCarryTheGatesVerdictOwnerOnly) {
  const auto telemetryOf = [](const AppRuntime& runtime) {
    return readJson(runtime.paths().telemetry());
  };
  auto o = options();
  o.growth.analytics = allowedAnalytics();
  const AppPaths paths = o.paths;
  std::string installId;
  {
    AppRuntime runtime(o);
    installId = runtime.installId();
    EXPECT_EQ(telemetryOf(runtime), (Json{{"enabled", true}, {"installId", installId}}));
    EXPECT_EQ(runtime.supervisor()->configuration().telemetry, (EngineTelemetry{installId, true}));
    EXPECT_EQ(permissionsOf(paths.telemetry()), fs::perms::owner_read | fs::perms::owner_write);

    // Opting out reaches analytics, the engine's next configuration and the file.
    PreferencesUpdateParams optOut;
    optOut.analyticsOptOut = true;
    runtime.service()->preferencesUpdate(optOut, Actor::user);
    fs::permissions(paths.telemetry(), fs::perms::all);
    runtime.applyPreferences();
    EXPECT_FALSE(runtime.analytics()->isEnabled());
    EXPECT_EQ(telemetryOf(runtime), (Json{{"enabled", false}, {"installId", installId}}));
    EXPECT_EQ(runtime.supervisor()->configuration().telemetry, (EngineTelemetry{installId, false}));
    EXPECT_EQ(permissionsOf(paths.telemetry()), fs::perms::owner_read | fs::perms::owner_write);
  }
  // The stored opt-out holds at the next construction too.
  AppRuntime again(o);
  EXPECT_EQ(telemetryOf(again), (Json{{"enabled", false}, {"installId", installId}}));
  EXPECT_EQ(again.supervisor()->configuration().telemetry, (EngineTelemetry{installId, false}));
}

TEST_F(AppRuntimeTest, IdentityAndTokenAreStableAcrossRestarts) {
  auto o = options();
  std::string installId, token;
  {
    AppRuntime first(o);
    installId = first.installId();
    token = first.token();
    EXPECT_TRUE(std::regex_match(installId, std::regex("ins_[0-9a-f]{24}"))) << installId;
    EXPECT_NE(token, installId);
    first.start();
    first.stop();
  }
  AppRuntime second(o);
  EXPECT_EQ(second.installId(), installId);
  EXPECT_EQ(second.token(), token);
  EXPECT_EQ(readJson(second.paths().telemetry())["installId"], installId);
  EXPECT_EQ(second.adapterUpdater()->status().component, UpdateComponent::adapters);
}

TEST_F(AppRuntimeTest, AStoredTokenIsKeptAndANewOneIsStoredFirst) {
  AppDatabase db;
  const std::string made = db.write([](WriteTx& tx) { return AppRuntime::installToken(tx); });
  EXPECT_TRUE(std::regex_match(made, std::regex("[0-9a-f]{64}"))) << made;
  EXPECT_EQ(db.read([](const ReadTx& tx) {
    return Docs::getValue<std::string>(tx, KvKeys::installToken);
  }),
            made);
  EXPECT_EQ(db.write([](WriteTx& tx) { return AppRuntime::installToken(tx); }), made);
}

TEST_F(AppRuntimeTest, ASecondInstanceOnTheFolderIsRefusedBeforeItBuildsAnything) {
  auto o = options();
  auto first = std::make_unique<AppRuntime>(o);
  first->start(20s, 30s);
  const Json info = readJson(o.paths.coreAPIInfo());

  EXPECT_THROW(AppRuntime second(o), AlreadyRunning);
  // The running instance keeps its socket and its discovery file.
  EXPECT_TRUE(first->socketServer().listening());
  EXPECT_EQ(readJson(o.paths.coreAPIInfo()), info);

  first.reset();
  AppRuntime third(o);
  EXPECT_EQ(third.token(), info["token"]);
}

TEST_F(AppRuntimeTest, ConstructionFailsWhenTheDataFolderCannotBeMade) {
  // A regular file where a folder of the path should be: no mode lets the
  // folder be made, not even for the superuser.
  std::ofstream(dir.path() / "occupied") << "x";
  auto o = options();
  o.paths = AppPaths(dir.path() / "occupied" / "data");
  EXPECT_THROW(AppRuntime runtime(o), fs::filesystem_error);
}

// The manual clock never lets the analytics client's own delayed flush run, so
// only the maintenance loop and stop() deliver what is captured here.
TEST_F(AppRuntimeTest, MaintenanceFlushesAtOnceAndStopFlushesOnceMore) {
  auto clock = std::make_shared<ManualClock>(Timestamp::fromMillis(1'795'512'600'000));
  auto o = options();
  o.clock = clock;
  o.engineExecutable = dir.path() / "no-engine";
  o.growth.analytics = allowedAnalytics();
  o.growth.peerPolicy = PeerPolicy::codeRequirement("/nonexistent/agent-bridge");
  auto updater = std::make_shared<ReportingUpdater>();
  o.growth.appUpdater = updater;
  AppRuntime runtime(o);

  FeedbackUpload upload;
  upload.installId = runtime.installId();
  upload.message = "The calendar is empty.";
  upload.dedupeKey = "dk";
  upload.appVersion = "1.2.3";
  runtime.service()->enqueue(upload);
  updater->report("available");

  runtime.start(20s, 30s);
  // The first pass: the outbox goes out, then the queued analytics.
  ASSERT_TRUE(sink->waitFor(1));
  EXPECT_EQ(sink->sent(), std::vector<std::string>{"update_event"});
  EXPECT_EQ(sink->events()[0].properties.at("component"), AnalyticsValue("app"));
  EXPECT_EQ(sink->events()[0].properties.at("kind"), AnalyticsValue("available"));
  EXPECT_EQ(sink->events()[0].distinctId, runtime.installId());
  ASSERT_TRUE(eventually([&] { return !server.received().empty(); }));
  EXPECT_EQ(server.received()[0].path, "/v1/feedback");

  // A peer that is not the required executable is refused and reported; stop()
  // ends the socket's threads before its last flush, which takes the report.
  testing::TestClient refused(runtime.paths().socket());
  EXPECT_TRUE(refused.waitForEof());
  runtime.stop();
  EXPECT_EQ(sink->sent(), (std::vector<std::string>{"update_event", "integrity_failed"}));
  EXPECT_EQ(sink->events()[1].properties.at("check"), AnalyticsValue("peer"));
}

}  // namespace
}  // namespace larkwell
