#pragma once
// The publishing rig of the scheduler's tests: a service (ServiceFixture) wired
// to the real engine supervisor over the stand-in engine, the media fitter and
// a scheduler on its own worker pool. The engine reaches the service through a
// pass-through that counts how many publish calls run at once, in all and per
// account, and answers pre-publish checks with the local rules (the stand-in
// keeps every medium as it is; the local rules plan fits as a real engine does).

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/engine/engine_supervisor.h"
#include "core/engine/engine_test_support.h"
#include "core/rules/publish_rules.h"
#include "core/scheduler/scheduler.h"
#include "core/service/library_media.h"
#include "core/service/service_test_support.h"

namespace larkwell::testing {

class PassThroughEngine final : public EngineControlling {
 public:
  explicit PassThroughEngine(std::shared_ptr<EngineControlling> inner) : inner_(std::move(inner)) {}

  int maxRunning() const {
    return counts_.withLock([](const Counts& c) { return c.maxRunning; });
  }
  int maxPerAccount() const {
    return counts_.withLock([](const Counts& c) { return c.maxPerAccount; });
  }
  int publishes() const {
    return counts_.withLock([](const Counts& c) { return c.publishes; });
  }
  // How often the health was read: once per scheduler tick.
  int healthChecks() const { return healthChecks_.load(); }

  EngineHealth health() const override {
    ++healthChecks_;
    return inner_->health();
  }
  std::vector<AdapterInfo> adapters() const override { return inner_->adapters(); }
  bool isBusy() const override { return inner_->isBusy(); }
  void openSignIn(const EngineAccountParams& p) override { inner_->openSignIn(p); }
  SessionCheckResult checkSession(const EngineAccountParams& p) override {
    return inner_->checkSession(p);
  }
  EngineOperationResult publish(const EnginePublishParams& params) override {
    const std::string account = params.account.accountId;
    counts_.withLock([&](Counts& c) {
      ++c.publishes;
      c.maxRunning = std::max(c.maxRunning, ++c.running);
      c.maxPerAccount = std::max(c.maxPerAccount, ++c.perAccount[account]);
    });
    struct Leave {
      Locked<Counts>& counts;
      std::string account;
      ~Leave() {
        counts.withLock([&](Counts& c) {
          --c.running;
          --c.perAccount[account];
        });
      }
    } leave{counts_, account};
    return inner_->publish(params);
  }
  EngineReadAccountResult readAccount(const EngineReadAccountParams& p) override {
    return inner_->readAccount(p);
  }
  EngineOperationResult deletePost(const EngineDeleteParams& p) override {
    return inner_->deletePost(p);
  }
  void configureFixture(const FixtureSwitches& s) override { inner_->configureFixture(s); }
  EngineAdaptersInstallResult installAdapters(const std::string& dir) override {
    return inner_->installAdapters(dir);
  }
  TargetCheck checkPost(const EnginePostCheckParams& params) override {
    return PublishRules::localCheck(params);
  }

 private:
  struct Counts {
    int running = 0, maxRunning = 0, maxPerAccount = 0, publishes = 0;
    std::map<std::string, int> perAccount;
  };
  std::shared_ptr<EngineControlling> inner_;
  Locked<Counts> counts_;
  mutable std::atomic<int> healthChecks_{0};
};

class PublishingRig : public ServiceFixture {
 public:
  PublishingRig() {
    auto media = std::make_shared<LibraryMedia>();
    service->attach(std::shared_ptr<MediaProbing>(media));
    service->attach(std::shared_ptr<MediaFitting>(media));
  }
  ~PublishingRig() override {
    if (scheduler) scheduler->stop();
    scheduler.reset();
    service->attach(std::shared_ptr<EngineControlling>());
    engineLink.reset();
    if (supervisor) supervisor->stop();
    supervisor.reset();
    ::unsetenv("LW_ENGINE_SCRIPT");
  }

  // Starts the stand-in with the script (or, with `executable` absent, no
  // engine at all), attaches it and creates the scheduler with automatic kicks.
  void startEngine(const Json& script, bool present = true) {
    ::setenv("LW_ENGINE_SCRIPT", JSONCoding::dump(script).c_str(), 1);
    EngineSupervisor::Configuration config;
    if (present) config.executable = standinPath();
    config.appVersion = "1.0.0";
    config.paths = paths;
    config.fixture = true;
    EngineSupervisor::Callbacks callbacks;
    callbacks.onEvent = [this](const EngineEvent& e) { service->recordEngineEvent(e); };
    supervisor = EngineSupervisor::create(config, callbacks, pool, systemClock);
    supervisor->start();
    engineLink = std::make_shared<PassThroughEngine>(supervisor);
    service->attach(std::shared_ptr<EngineControlling>(engineLink));
    scheduler = Scheduler::create(*service, pool, true);
  }

  // Waits (generously) until the condition holds; false if it never does.
  template <class Pred>
  bool eventually(Pred pred) {
    for (int i = 0; i < 3000; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
  }

  Post stored(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, id); });
  }
  Account storedAccount(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, id); });
  }

  SystemClock systemClock;
  WorkerPool pool{2};
  std::shared_ptr<EngineSupervisor> supervisor;
  std::shared_ptr<PassThroughEngine> engineLink;
  std::shared_ptr<Scheduler> scheduler;
};

}  // namespace larkwell::testing
