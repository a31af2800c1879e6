#include "app/shell/heap_trimmer.h"

#include "app/model/app_model_signals.h"
#include "core/foundation/heap_trim.h"

namespace larkwell {

void HeapTrimmer::trimHeap() {
  HeapTrim::releaseFreePages();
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
