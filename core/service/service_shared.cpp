/*
 * Holds the swappable collaborators of the service, checks common input, writes audit records,
 * delivers what a change announces and runs background tasks. Readers copy a collaborator out of
 * its Locked box and use the copy afterwards, so a slow or re-entrant call does not hold the lock.
 * A change() commits first and then reaches announce(), which feeds the hub, the analytics sender
 * and the scheduler. Background tasks go through runInBackground(), which counts them for
 * waitForBackgroundWork(), until stopBackgroundWork() raises the stop flag, ends the sleeps and
 * joins the pool.
 */
#include "core/service/service_shared.h"

#include <cstdlib>

#include <fmt/format.h>

#include "core/contract/engine_protocol_health.h"
#include "core/foundation/ids.h"
#include "core/foundation/keyring_secret_store.h"
#include "core/foundation/redactor.h"
#include "core/foundation/unicode.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {

ServiceShared::ServiceShared(AppDatabase& db, AppPaths paths, const AppClock& clock,
                             EventHub& events, Options options,
                             std::shared_ptr<SecretStore> secrets)
    : db_(db),
      paths_(std::move(paths)),
      clock_(clock),
      events_(events),
      options_(std::move(options)),
      secretsRef_(secrets ? std::move(secrets)
                          : std::make_shared<KeychainSecretStore>(std::string(kSecretsService))),
      background_(std::make_unique<WorkerPool>(1)) {}

ServiceShared::~ServiceShared() {
  // When the owner has stopped the work already, this second call finds the pool gone and has
  // nothing left to join.
  stopBackgroundWork();
}

void ServiceShared::stopBackgroundWork() {
  // The flag goes up before the sleeps are cancelled and the pool is joined. A task woken from
  // sleepUnlessStopping then sees that it must end; without the cancel, the join would wait out
  // the whole sleep.
  stopping_.store(true);
  stopWaits_.cancel();
  // Joins the running tasks and drops the queued ones.
  background_.reset();
}

void ServiceShared::kickScheduler() const {
  if (auto kick = schedulerKick_.current()) kick();
}

bool ServiceShared::sleepUnlessStopping(std::chrono::milliseconds span) {
  // The flag is read before the sleep, so a stopped service does not wait, and again after it,
  // because a stop can arrive in between. Only a sleep that no stop touched gives true.
  if (!stopping()) stopWaits_.sleep(clock_, span);
  return !stopping() && !stopWaits_.isCancelled();
}

std::shared_ptr<EngineControlling> ServiceShared::runningEngine() const {
  auto engine = this->engine();
  if (!engine || engine->health().state != EngineState::running)
    throw CoreError(RpcErrorCode::engineUnavailable, "The browser engine is not running.");
  // The caller's shared pointer keeps this engine alive even if attach() replaces it meanwhile.
  // The state was checked once, so the engine can still stop running before it is used.
  return engine;
}

std::string ServiceShared::redacted(std::string_view text) {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as none, so the redactor is not handed an empty path to look for.
  return Redactor::redact(text, home && *home ? std::optional<std::string>(home) : std::nullopt,
                          300);
}

void ServiceShared::logQuietly(Actor actor, std::string action, std::string detail,
                               OperationSubject subject) noexcept {
  // The function is noexcept, so an exception that got past this block would end the process.
  try {
    db_.write([&](WriteTx& tx) {
      logOperation(tx, actor, std::move(action), std::move(detail), std::move(subject));
    });
  } catch (...) {
    // The record is lost; the caller carries on.
  }
}

void ServiceShared::attach(std::shared_ptr<EngineControlling> engine) {
  // The old engine is released outside the lock.
  auto previous = engineRef_.withLock([&](auto& ref) { return std::exchange(ref, engine); });
}

void ServiceShared::attach(std::shared_ptr<SecretStore> secrets) {
  auto previous = secretsRef_.withLock([&](auto& ref) { return std::exchange(ref, secrets); });
}

void ServiceShared::attach(std::shared_ptr<AnalyticsSending> analytics) {
  // Only the analytics member is exchanged; the updaters and closures in the same box stay as they
  // were.
  auto previous =
      growth_.withLock([&](GrowthParts& g) { return std::exchange(g.analytics, analytics); });
}

void ServiceShared::setSchedulerKick(std::function<void()> kick) {
  auto previous =
      schedulerKick_.withLock([&](auto& ref) { return std::exchange(ref, std::move(kick)); });
}

std::string ServiceShared::requireText(const std::string& text, std::string_view field,
                                       size_t max) {
  if (Unicode::isBlank(text))
    throw CoreError(RpcErrorCode::invalidParams, fmt::format("{} must not be empty.", field));
  // The limit counts graphemes, not bytes, and is inclusive: with max 5, five accented letters
  // pass although they take more than five bytes in UTF-8, and six are refused.
  if (Unicode::graphemeCount(text) > max)
    throw CoreError(RpcErrorCode::invalidParams,
                    fmt::format("{} is longer than {} characters.", field, max));
  return text;
}

void ServiceShared::requireNetworkTaken(std::optional<Network> network) const {
  // An absent network compares unequal to fixture, so it passes without a separate test.
  if (network == Network::fixture && !options_.allowFixture)
    throw CoreError(RpcErrorCode::invalidParams,
                    "The fixture network exists only in development builds.");
}

void ServiceShared::announce(const AfterCommit& after) {
  for (const auto& [kind, ids] : after.events_) events_.emit(kind, ids, clock_.now());
  if (!after.analytics_.empty()) {
    // The sender is fetched once, so one change's analytics events go to the same sender even if
    // another is attached midway. With none attached they are dropped.
    if (auto sender = growth_.current().analytics) {
      for (const auto& [event, properties] : after.analytics_) sender->capture(event, properties);
    }
  }
  if (after.kick_) {
    if (auto kick = schedulerKick_.current()) kick();
  }
}

