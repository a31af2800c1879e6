#include "core/engine/engine_supervisor.h"

#include <signal.h>
#include <stdlib.h>

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/contract/core_error.h"
#include "core/engine/engine_test_support.h"

namespace larkwell {
namespace {

using testing::standinPath;

// A supervisor over the stand-in with the given script, recording its callbacks.
class SupervisorFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    if (supervisor_) supervisor_->stop();
    supervisor_.reset();
    ::unsetenv("LW_ENGINE_SCRIPT");
    std::filesystem::remove_all(dir_);
  }

  void make(const Json& script, double maxBackoff = 60) {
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
    supervisor_ = EngineSupervisor::create(config, callbacks, pool_);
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
  make(Json{
      {"launches",
       {{{"methods", {{"engine.hello", {{"error", {{"code", 1}, {"message", "bad hello"}}}}}}}},
        Json::object()}}});
  supervisor_->start();
  EXPECT_EQ(supervisor_->health().lastError, "bad hello");
  ASSERT_TRUE(
      waitFor([&] { return !healths_.empty() && healths_.back().state == EngineState::running; }));
  // The launch's restart and the exit's restart both counted; one launch followed.
  EXPECT_EQ(supervisor_->health().restarts, 2);
  EXPECT_EQ(supervisor_->TEST_launches(), 2);
  std::lock_guard lock(mutex_);
  EXPECT_EQ(exits_.size(), 1u);
}

TEST_F(SupervisorFixture, ACrashLoopWaitsLongerEachTime) {
  make(Json{{"exitAtStart", {{"code", 1}, {"afterMs", 300}}}}, /*maxBackoff=*/4);
  supervisor_->start();
  ASSERT_TRUE(waitFor([&] { return exits_.size() >= 5; }));
  const auto delays = supervisor_->TEST_restartDelays();
  ASSERT_GE(delays.size(), 4u);
  EXPECT_EQ(std::vector<double>(delays.begin(), delays.begin() + 4),
            (std::vector<double>{1, 2, 4, 4}));
  std::lock_guard lock(mutex_);
  EXPECT_EQ(exits_[0].status, 1);
  EXPECT_EQ(exits_[1].restarts, 1);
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

TEST(EngineSupervisorTexts, ExitReportsAndBackoff) {
  EngineClient::Exit killed{SIGKILL, true, "  \n", 1.25};
  const EngineSupervisor::UnexpectedExit e(killed, 2);
  EXPECT_EQ(e.description(),
            fmt::format("The engine exited unexpectedly (signal {} SIGKILL).", SIGKILL));
  EXPECT_EQ(e.diagnostics(), fmt::format("exit: signal {} (SIGKILL)\nuptime: 1.2 s\nrestarts "
                                         "before: 2\nstderr: (empty)",
                                         SIGKILL));
  EXPECT_EQ(EngineSupervisor::UnexpectedExit::signalName(SIGQUIT), fmt::format("SIG{}", SIGQUIT));
  EngineClient::Exit longTail{3, false, std::string(4000, 'x'), 0};
  const auto d = EngineSupervisor::UnexpectedExit(longTail, 0).diagnostics();
  EXPECT_EQ(d.substr(0, 14), "exit: status 3");
  EXPECT_EQ(d.substr(d.find("stderr (end):\n") + 14), std::string(3600, 'x'));
  const std::vector<double> expected = {1, 1, 2, 4, 8, 16, 32, 60, 60};
  for (int64_t a = 0; a < 9; ++a) EXPECT_EQ(EngineSupervisor::backoff(a, 60), expected[a]) << a;
  EXPECT_EQ(EngineSupervisor::Configuration::defaultExecutable({{"LW_ENGINE_PATH", "/x/e"}}),
            std::filesystem::path("/x/e"));
  const auto fallback =
      EngineSupervisor::Configuration::defaultExecutable({{"LW_ENGINE_PATH", ""}});
  EXPECT_NE(fallback, std::optional<std::filesystem::path>("/x/e"));
}

}  // namespace
}  // namespace larkwell
