#pragma once
// Where the agent socket's requests run, off the connections' reader threads.
// Two capped lanes: calls that wait on the engine, the network or the main
// thread (their binding says so) run on the waiting lane, every other call on
// the quick lane. However many calls wait, the quick calls keep their threads;
// a flood beyond either cap waits in that lane's queue, never as more threads.
//
// Destroying the pool drops the tasks not yet started and joins the running ones.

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

  size_t quickThreadCount() const { return quick_.threadCount(); }
  size_t waitingThreadCount() const { return waiting_.threadCount(); }

 private:
  WorkerPool quick_;
  WorkerPool waiting_;
};

}  // namespace larkwell
