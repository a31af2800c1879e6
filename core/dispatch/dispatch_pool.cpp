#include "core/dispatch/dispatch_pool.h"

#include <algorithm>
#include <chrono>

#include "core/dispatch/core_dispatcher.h"

namespace larkwell {

namespace {

constexpr std::chrono::seconds kIdleTimeout{30};

// Counts a quick call as done when it leaves, however it leaves.
struct QuickDone {
  std::atomic<size_t>& underWay;
  ~QuickDone() { underWay.fetch_sub(1); }
};

}  // namespace

DispatchPool::DispatchPool(Limits limits)
    : quickCap_(std::max<size_t>(limits.quickThreads, 1)),
      quick_(1, kIdleTimeout, limits.quickThreads),
      waiting_(1, kIdleTimeout, limits.waitingThreads) {}

void DispatchPool::post(std::string_view method, Task task) {
  if (CoreDispatcher::waits(method)) {
    waiting_.post(std::move(task));
    return;
  }
  quickUnderWay_.fetch_add(1);
  quick_.post([this, task = std::move(task)] {
    const QuickDone done{quickUnderWay_};
    task();
  });
}

void DispatchPool::runOrPost(std::string_view method, Task task) {
  if (!CoreDispatcher::waits(method)) {
    size_t underWay = quickUnderWay_.load();
    while (underWay < quickCap_) {
      if (quickUnderWay_.compare_exchange_weak(underWay, underWay + 1)) {
        const QuickDone done{quickUnderWay_};
        task();
        return;
      }
    }
  }
  post(method, std::move(task));
}

}  // namespace larkwell
