#pragma once
// The fixture of every service test (and of the service benchmarks): a
// CoreService on a store in its own temporary folder, a ManualClock, the memory
// secret store, a scriptable fake engine, an event recorder, an analytics
// recorder and a counted scheduler kick, plus small builders for the records a
// test stores.
//
//   struct RateTest : ::testing::Test, larkwell::testing::ServiceFixture {};
//   TEST_F(RateTest, Something) {
//     auto acc = addAccount(Network::x, "maker");
//     clock.advance(60s);
//     service->recordRateEvents(acc.id, {{RateEventKind::write, clock.now()}});
//     EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{});
//   }
//
// Benchmarks use it too, through LarkwellTestSupport.

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/contract_test_support.h"
#include "core/contract/engine_protocol_health.h"
#include "core/contract/events.h"
#include "core/engine/engine_controlling.h"
#include "core/engine/engine_methods.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/clock.h"
#include "core/foundation/foundation_test_support.h"
#include "core/foundation/ids.h"
#include "core/foundation/locked.h"
#include "core/foundation/secret_store.h"
#include "core/service/core_service.h"
#include "core/store/app_database.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell::testing {

// An engine whose answers a test sets. Health, adapters and the busy flag are
// plain values; each operation a test scripts is a function (unscripted ones
// fail with engineUnavailable, like an engine without the support). Calls are
// counted by method name. Safe to use from several threads.
class FakeEngine final : public EngineControlling {
 public:
  Locked<EngineHealth> healthValue{[] {
    EngineHealth h;
    h.state = EngineState::running;
    return h;
  }()};
  Locked<std::vector<AdapterInfo>> adapterList;
  std::atomic<bool> busy{false};

  Locked<std::function<EngineOperationResult(const EnginePublishParams&)>> onPublish;
  Locked<std::function<EngineApiLimitsResult(const EngineApiCheckParams&)>> onApiLimits;
  Locked<std::function<TargetCheck(const EnginePostCheckParams&)>> onCheckPost;
  Locked<std::function<SessionCheckResult(const EngineAccountParams&)>> onCheckSession;
  Locked<std::function<EngineReadAccountResult(const EngineReadAccountParams&)>> onReadAccount;
  Locked<std::function<EngineOperationResult(const EngineDeleteParams&)>> onDeletePost;
  Locked<std::function<EngineReadLatestResult(const EngineReadLatestParams&)>> onReadLatest;
  Locked<std::function<EngineApiAuthorizeStartResult(const EngineApiAuthorizeStartParams&)>>
      onApiAuthorizeStart;
  Locked<std::function<EngineApiAuthorizeFinishResult(const EngineApiAuthorizeFinishParams&)>>
      onApiAuthorizeFinish;
  Locked<std::function<EngineApiCheckResult(const EngineApiCheckParams&)>> onApiCheck;
  Locked<std::function<EngineApiCreatorInfoResult(const EngineApiCheckParams&)>> onApiCreatorInfo;
  // Unscripted, the window opens.
  Locked<std::function<void(const EngineAccountParams&)>> onOpenSignIn;

  void setState(EngineState state) {
    healthValue.withLock([&](EngineHealth& h) { h.state = state; });
  }
  // How often the named method ("apiLimits", "publish", ...) was called.
  int calls(const std::string& method) const {
    return callCounts_.withLock([&](const auto& m) {
      const auto it = m.find(method);
      return it == m.end() ? 0 : it->second;
    });
  }
  std::vector<EngineApiCheckParams> apiLimitsCalls() const { return apiLimitsCalls_.current(); }

  EngineHealth health() const override { return healthValue.current(); }
  std::vector<AdapterInfo> adapters() const override { return adapterList.current(); }
  bool isBusy() const override { return busy.load(); }

