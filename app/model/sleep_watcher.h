#pragma once
// Wakes from sleep. logind announces a suspend with PrepareForSleep(true) on
// the system bus and the wake with PrepareForSleep(false); SleepWatcher calls
// its closure on each wake, on the thread of the bus connection's event loop
// (the main thread). Only the signal of logind's own bus name counts.

#include <functional>
#include <memory>

#include <QDBusConnection>
#include <QObject>

#include "app/model/wake_watch.h"

namespace larkwell {

class SleepWatcher final : public QObject, public WakeWatch {
  Q_OBJECT

 public:
  // Watches the given bus; `connected()` tells whether the subscription took.
  SleepWatcher(QDBusConnection bus, std::function<void()> onWake);
  ~SleepWatcher() override;

  bool connected() const { return connected_; }

  // Watches the system bus; a process without one watches nothing.
  static std::unique_ptr<WakeWatch> onSystemBus(std::function<void()> onWake);

 private Q_SLOTS:
  void prepareForSleep(bool sleeping);

 private:
  QDBusConnection bus_;
  std::function<void()> onWake_;
  bool connected_ = false;
};

}  // namespace larkwell
