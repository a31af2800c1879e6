#pragma once
// Scheduler: the publishing loop. Periodically, and whenever the service says
// something may have become due (a kick), it asks the service for the due
// targets and hands each to the engine, at most one operation per account at a
// time across every tick; operations for different accounts run at once.
// Before the engine is called a target passes the service's checks in a fixed
// order (rate blocks, media preparation, the developer app's price, its
// credentials), any of which can hold it back; afterwards the service records
// the outcome. The scheduler changes no record itself: its one state is the set
// of accounts with an operation under way.
//
// Ticks run as tasks on the shared worker pool passed at creation; the pool
// grows rather than deadlocks while ticks wait for the engine. The periodic
// loop and the kicks refer to the scheduler weakly, so releasing it ends the
// loop; a tick in progress holds it until its operations end. The pool and the
// service must outlive every task the scheduler posts (stop the runtime's pool
// before the service goes).
//
// There is one scheduler per running framework: it recovers the attempts that a
// stop of the app cut short before any tick picks a target. Creating it
// recovers those of the posts whose status is "publishing"; the first tick
// looks through every waiting post for the rest.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/foundation/clock.h"
#include "core/foundation/executors.h"
#include "core/foundation/locked.h"
#include "core/service/core_service.h"

namespace larkwell {

class Scheduler final : public std::enable_shared_from_this<Scheduler> {
 public:
  // Where the scheduler reports failures it cannot hand to anyone (a finish or
  // abort that could not be written). Default: one line on standard error.
  using ErrorLog = std::function<void(const std::string&)>;

  // Recovers interrupted attempts of the posts whose status is "publishing"
  // (CoreService::recoverInterruptedPublishing), then, with `autoKick`, installs a kick into the
  // service that starts one tick while the scheduler exists and does nothing after. Starts no loop.
  static std::shared_ptr<Scheduler> create(CoreService& service, Executor& pool, bool autoKick,
                                           ErrorLog log = {});
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Starts the loop: a tick at once, then a pause of `interval` (on the
  // monotonic clock that counts through sleep) after each tick ends. Replaces
  // and cancels a loop started before. Returns at once.
  void start(std::chrono::milliseconds interval);
  // Cancels the loop. A tick in progress and ticks started by kicks go on.
  void stop();
  // Starts one tick on the pool; returns at once.
  void kick();
  // Runs one tick on the calling thread and returns the number of targets it
  // started, once all of them have finished. The first tick recovers the
  // interrupted attempts of every waiting post first.
  size_t tick();
  // True while any account has an operation under way.
  bool isRunningOperations() const;

 private:
  struct Loop;
  Scheduler(CoreService& service, Executor& pool, ErrorLog log);
  void run(const DueTarget& due, const std::shared_ptr<EngineControlling>& engine);
  void publishStarted(const DueTarget& due, const PublishStart& start,
                      const std::shared_ptr<EngineControlling>& engine);
  void report(const std::string& what, const DueTarget& due, const std::exception& e) const;
  static void runLoop(std::weak_ptr<Scheduler> self, std::shared_ptr<Loop> loop);
  void recover(RecoveryScope scope);

  CoreService& service_;
  Executor& pool_;
  const ErrorLog log_;
  Locked<std::set<std::string>> inFlight_;
  Locked<std::shared_ptr<Loop>> loop_;
  // Set by the first tick's recovery of every waiting post.
  std::once_flag recovered_;
};

}  // namespace larkwell