  void openSignIn(const EngineAccountParams& params) override {
    count("openSignIn");
    if (auto body = onOpenSignIn.current()) body(params);
  }
  SessionCheckResult checkSession(const EngineAccountParams& params) override {
    return run("checkSession", onCheckSession, params);
  }
  EngineOperationResult publish(const EnginePublishParams& params) override {
    return run("publish", onPublish, params);
  }
  EngineReadAccountResult readAccount(const EngineReadAccountParams& params) override {
    return run("readAccount", onReadAccount, params);
  }
  EngineOperationResult deletePost(const EngineDeleteParams& params) override {
    return run("deletePost", onDeletePost, params);
  }
  void configureFixture(const FixtureSwitches&) override { count("configureFixture"); }
  EngineAdaptersInstallResult installAdapters(const std::string&) override {
    count("installAdapters");
    unavailable();
  }
  EngineApiLimitsResult apiLimits(const EngineApiCheckParams& params) override {
    apiLimitsCalls_.withLock([&](auto& v) { v.push_back(params); });
    return run("apiLimits", onApiLimits, params);
  }
  TargetCheck checkPost(const EnginePostCheckParams& params) override {
    return run("checkPost", onCheckPost, params);
  }
  EngineReadLatestResult readLatest(const EngineReadLatestParams& params) override {
    return run("readLatest", onReadLatest, params);
  }
  EngineApiAuthorizeStartResult apiAuthorizeStart(
      const EngineApiAuthorizeStartParams& params) override {
    return run("apiAuthorizeStart", onApiAuthorizeStart, params);
  }
  EngineApiAuthorizeFinishResult apiAuthorizeFinish(
      const EngineApiAuthorizeFinishParams& params) override {
    return run("apiAuthorizeFinish", onApiAuthorizeFinish, params);
  }
  EngineApiCheckResult apiCheck(const EngineApiCheckParams& params) override {
    return run("apiCheck", onApiCheck, params);
  }
  EngineApiCreatorInfoResult apiCreatorInfo(const EngineApiCheckParams& params) override {
    return run("apiCreatorInfo", onApiCreatorInfo, params);
  }

 private:
  [[noreturn]] static void unavailable() {
    throw CoreError(RpcErrorCode::engineUnavailable, "The browser engine is not running.");
  }
  void count(const std::string& method) {
    callCounts_.withLock([&](auto& m) { ++m[method]; });
  }
  template <class Result, class Params>
  Result run(const std::string& method, Locked<std::function<Result(const Params&)>>& script,
             const Params& params) {
    count(method);
    auto body = script.current();
    if (!body) unavailable();
    return body(params);
  }

  Locked<std::map<std::string, int>> callCounts_;
  Locked<std::vector<EngineApiCheckParams>> apiLimitsCalls_;
};

// Every CoreEvent emitted on a hub while it lives, in order, and their kinds.
class ServiceEventRecorder : public CoreEventRecorder {
 public:
  using CoreEventRecorder::CoreEventRecorder;
  std::vector<CoreEventKind> kinds() const {
    std::vector<CoreEventKind> out;
    for (const auto& e : events()) out.push_back(e.kind);
    return out;
  }
};

// Every analytics event the service captured, by its wire name.
class AnalyticsRecorder final : public AnalyticsSending {
 public:
  struct Captured {
    std::string event;
    AnalyticsProperties properties;
  };
  bool isEnabled() const override { return true; }
  void capture(AnalyticsEvent event, AnalyticsProperties properties) override {
    captured_.withLock([&](auto& v) { v.push_back({wireString(event), std::move(properties)}); });
  }
  void captureError(const std::exception&, bool) override {}
  void flush() override {}
  std::vector<Captured> captured() const { return captured_.current(); }

 private:
  Locked<std::vector<Captured>> captured_;
};

// A memory secret store that a test can lock: while locked every call fails
// with SecretStoreError, as a locked or unreachable keyring does.
class LockableSecretStore final : public SecretStore {
 public:
  std::atomic<bool> locked{false};
  MemorySecretStore values;

  std::optional<std::string> get(const std::string& key) const override {
    refuseWhenLocked();
    return values.get(key);
  }
  void set(const std::string& key, std::string_view bytes) override {
    refuseWhenLocked();
    values.set(key, bytes);
  }
  void remove(const std::string& key) override {
    refuseWhenLocked();
    values.remove(key);
  }
  std::string kind() const override { return "memory"; }

 private:
  void refuseWhenLocked() const {
    if (locked.load()) throw SecretStoreError(2, std::string("the keyring is locked"));
  }
};

// 2026-11-24T09:30:00.000Z, where every fixture clock starts.
inline constexpr Timestamp kFixtureStart = Timestamp::fromMillis(1'795'512'600'000);

