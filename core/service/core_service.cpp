#include "core/service/core_service.h"

#include <fmt/format.h>

#include "core/foundation/ids.h"
#include "core/foundation/keyring_secret_store.h"
#include "core/foundation/unicode.h"
#include "core/service/due_posts.h"
#include "core/service/rate_history.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {

CoreService::CoreService(AppDatabase& db, AppPaths paths, const AppClock& clock, EventHub& events,
                         Options options, std::shared_ptr<SecretStore> secrets)
    : db_(db),
      paths_(std::move(paths)),
      clock_(clock),
      events_(events),
      options_(std::move(options)),
      secretsRef_(secrets ? std::move(secrets)
                          : std::make_shared<KeychainSecretStore>(std::string(kSecretsService))),
      rateHistory_(std::make_unique<RateHistoryCache>()),
      duePosts_(std::make_unique<DuePostsCache>()),
      background_(std::make_unique<WorkerPool>(1)) {}

CoreService::~CoreService() {
  stopping_.store(true);
  rateWait_.cancel();
  // Joins the running tasks and drops the queued ones before any member goes.
  background_.reset();
}

void CoreService::attach(std::shared_ptr<EngineControlling> engine) {
  // The old engine is released outside the lock.
  auto previous = engineRef_.withLock([&](auto& ref) { return std::exchange(ref, engine); });
}

void CoreService::attach(std::shared_ptr<SecretStore> secrets) {
  auto previous = secretsRef_.withLock([&](auto& ref) { return std::exchange(ref, secrets); });
}

void CoreService::attach(std::shared_ptr<AnalyticsSending> analytics) {
  auto previous =
      growth_.withLock([&](GrowthParts& g) { return std::exchange(g.analytics, analytics); });
}

void CoreService::setSchedulerKick(std::function<void()> kick) {
  auto previous =
      schedulerKick_.withLock([&](auto& ref) { return std::exchange(ref, std::move(kick)); });
}

std::string CoreService::requireText(const std::string& text, std::string_view field, size_t max) {
  if (Unicode::isBlank(text))
    throw CoreError(RpcErrorCode::invalidParams, fmt::format("{} must not be empty.", field));
  if (Unicode::graphemeCount(text) > max)
    throw CoreError(RpcErrorCode::invalidParams,
                    fmt::format("{} is longer than {} characters.", field, max));
  return text;
}

void CoreService::announce(const AfterCommit& after) {
  for (const auto& [kind, ids] : after.events_) events_.emit(kind, ids, clock_.now());
  if (!after.analytics_.empty()) {
    if (auto sender = growth_.current().analytics) {
      for (const auto& [event, properties] : after.analytics_) sender->capture(event, properties);
    }
  }
  if (after.kick_) {
    if (auto kick = schedulerKick_.current()) kick();
  }
}

Operation CoreService::makeOperation(Actor actor, std::string action, std::string detail,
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

Operation CoreService::logOperation(WriteTx& tx, Actor actor, std::string action,
                                    std::string detail, OperationSubject subject) const {
  Operation op = makeOperation(actor, std::move(action), std::move(detail), std::move(subject));
  Docs::save(tx, op);
  return op;
}

void CoreService::runInBackground(std::function<void()> task) {
  if (stopping_.load()) return;
  {
    std::lock_guard lock(backgroundMutex_);
    ++backgroundTasks_;
  }
  // The counter is lowered when the task is done, and also when the pool drops
  // it unrun at shutdown.
  std::shared_ptr<void> done(nullptr, [this](void*) {
    {
      std::lock_guard lock(backgroundMutex_);
      --backgroundTasks_;
    }
    backgroundIdle_.notify_all();
  });
  background_->post([this, task = std::move(task), done]() {
    if (stopping_.load()) return;
    try {
      task();
    } catch (...) {
      // Background work reports nothing; each task drops its own failures.
    }
  });
}

bool CoreService::waitForBackgroundWork(std::chrono::milliseconds timeout) {
  std::unique_lock lock(backgroundMutex_);
  return backgroundIdle_.wait_for(lock, timeout, [&] { return backgroundTasks_ == 0; });
}

// ---- Approvals ----

void CoreService::requireUserDecision(Actor actor) {
  if (actor != Actor::user)
    throw CoreError(RpcErrorCode::forbidden, "Only the user can approve or reject a post.");
}

}  // namespace larkwell
