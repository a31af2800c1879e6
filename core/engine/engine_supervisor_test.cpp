#include "core/engine/engine_supervisor.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/contract/core_error.h"
#include "core/engine/engine_methods.h"
#include "core/engine/engine_test_support.h"

namespace larkwell {
namespace {

using testing::standinPath;
using namespace std::chrono_literals;

using testing::kClock;

// A supervisor over the stand-in with the given script, recording its callbacks.
class SupervisorFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    if (supervisor_) supervisor_->stop();
    supervisor_.reset();
    ::unsetenv("LW_ENGINE_SCRIPT");
    std::filesystem::remove_all(dir_);
  }

  void make(const Json& script, std::chrono::milliseconds maxBackoff = 60s,
            const AppClock& clock = kClock,
            const std::function<void(EngineSupervisor::Configuration&)>& adjust = {}) {
    dir_ = std::filesystem::temp_directory_path() /
           fmt::format("lw-engine-test-{}-{}", ::getpid(), counter_++);
    std::filesystem::create_directories(dir_);
    Json s = script;
    if (s.contains("launches")) s["counterFile"] = (dir_ / "launches").string();
    // The engine inherits the application's environment.
    ::setenv("LW_ENGINE_SCRIPT", JSONCoding::dump(s).c_str(), 1);
    EngineSupervisor::Configuration config;
    config.executable = standinPath();
    config.appVersion = "1.0.0";
    config.paths = AppPaths(dir_);
    config.maxBackoff = maxBackoff;
    config.fixture = true;
    if (adjust) adjust(config);
    EngineSupervisor::Callbacks callbacks;
    callbacks.onHealthChange = [this](const EngineHealth& h) {
      std::lock_guard lock(mutex_);
      healths_.push_back(h);
      changed_.notify_all();
    };
    callbacks.onUnexpectedExit = [this](const EngineSupervisor::UnexpectedExit& e) {
      std::lock_guard lock(mutex_);
      exits_.push_back(e);
      changed_.notify_all();
    };
    callbacks.onEvent = [this](const EngineEvent& e) {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
    };
    supervisor_ = EngineSupervisor::create(config, callbacks, pool_, clock);
  }

  template <class Pred>
  bool waitFor(Pred pred) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), pred);
  }

  std::vector<EngineHealth> healths() {
    std::lock_guard lock(mutex_);
    return healths_;
  }

  // Moves the manual clock a second at a time, giving the supervisor's threads
  // a moment after each step, until `done` holds; false when it never does.
  bool advanceUntil(ManualClock& clock, const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + testing::kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      clock.advance(1s);
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, 50ms);
    }
    return true;
  }

  // For tests on a manual clock; declared before the pool, whose tasks may
  // still be leaving a wait on it as the pool goes.
  ManualClock manualClock_{Timestamp::fromMillis(0)};
  WorkerPool pool_;
  std::shared_ptr<EngineSupervisor> supervisor_;
  std::filesystem::path dir_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<EngineHealth> healths_;
  std::vector<EngineSupervisor::UnexpectedExit> exits_;
  std::vector<EngineEvent> events_;
  int counter_ = 0;
};

EnginePublishParams publishParams() {
  EnginePublishParams p;
  p.operationId = "opr_00000000000000000001";
  p.account.accountId = "acct_1";
  p.account.network = Network::fixture;
  p.account.handle = "me";
  p.text = "Hello";
  p.mode = PublishMode::now;
  return p;
}