Operation ServiceShared::makeOperation(Actor actor, std::string action, std::string detail,
                                       OperationSubject subject) const {
  Operation op;
  op.id = Ids::make("op");
  op.at = clock_.now();
  op.actor = actor;
  op.action = std::move(action);
  op.accountId = std::move(subject.accountId);
  op.postId = std::move(subject.postId);
  op.method = subject.method;
  op.outcome = subject.outcome;
  op.detail = std::move(detail);
  return op;
}

Operation ServiceShared::logOperation(WriteTx& tx, Actor actor, std::string action,
                                      std::string detail, OperationSubject subject) const {
  Operation op = makeOperation(actor, std::move(action), std::move(detail), std::move(subject));
  // The record shares the caller's transaction, so it is rolled back together with the change it
  // describes.
  Docs::save(tx, op);
  return op;
}

void ServiceShared::runInBackground(std::function<void()> task) {
  // After stopBackgroundWork() the pool pointer is null; this return keeps later calls from
  // posting to it.
  if (stopping_.load()) return;
  {
    // Counted before the post, so a waiter cannot see zero while a task is still on its way to the
    // queue.
    std::lock_guard lock(backgroundMutex_);
    ++backgroundTasks_;
  }
  // The counter is lowered when the task is done, and also when the pool drops
  // it unrun at shutdown.
  std::shared_ptr<void> done(nullptr, [this](void*) {
    {
      // A shared_ptr runs its deleter even for a null pointer, once the last copy goes: the one in
      // the posted closure or the local one here. Lowering the count under the mutex keeps a
      // waiter from missing the change between its test and its wait.
      std::lock_guard lock(backgroundMutex_);
      --backgroundTasks_;
    }
    backgroundIdle_.notify_all();
  });
  background_->post([this, task = std::move(task), done]() {
    // Checked again because the stop may have come while the task was queued.
    if (stopping_.load()) return;
    try {
      task();
    } catch (...) {
      // Background work reports nothing; each task drops its own failures.
    }
  });
}

bool ServiceShared::waitForBackgroundWork(std::chrono::milliseconds timeout) {
  std::unique_lock lock(backgroundMutex_);
  // The predicate absorbs spurious wake-ups, and a zero timeout just reports the present state. A
  // background task that waits here times out, since its own count is still held.
  return backgroundIdle_.wait_for(lock, timeout, [&] { return backgroundTasks_ == 0; });
}

bool ServiceShared::internalInstallFlag() const {
  // The closure is copied out and called without the lock, so it may itself read or replace the
  // settings.
  const auto flag = systemSettings_.current().internalInstallFlag;
  return flag && flag();
}

void ServiceShared::attach(std::shared_ptr<AppUpdating> appUpdater) {
  // The replaced updater is released outside the lock.
  auto previous = growth_.withLock(
      [&](GrowthParts& g) { return std::exchange(g.appUpdater, std::move(appUpdater)); });
}

void ServiceShared::attach(std::shared_ptr<AdapterUpdating> adapterUpdater) {
  auto previous = growth_.withLock(
      [&](GrowthParts& g) { return std::exchange(g.adapterUpdater, std::move(adapterUpdater)); });
}

void ServiceShared::setOperationsRunning(std::function<bool()> probe) {
  auto previous = growth_.withLock(
      [&](GrowthParts& g) { return std::exchange(g.operationsRunning, std::move(probe)); });
}

void ServiceShared::setFeedbackWindowRequest(std::function<void(const FeedbackDraft&)> request) {
  auto previous = growth_.withLock(
      [&](GrowthParts& g) { return std::exchange(g.onFeedbackWindowRequest, std::move(request)); });
}

void ServiceShared::setProductServer(std::shared_ptr<ApiServer> server,
                                     std::optional<std::string> baseURL) {
  // Server and address change under one lock, so settings() cannot pair a new server with the old
  // address. Leaving out baseURL clears the earlier one.
  auto previous = systemSettings_.withLock([&](SystemSettings& s) {
    s.baseURL = std::move(baseURL);
    return std::exchange(s.server, std::move(server));
  });
}

void ServiceShared::setInstallId(std::string installId) {
  systemSettings_.withLock([&](SystemSettings& s) { s.installId = std::move(installId); });
}

void ServiceShared::setDeviceId(std::string deviceId) {
  systemSettings_.withLock([&](SystemSettings& s) { s.deviceId = std::move(deviceId); });
}

void ServiceShared::setInternalInstallFlag(std::function<bool()> flag) {
  auto previous = systemSettings_.withLock(
      [&](SystemSettings& s) { return std::exchange(s.internalInstallFlag, std::move(flag)); });
}

void ServiceShared::setHomeFolder(std::string home) {
  systemSettings_.withLock([&](SystemSettings& s) { s.home = std::move(home); });
}

std::optional<std::string> ServiceShared::homeFolder() const {
  // A configured folder wins even when it is an empty string; the test for emptiness applies to
  // $HOME alone.
  if (auto home = systemSettings_.current().home) return home;
  if (const char* env = std::getenv("HOME"); env && *env) return std::string(env);
  return std::nullopt;
}

bool ServiceShared::operationsRunning(const GrowthParts& parts) const {
  // The probe comes from the caller's snapshot, while the engine is read fresh and asked only if
  // the probe is absent or answers false. With neither attached the result is false.
  if (parts.operationsRunning && parts.operationsRunning()) return true;
  const auto engine = this->engine();
  return engine && engine->isBusy();
}

}  // namespace larkwell
