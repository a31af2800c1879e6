#pragma once
// Where the agent socket's requests run. Two capped lanes: calls that wait on
// the engine, the network or the main thread (their binding says so) run on the
// waiting lane, every other call on the quick lane. However many calls wait,
// the quick calls keep their threads; a flood beyond either cap waits in that
// lane's queue, never as more threads.
//
// runOrPost lets a quick call run on the thread that asks (the connection's
// reader) while the quick calls under way, queued ones included, number fewer
// than the quick lane's cap: an idle system answers without a hop between
// threads, and a busy one queues the call behind the others, so nobody jumps
// the queue and no more than twice the cap of quick calls ever run at once.
//
// Destroying the pool drops the tasks not yet started and joins the running ones.

#include <atomic>
#include <cstddef>
#include <string_view>

#include "core/foundation/executors.h"

namespace larkwell {

struct DispatchPoolLimits {
  // Calls that only read or write the store: a few threads keep the one
  // database connection busy.
  size_t quickThreads = 4;
  // Calls that mostly wait; each holds its thread while it waits.
  size_t waitingThreads = 16;
};

class DispatchPool {
 public:
  using Limits = DispatchPoolLimits;

  explicit DispatchPool(Limits limits = {});

  // Runs the task of one call of `method` on the method's lane.
  void post(std::string_view method, Task task);
  // Runs the task of a quick call on this thread when the quick lane has room
  // (see above), otherwise posts it; returns once it ran or was posted.
  void runOrPost(std::string_view method, Task task);

  size_t quickThreadCount() const { return quick_.threadCount(); }
  size_t waitingThreadCount() const { return waiting_.threadCount(); }

 private:
  const size_t quickCap_;
  // Quick calls posted or running, on the lane or on an asking thread.
  std::atomic<size_t> quickUnderWay_{0};
  WorkerPool quick_;
  WorkerPool waiting_;
};

}  // namespace larkwell