TEST_F(SupervisorFixture, FirstLaunchRunsAndOperationsReachTheStandin) {
  make(Json::object());
  supervisor_->start();
  const auto hs = healths();
  ASSERT_EQ(hs.size(), 2u);
  EXPECT_EQ(hs[0].state, EngineState::starting);
  EXPECT_EQ(hs[1].state, EngineState::running);
  EXPECT_EQ(hs[1].restarts, 0);
  EXPECT_EQ(hs[1].browser, "Chromium");
  EXPECT_FALSE(hs[1].lastError.has_value());
  EXPECT_FALSE(supervisor_->adapters().empty());
  EXPECT_TRUE(supervisor_->fixtureBaseUrl().has_value());

  // The stand-in walks the ladder: the in-page method fails on shape, web UI works.
  supervisor_->configureFixture(
      FixtureSwitches{OutcomeClass::shape, OutcomeClass::ok, OutcomeClass::ok});
  const auto result = supervisor_->publish(publishParams());
  EXPECT_EQ(result.outcome, OutcomeClass::ok);
  ASSERT_EQ(result.attempts.size(), 2u);
  EXPECT_EQ(result.attempts[0].outcome, OutcomeClass::shape);
  EXPECT_TRUE(result.remoteId.has_value());
  EXPECT_FALSE(supervisor_->isBusy());
  EngineAccountParams account{publishParams().account, std::nullopt};
  EXPECT_EQ(supervisor_->checkSession(account).state, SessionState::signedIn);
  // An error answer to api.authorizeFinish is an invalid-state error.
  try {
    supervisor_->apiAuthorizeFinish(EngineApiAuthorizeFinishParams{"flow_x", 1, std::nullopt});
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), RpcErrorCode::invalidState);
    EXPECT_EQ(e.message(), "This authorization has expired. Start again.");
  }

  supervisor_->stop();
  EXPECT_EQ(supervisor_->health().state, EngineState::stopped);
  EXPECT_TRUE(exits_.empty());  // the exit after stop() is no surprise
  try {
    supervisor_->publish(publishParams());
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), RpcErrorCode::engineUnavailable);
    EXPECT_EQ(e.message(), "The browser engine is not running.");
  }
  EXPECT_FALSE(supervisor_->isBusy());
}

// The framework's use of the engine's own check: "post.check" goes out with the
// parameters as they are and its TargetCheck decodes.
TEST_F(SupervisorFixture, PostCheckIsTheEnginesCheck) {
  make(Json::object());
  supervisor_->start();
  ASSERT_EQ(supervisor_->health().state, EngineState::running);
  struct Row {
    Network network;
    std::string text;
    std::vector<FitSourceInput> media;
    int64_t count;
    std::vector<TargetProblem> problems;
  };
  const FitSourceInput video{FitSourceKind::video, 1080, 1920, 12.5};
  const std::vector<Row> rows = {
      {Network::x, std::string(281, 'a'), {}, 281, {{"text", "text counts 281 (max 280)", {}}}},
      {Network::x, "caf\xC3\xA9", {}, 4, {}},  // four characters, five bytes
      // X's own weights, as the composer's budget counts: the link 23, the
      // emoji and each CJK character 2 (40 scalars, 35 weighted).
      {Network::x,
       "see https://example.com/a/long/path \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC",
       {},
       35,
       {}},
      // Elsewhere Unicode scalars: the emoji is one.
      {Network::threads, "hi \xF0\x9F\x98\x80", {}, 4, {}},
      {Network::instagram, "hi", {}, 2, {{"media", "Instagram needs a photo or a video.", {}}}},
      {Network::tiktok, "ok", {video}, 2, {}},
  };
  for (const auto& row : rows) {
    EnginePostCheckParams params;
    params.network = row.network;
    params.text = row.text;
    params.media = row.media;
    params.comments = EnginePostCheckParams::withComments({"more"});
    const TargetCheck check = supervisor_->checkPost(params);
    SCOPED_TRACE(row.text);
    EXPECT_EQ(check.network, row.network);
    EXPECT_EQ(check.problems, row.problems);
    EXPECT_EQ(check.count, row.count);
    ASSERT_EQ(check.comments.size(), 1u);
    EXPECT_EQ(check.comments[0].count, 4);
    ASSERT_EQ(check.fit.items.size(), row.media.size());
    for (const auto& item : check.fit.items) EXPECT_EQ(item.action, FitAction::keep);
  }
  EXPECT_FALSE(supervisor_->isBusy());
}

TEST_F(SupervisorFixture, MissingExecutableFailsWithoutRestart) {
  make(Json::object());
  supervisor_->updateConfiguration([](auto& c) { c.executable = "/nonexistent/larkwell-engine"; });
  supervisor_->start();
  const auto h = supervisor_->health();
  EXPECT_EQ(h.state, EngineState::failed);
  EXPECT_EQ(h.lastError, "The engine helper is missing from the app bundle. Reinstall Larkwell.");
  EXPECT_EQ(supervisor_->TEST_launches(), 0);
  EXPECT_TRUE(supervisor_->TEST_restartDelays().empty());
}

