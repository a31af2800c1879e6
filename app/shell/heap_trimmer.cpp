#include "app/shell/heap_trimmer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/model/app_model_signals.h"

namespace larkwell {

void HeapTrimmer::trimHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
  // The launch maps each buffer of a megabyte and more on its own (main sets
  // the bound), so the first whole read of a large library leaves no holes in
  // the heap. Once that read has settled, later changes reuse the heap for
  // their large temporaries instead of mapping and unmapping fresh pages on
  // every change; this trim gives back what they leave.
  static const bool raised = [] {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(4 * 1024 * 1024 * sizeof(long)));
    return true;
  }();
  (void)raised;
#endif
}

HeapTrimmer::HeapTrimmer(AppModelSignals& signals, Trim trim, std::chrono::milliseconds pause,
                         QObject* parent)
    : QObject(parent), trim_(trim ? std::move(trim) : Trim(&HeapTrimmer::trimHeap)) {
  timer_.setSingleShot(true);
  timer_.setInterval(pause);
  connect(&timer_, &QTimer::timeout, this, [this] { trim_(); });
  // Posts are by far the largest part of the library; other lists are small.
  connect(&signals, &AppModelSignals::postsChanged, this, [this] { timer_.start(); });
}

}  // namespace larkwell
