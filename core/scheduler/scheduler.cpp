#include "core/scheduler/scheduler.h"

#include <cstdio>

#include <fmt/format.h>

#include "core/contract/engine_protocol_health.h"
#include "core/engine/engine_methods.h"
#include "core/foundation/cancellable_sleep.h"
#include "core/foundation/ids.h"
#include "core/rules/rate_limit_rules.h"

namespace larkwell {

// The periodic loop's own state, shared with its task so that the task never
// needs the scheduler while it sleeps.
struct Scheduler::Loop : CancellableSleep {
  std::chrono::milliseconds interval;
};

namespace {

// Counts the operations of one tick down to zero.
class Countdown {
 public:
  explicit Countdown(size_t count) : left_(count) {}
  void done() {
    {
      std::lock_guard lock(mutex_);
      --left_;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t left_;
};

std::string errorText(const std::exception& e) {
  if (const auto* core = dynamic_cast<const CoreError*>(&e)) return core->message();
  return e.what();
}

// The result of a publish call that failed without an answer: the post may or
// may not have gone out, so the user has to check.
EngineOperationResult unconfirmed(const EnginePublishParams& params, const PostTarget& target,
                                  const std::exception& e) {
  EngineOperationResult result;
  result.operationId = params.operationId;
  result.outcome = OutcomeClass::unknownWrite;
  result.method = target.plannedMethod;
  result.message = "The engine stopped during the operation (" + errorText(e) + ").";
  return result;
}

}  // namespace

std::shared_ptr<Scheduler> Scheduler::create(CoreService& service, Executor& pool, bool autoKick,
                                             ErrorLog log) {
  if (!log) log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  std::shared_ptr<Scheduler> scheduler(new Scheduler(service, pool, std::move(log)));
  // The posts the index names at once; the look through every waiting post's
  // document waits for the first tick, so that a start over a large library
  // does not wait for it.
  scheduler->recover(RecoveryScope::publishingPosts);
  if (autoKick) {
    std::weak_ptr<Scheduler> weak = scheduler;
    service.setSchedulerKick([weak] {
      if (auto self = weak.lock()) self->kick();
    });
  }
  return scheduler;
}

Scheduler::Scheduler(CoreService& service, Executor& pool, ErrorLog log)
    : service_(service), pool_(pool), log_(std::move(log)) {}

Scheduler::~Scheduler() {
  stop();
}

void Scheduler::start(std::chrono::milliseconds interval) {
  auto loop = std::make_shared<Loop>();
  loop->interval = interval;
  auto previous = loop_.withLock([&](auto& current) { return std::exchange(current, loop); });
  if (previous) previous->cancel();
  pool_.post([weak = weak_from_this(), loop] { runLoop(weak, loop); });
}

void Scheduler::stop() {
  auto previous = loop_.withLock([](auto& current) { return std::exchange(current, nullptr); });
  if (previous) previous->cancel();
}

void Scheduler::runLoop(std::weak_ptr<Scheduler> weak, std::shared_ptr<Loop> loop) {
  while (!loop->isCancelled()) {
    const AppClock* clock = nullptr;
    {
      auto self = weak.lock();
      if (!self) return;
      try {
        self->tick();
      } catch (const std::exception&) {
        // A tick reports its own failures; the loop goes on.
      }
      clock = &self->service_.clock();
    }
    loop->sleep(*clock, loop->interval);
  }
}

void Scheduler::kick() {
  pool_.post([self = shared_from_this()] {
    try {
      self->tick();
    } catch (const std::exception&) {
    }
  });
}

bool Scheduler::isRunningOperations() const {
  return inFlight_.withLock([](const auto& set) { return !set.empty(); });
}

void Scheduler::recover(RecoveryScope scope) {
  try {
    service_.recoverInterruptedPublishing(scope);
  } catch (const std::exception& e) {
    // The targets stay "publishing", which no tick picks up; the next start tries again.
    log_(fmt::format("Could not recover interrupted publishing: {}", e.what()));
  }
}

size_t Scheduler::tick() {
  // The ticks beside the first wait for its recovery before they pick anything.
  std::call_once(recovered_, [this] { recover(RecoveryScope::waitingPosts); });
  const auto engine = service_.engine();
  if (!engine) return 0;
  try {
    if (engine->health().state != EngineState::running) return 0;
  } catch (const std::exception&) {
    return 0;
  }
  std::vector<DueTarget> due;
  try {
    due = service_.dueTargets();
  } catch (const std::exception&) {
    return 0;
  }
  if (due.empty()) return 0;

  // Checking and claiming an account happen in one critical section, so no two
  // ticks ever run operations for the same account at once.
  const std::vector<DueTarget> picked = inFlight_.withLock([&](auto& set) {
    std::vector<DueTarget> out;
    for (const auto& target : due)
      if (set.insert(target.accountId).second) out.push_back(target);
    return out;
  });
  if (picked.empty()) return 0;

  auto countdown = std::make_shared<Countdown>(picked.size());
  auto self = shared_from_this();
  for (const auto& target : picked) {
    // Releases the account and counts down when the operation ends, and also
    // when the pool drops the task unrun because it is shutting down.
    std::shared_ptr<void> release(nullptr, [self, countdown, accountId = target.accountId](void*) {
      self->inFlight_.withLock([&](auto& set) { set.erase(accountId); });
      countdown->done();
    });
    pool_.post([self, target, engine, release]() mutable {
      self->run(target, engine);
      release.reset();
    });
  }
  countdown->wait();
  return picked.size();
}

void Scheduler::report(const std::string& what, const DueTarget& due,
                       const std::exception& e) const {
  log_(fmt::format("Scheduler: {} of target {} (post {}) failed: {}", what, due.targetId,
                   due.postId, e.what()));
}

void Scheduler::run(const DueTarget& due, const std::shared_ptr<EngineControlling>& engine) {
  std::optional<PublishStart> start;
  try {
    start = service_.beginPublish(due.postId, due.targetId);
  } catch (const std::exception&) {
    return;  // nothing was stored; a later tick finds the target again
  }
  if (!start) return;
  try {
    publishStarted(due, *start, engine);
  } catch (const std::exception& e) {
    // The target stays "publishing", which no tick picks up and the recovery at
    // the next start hands to the user.
    report("the attempt", due, e);
  }
}

void Scheduler::publishStarted(const DueTarget& due, const PublishStart& start,
                               const std::shared_ptr<EngineControlling>& engine) {
  const Post& post = start.post;
  const PostTarget& target = start.target;
  const Account& account = start.account;
  const auto hold = [&](TargetStatus status, const std::string& detail,
                        std::optional<Timestamp> retryAt, std::optional<std::string> action) {
    try {
      service_.holdTarget(due.postId, due.targetId, status, detail, retryAt, std::move(action));
    } catch (const std::exception& e) {
      report("holding", due, e);
    }
  };
  const auto finish = [&](const EngineOperationResult& result) {
    try {
      service_.finishPublish(due.postId, due.targetId, result, due.mode);
    } catch (const std::exception& e) {
      report("recording the result", due, e);
    }
  };

  if (const auto block = service_.rateBlockFor(account)) {
    hold(TargetStatus::rateLimited,
         block->reason + ": waits until " + RateLimitRules::formatTime(block->until) + ".",
         block->until, "publish.rate_block");
    return;
  }

  const PrepareOutcome prepared = service_.preparePublish(post, target);
  if (!prepared.isReady()) {
    hold(TargetStatus::needsYou, prepared.heldReason, std::nullopt, "publish.held_check");
    return;
  }

  if (const auto price = service_.apiPriceBlock(account)) {
    hold(TargetStatus::needsYou, *price, std::nullopt, std::nullopt);
    return;
  }

  std::optional<ApiCredentials> credentials;
  try {
    credentials = service_.apiCredentials(account);
  } catch (const std::exception& e) {
    EngineOperationResult result;
    result.operationId = Ids::make("opr");
    result.outcome = OutcomeClass::auth;
    result.method = ConnectionMethod::officialApi;
    result.message = errorText(e);
    finish(result);
    return;
  }

  EnginePublishParams params;
  params.operationId = Ids::make("opr");
  params.account = AccountRef::of(account);
  params.text = target.textOverride.value_or(post.text);
  params.media = prepared.ready->media;
  params.mode = due.mode;
  if (due.mode == PublishMode::nativeSchedule) params.scheduledAt = post.scheduledAt;
  params.rateCaps = account.rateCaps;
  if (credentials) params.allowedMethods = std::vector{ConnectionMethod::officialApi};
  params.recentWrites = service_.recentRateEvents(account.id).writes;
  params.apiCredentials = credentials;
  params.comments = target.comments;
  params.options = target.options;
  params.cover = prepared.ready->cover;

  EngineOperationResult result;
  try {
    result = engine->publish(params);
  } catch (const CoreError& e) {
    if (e.code() == RpcErrorCode::engineUnavailable) {
      try {
        service_.abortPublish(due.postId, due.targetId);
      } catch (const std::exception& abortError) {
        report("giving up", due, abortError);
      }
      return;
    }
    result = unconfirmed(params, target, e);
  } catch (const std::exception& e) {
    result = unconfirmed(params, target, e);
  }
  service_.storeRefreshedTokens(account.id, result.refreshedTokens);
  finish(result);
}

}  // namespace larkwell
