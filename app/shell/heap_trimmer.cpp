#include "app/shell/heap_trimmer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/model/app_model_signals.h"

namespace larkwell {

namespace {

void trimHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

HeapTrimmer::HeapTrimmer(AppModelSignals& signals, Trim trim, std::chrono::milliseconds pause,
                         QObject* parent)
    : QObject(parent), trim_(trim ? std::move(trim) : Trim(&trimHeap)) {
  timer_.setSingleShot(true);
  timer_.setInterval(pause);
  connect(&timer_, &QTimer::timeout, this, [this] { trim_(); });
  // Posts are by far the largest part of the library; other lists are small.
  connect(&signals, &AppModelSignals::postsChanged, this, [this] { timer_.start(); });
}

}  // namespace larkwell