TEST_F(SupervisorFixture, FailedHandshakeRelaunchesExactlyOnce) {
  ManualClock& clock = manualClock_;
  make(
      Json{
          {"launches",
           {{{"methods", {{"engine.hello", {{"error", {{"code", 1}, {"message", "bad hello"}}}}}}}},
            Json::object()}}},
      60s, clock);
  supervisor_->start();
  EXPECT_EQ(supervisor_->health().lastError, "bad hello");
  // The restart delay runs on the manual clock, so the stopped engine's exit is
  // handled before the next launch however slowly the machine notices it: the
  // failed launch and the exit each schedule a restart with attempt 1, and both
  // are counted before the clock lets either of them launch.
  ASSERT_TRUE(waitFor([&] { return exits_.size() == 1 && supervisor_->health().restarts == 2; }));
  EXPECT_EQ(supervisor_->TEST_restartDelays(), (std::vector<std::chrono::milliseconds>{1s, 1s}));
  ASSERT_TRUE(advanceUntil(clock, [&] { return supervisor_->TEST_launches() == 2; }));
  ASSERT_TRUE(
      waitFor([&] { return !healths_.empty() && healths_.back().state == EngineState::running; }));
  // Both restarts were due at the same time, and only one of them launched.
  clock.advance(5s);
  EXPECT_EQ(supervisor_->health().state, EngineState::running);
  EXPECT_EQ(supervisor_->health().restarts, 2);
  EXPECT_EQ(supervisor_->TEST_launches(), 2);
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(exits_.size(), 1u);
  }
  // The supervisor goes before the clock it waits on.
  supervisor_->stop();
  supervisor_.reset();
}

TEST_F(SupervisorFixture, ACrashLoopWaitsLongerEachTime) {
  // Each engine answers its first ping and then exits, so every crash follows a
  // complete launch. The clock is manual: pings, restart delays and uptimes
  // move only when the test moves it, never with the machine's load.
  ManualClock& clock = manualClock_;
  make(Json{{"methods", {{"engine.ping", {{"exit", {{"code", 1}}}}}}}}, /*maxBackoff=*/4s, clock,
       [](EngineSupervisor::Configuration& c) {
         c.pingInterval = 1s;
         c.stableUptime = 24h;
       });
  supervisor_->start();
  const auto exits = [&] {
    std::lock_guard lock(mutex_);
    return exits_.size();
  };
  for (size_t crash = 1; crash <= 5; ++crash) {
    SCOPED_TRACE(crash);
    ASSERT_TRUE(waitFor(
        [&] { return !healths_.empty() && healths_.back().state == EngineState::running; }));
    ASSERT_TRUE(advanceUntil(clock, [&] { return exits() >= crash; }));
    if (crash == 5) break;
    // Through the restart delay, and not a step further once the next launch
    // is under way (its handshake runs on the same clock).
    const int64_t launched = supervisor_->TEST_launches();
    ASSERT_TRUE(advanceUntil(clock, [&] { return supervisor_->TEST_launches() > launched; }));
  }
  const auto delays = supervisor_->TEST_restartDelays();
  ASSERT_GE(delays.size(), 4u);
  EXPECT_EQ(std::vector<std::chrono::milliseconds>(delays.begin(), delays.begin() + 4),
            (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 4s}));
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(exits_[0].status, 1);
    EXPECT_EQ(exits_[1].restarts, 1);
  }
  // The last crash's restart may be waiting on this clock: the supervisor goes
  // before the clock does.
  supervisor_->stop();
  supervisor_.reset();
}

