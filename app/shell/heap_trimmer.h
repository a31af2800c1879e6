#pragma once
// HeapTrimmer: gives the heap's free pages back to the system once the library
// has been read again and things have settled. Each reload builds the new list
// of posts beside the old one; glibc keeps the old copy's pages mapped after
// it is freed, so an idle app would hold two libraries' worth of memory. A
// pause after the last change, then one trim: bursts of changes trim once.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace larkwell {

class AppModelSignals;

class HeapTrimmer final : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kPause{2000};
  using Trim = std::function<void()>;

  // `trim` defaults to trimHeap().
  explicit HeapTrimmer(AppModelSignals& signals, Trim trim = {},
                       std::chrono::milliseconds pause = kPause, QObject* parent = nullptr);

  bool isWaiting() const { return timer_.isActive(); }

  // The default trim: every arena's free pages back to the system
  // (HeapTrim::releaseFreePages); the allocator's threshold is left as it is.
  static void trimHeap();

 private:
  Trim trim_;
  QTimer timer_;
};

}  // namespace larkwell