class ServiceFixture {
 public:
  ServiceFixture() : ServiceFixture(std::filesystem::temp_directory_path()) {}
  // With the folder (and so the store) under `parent`.
  explicit ServiceFixture(const std::filesystem::path& parent)
      : dir(parent),
        paths(dir.path()),
        db(dir.path() / "store.sqlite"),
        clock(kFixtureStart),
        secrets(std::make_shared<MemorySecretStore>()),
        engine(std::make_shared<FakeEngine>()),
        analytics(std::make_shared<AnalyticsRecorder>()),
        service(std::make_unique<CoreService>(db, paths, clock, hub,
                                              CoreService::Options{"0.0.0-test", true}, secrets)),
        recorder(hub) {
    service->attach(std::shared_ptr<EngineControlling>(engine));
    service->attach(std::shared_ptr<AnalyticsSending>(analytics));
    service->setSchedulerKick([this] { ++kicks; });
  }
  virtual ~ServiceFixture() = default;

  // ---- Builders: each stores the record at the clock's time and returns it ----

  // A connected account with generous caps unless given.
  Account addAccount(Network network, std::string handle,
                     std::function<void(Account&)> adjust = {}) {
    Account a;
    a.id = Ids::make("acc");
    a.network = network;
    a.handle = std::move(handle);
    a.displayName = a.handle;
    a.status = AccountStatus::connected;
    a.rateCaps = RateCaps{1000, 1000, 0};
    a.createdAt = clock.now();
    if (adjust) adjust(a);
    db.write([&](WriteTx& tx) { Docs::save(tx, a); });
    return a;
  }
  // Turns on the account's developer app with this client id and stores tokens
  // for it in the secret store.
  Account withDeveloperApp(Account a, std::string clientId) {
    AccountApi api;
    api.enabled = true;
    api.clientId = std::move(clientId);
    api.redirectUri = "http://127.0.0.1:53682/oauth/callback";
    a.api = api;
    db.write([&](WriteTx& tx) { Docs::save(tx, a); });
    StoredApiTokens tokens;
    tokens.tokens.accessToken = "access-" + a.id;
    secrets->set(a.id + ".tokens", JSONCoding::encode(tokens));
    return a;
  }
  // A post with one target per account in the given status.
  Post addPost(PostStatus status, const std::vector<Account>& accounts,
               std::optional<Timestamp> scheduledAt, TargetStatus targetStatus,
               std::function<void(Post&)> adjust = {}) {
    Post p;
    p.id = Ids::make("post");
    p.text = "Hello";
    p.status = status;
    p.scheduledAt = scheduledAt;
    p.createdAt = clock.now();
    p.updatedAt = clock.now();
    for (const Account& a : accounts) {
      PostTarget t;
      t.id = Ids::make("tgt");
      t.accountId = a.id;
      t.network = a.network;
      t.status = targetStatus;
      p.targets.push_back(std::move(t));
    }
    if (adjust) adjust(p);
    db.write([&](WriteTx& tx) { Docs::save(tx, p); });
    return p;
  }
  MediaItem addMedia(MediaKind kind) {
    MediaItem m;
    m.id = Ids::make("med");
    m.kind = kind;
    m.filename = "file";
    m.relativePath = m.id;
    db.write([&](WriteTx& tx) { Docs::save(tx, m); });
    return m;
  }

  // ---- Readers ----

  template <class T>
  std::optional<T> kv(std::string_view key) {
    return db.read([&](const ReadTx& tx) { return Docs::getValue<T>(tx, key); });
  }
  template <class T>
  void setKv(const T& value, std::string_view key) {
    db.write([&](WriteTx& tx) { Docs::setValue(tx, value, key); });
  }
  void setKvBytes(std::string_view json, std::string_view key) {
    db.write([&](WriteTx& tx) { Docs::setValueBytes(tx, json, key); });
  }
  // The audit records, oldest first.
  std::vector<Operation> operations() {
    return db.read(
        [](const ReadTx& tx) { return Docs::fetchAll<Operation>(tx, {.orderBy = "at"}); });
  }
  std::vector<Operation> operations(std::string_view action) {
    std::vector<Operation> out;
    for (auto& op : operations())
      if (op.action == action) out.push_back(std::move(op));
    return out;
  }

  TempDir dir;
  AppPaths paths;
  AppDatabase db;
  ManualClock clock;
  EventHub hub;
  std::shared_ptr<MemorySecretStore> secrets;
  std::shared_ptr<FakeEngine> engine;
  std::shared_ptr<AnalyticsRecorder> analytics;
  std::atomic<int> kicks{0};
  std::unique_ptr<CoreService> service;
  ServiceEventRecorder recorder;
};

}  // namespace larkwell::testing