// An engine whose ping fails is stopped by the application: the call still
// waiting on it and the health say that, not merely that it exited.
TEST_F(SupervisorFixture, AnEngineStoppedForNotAnsweringIsSaidToBe) {
  make(Json{{"methods",
             {{"op.publish", {{"noReply", true}}},
              {"engine.ping", {{"error", {{"code", -32000}, {"message", "Busy."}}}}}}}},
       60s, kClock, [](EngineSupervisor::Configuration& c) { c.pingInterval = 200ms; });
  supervisor_->start();
  ASSERT_EQ(supervisor_->health().state, EngineState::running);
  try {
    supervisor_->publish(publishParams());
    ADD_FAILURE() << "the publish was answered";
  } catch (const EngineClient::ClientError& e) {
    EXPECT_EQ(e.kind(), EngineClient::ClientError::Kind::exited);
    EXPECT_EQ(e.description(), "The engine stopped answering, so Larkwell stopped it.");
  }
  ASSERT_TRUE(waitFor([&] {
    return std::any_of(healths_.begin(), healths_.end(), [](const EngineHealth& h) {
      return h.lastError && h.lastError->starts_with(
                                "The engine stopped answering, so Larkwell "
                                "stopped it (");
    });
  }));
  std::vector<std::string> errors;
  for (const EngineHealth& h : healths())
    if (h.lastError && (errors.empty() || errors.back() != *h.lastError))
      errors.push_back(*h.lastError);
  ASSERT_GE(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Engine stopped answering: Busy.");
  EXPECT_EQ(
      errors[1],
      fmt::format("The engine stopped answering, so Larkwell stopped it (signal {}).", SIGTERM));
}

TEST_F(SupervisorFixture, StopKillsAnEngineThatIgnoresSigterm) {
  make(Json{{"stayOnEof", true},
            {"ignoreSigterm", true},
            {"methods", {{"engine.shutdown", {{"result", {{"ok", true}}}}}}}});
  supervisor_->start();
  ASSERT_EQ(supervisor_->health().state, EngineState::running);
  const auto pid = supervisor_->processIdentifier();
  ASSERT_TRUE(pid.has_value());
  supervisor_->stop();
  // The process has been reaped: its identifier no longer names it.
  EXPECT_FALSE(std::filesystem::exists(fmt::format("/proc/{}/status", *pid)) &&
               std::filesystem::exists(fmt::format("/proc/{}/fd/0", *pid)));
  EXPECT_EQ(supervisor_->health().state, EngineState::stopped);
}

// Ping loops never keep a supervisor or its pool alive: not when the engine
// exits between its reply to "engine.configure" and the start of pinging, and
// not when the owner lets a running supervisor go without stop(). Either way,
// stopping and destroying the supervisor and its pool return at once instead of
// after the ping interval (30 s).
TEST(EngineSupervisorShutdown, NoPingLoopOutlivesItsEngineOrItsSupervisor) {
  struct Row {
    const char* name;
    Json script;
    bool exitsAfterConfigure;
  };
  const std::vector<Row> rows = {
      {"exit right after configure",
       Json{{"methods", {{"engine.configure", {{"exit", {{"code", 0}}}}}}}}, true},
      {"released while running", Json::object(), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto dir = std::filesystem::temp_directory_path() /
                     fmt::format("lw-engine-ping-{}-{}", ::getpid(), row.exitsAfterConfigure);
    std::filesystem::create_directories(dir);
    ::setenv("LW_ENGINE_SCRIPT", JSONCoding::dump(row.script).c_str(), 1);

    std::mutex mutex;
    std::condition_variable changed;
    bool exited = false;
    bool heldRunning = false;
    EngineSupervisor::Callbacks callbacks;
    callbacks.onUnexpectedExit = [&](const EngineSupervisor::UnexpectedExit&) {
      std::lock_guard lock(mutex);
      exited = true;
      changed.notify_all();
    };
    // The first report of a running engine comes just before pinging would
    // start; holding it until the exit has been handled makes the race certain.
    callbacks.onHealthChange = [&](const EngineHealth& h) {
      if (!row.exitsAfterConfigure || h.state != EngineState::running) return;
      std::unique_lock lock(mutex);
      if (std::exchange(heldRunning, true)) return;
      changed.wait_for(lock, testing::kPatience, [&] { return exited; });
    };
    EngineSupervisor::Configuration config;
    config.executable = standinPath();
    config.paths = AppPaths(dir);
    config.fixture = true;

    auto pool = std::make_unique<WorkerPool>();
    auto supervisor = EngineSupervisor::create(config, callbacks, *pool, kClock);
    supervisor->start();
    if (row.exitsAfterConfigure) {
      std::lock_guard lock(mutex);
      ASSERT_TRUE(exited);
      EXPECT_EQ(supervisor->TEST_pingLoops(), 0u);
    } else {
      ASSERT_EQ(supervisor->health().state, EngineState::running);
      EXPECT_EQ(supervisor->TEST_pingLoops(), 1u);
      // Let the loop reach its sleep, where a strong hold would keep the
      // supervisor alive.
      std::this_thread::sleep_for(200ms);
    }

    const auto begin = std::chrono::steady_clock::now();
    if (row.exitsAfterConfigure) supervisor->stop();
    supervisor.reset();
    pool.reset();
    // A generous bound: a stalled shutdown waits for the whole 30 s interval.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 15s);
    ::unsetenv("LW_ENGINE_SCRIPT");
    std::filesystem::remove_all(dir);
  }
}

// The engine's exit handler runs on the client's own thread, which the owner
// does not join. An owner that releases the supervisor while such a handler
// runs and destroys the pool right after must not leave the handler posting
// to the destroyed pool: the release waits for the handler, which then finds
// the supervisor going. (Under the sanitizers a post to the freed pool fails.)
TEST(EngineSupervisorShutdown, ReleasingTheSupervisorWaitsForAnExitHandlerUnderWay) {
  const auto dir =
      std::filesystem::temp_directory_path() / fmt::format("lw-engine-release-{}", ::getpid());
  std::filesystem::create_directories(dir);
  ::setenv("LW_ENGINE_SCRIPT", "{}", 1);

  std::mutex mutex;
  std::condition_variable changed;
  bool inHandler = false;
  bool letGo = false;
  EngineSupervisor::Callbacks callbacks;
  callbacks.onUnexpectedExit = [&](const EngineSupervisor::UnexpectedExit&) {
    std::unique_lock lock(mutex);
    inHandler = true;
    changed.notify_all();
    changed.wait_for(lock, testing::kPatience, [&] { return letGo; });
  };
  EngineSupervisor::Configuration config;
  config.executable = standinPath();
  config.paths = AppPaths(dir);

  auto pool = std::make_unique<WorkerPool>();
  auto supervisor = EngineSupervisor::create(config, callbacks, *pool, kClock);
  supervisor->start();
  ASSERT_EQ(supervisor->health().state, EngineState::running);
  const auto pid = supervisor->processIdentifier();
  ASSERT_TRUE(pid.has_value());
  ::kill(*pid, SIGKILL);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, testing::kPatience, [&] { return inHandler; }));
  }

  std::weak_ptr<EngineSupervisor> gone = supervisor;
  std::thread releaser([&] {
    // The handler goes on once the owner's reference is gone.
    const auto giveUp = std::chrono::steady_clock::now() + testing::kPatience;
    while (!gone.expired() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(1ms);
    std::lock_guard lock(mutex);
    letGo = true;
    changed.notify_all();
  });
  supervisor.reset();
  pool.reset();
  releaser.join();
  EXPECT_TRUE(gone.expired());
  ::unsetenv("LW_ENGINE_SCRIPT");
  std::filesystem::remove_all(dir);
}

