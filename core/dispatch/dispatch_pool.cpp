/*
 * Chooses a lane for each task from the method's name alone; names that match no method take the
 * quick lane, since waits() is false for them.
 */
#include "core/dispatch/dispatch_pool.h"

#include <chrono>

#include "core/dispatch/core_dispatcher.h"

namespace larkwell {

namespace {
constexpr std::chrono::seconds kIdleTimeout{30};
}

DispatchPool::DispatchPool(Limits limits)
    : quick_(1, kIdleTimeout, limits.quickThreads),
      waiting_(1, kIdleTimeout, limits.waitingThreads) {}

void DispatchPool::post(std::string_view method, Task task) {
  (CoreDispatcher::waits(method) ? waiting_ : quick_).post(std::move(task));
}

}  // namespace larkwell