// The one time limit that depends on the parameters: the engine's own wait plus
// a minute, without overflow for an absurd wait.
TEST(EngineMethodTable, AuthorizeFinishWaitsTheFlowsTimePlusAMinute) {
  EngineApiAuthorizeFinishParams params{"flow_x", 120, std::nullopt};
  EXPECT_EQ(EngineMethods::apiAuthorizeFinish.timeLimitFor(params), 180s);
  params.timeoutSeconds = std::numeric_limits<int64_t>::max();
  EXPECT_GT(EngineMethods::apiAuthorizeFinish.timeLimitFor(params), 24h * 365 * 99);
  params.timeoutSeconds = std::numeric_limits<int64_t>::min();
  EXPECT_LT(EngineMethods::apiAuthorizeFinish.timeLimitFor(params), 0s);
  EXPECT_EQ(EngineMethods::publish.timeLimitFor(EnginePublishParams{}), 900s);
}

TEST(EngineSupervisorTexts, ExitReportsAndBackoff) {
  EngineClient::Exit killed{SIGKILL, true, "  \n", 1250ms};
  const EngineSupervisor::UnexpectedExit e(killed, 2);
  EXPECT_EQ(e.description(),
            fmt::format("The engine exited unexpectedly (signal {} SIGKILL).", SIGKILL));
  EXPECT_EQ(e.diagnostics(), fmt::format("exit: signal {} (SIGKILL)\nuptime: 1.2 s\nrestarts "
                                         "before: 2\nstderr: (empty)",
                                         SIGKILL));
  EXPECT_EQ(EngineSupervisor::UnexpectedExit::signalName(SIGQUIT), fmt::format("SIG{}", SIGQUIT));
  EngineClient::Exit longTail{3, false, std::string(4000, 'x'), 0ms};
  const auto d = EngineSupervisor::UnexpectedExit(longTail, 0).diagnostics();
  EXPECT_EQ(d.substr(0, 14), "exit: status 3");
  EXPECT_EQ(d.substr(d.find("stderr (end):\n") + 14), std::string(3600, 'x'));
  const std::vector<std::chrono::milliseconds> expected = {1s, 1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s};
  for (int64_t a = 0; a < 9; ++a) EXPECT_EQ(EngineSupervisor::backoff(a, 60s), expected[a]) << a;
  EXPECT_EQ(EngineSupervisor::backoff(1000, 60s), 60s);
  EXPECT_EQ(EngineSupervisor::Configuration::defaultExecutable({{"LW_ENGINE_PATH", "/x/e"}}),
            std::filesystem::path("/x/e"));
  const auto fallback =
      EngineSupervisor::Configuration::defaultExecutable({{"LW_ENGINE_PATH", ""}});
  EXPECT_NE(fallback, std::optional<std::filesystem::path>("/x/e"));
}

}  // namespace
}  // namespace larkwell
