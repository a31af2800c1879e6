/*
 * Subscribes to logind's sleep signal on a given bus and turns its "false" announcements into
 * calls of the wake closure. The subscription lasts as long as the object.
 */
#include "app/model/sleep_watcher.h"

#include <QString>

namespace larkwell {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");

}  // namespace

SleepWatcher::SleepWatcher(QDBusConnection bus, std::function<void()> onWake)
    : bus_(std::move(bus)), onWake_(std::move(onWake)) {
  // Without a bus connection the subscription is not tried, and connected_ stays false, which also
  // makes the destructor skip the disconnect.
  connected_ = bus_.isConnected() && bus_.connect(kService, kPath, kInterface, kSignal, this,
                                                  SLOT(prepareForSleep(bool)));
}

SleepWatcher::~SleepWatcher() {
  if (connected_)
    bus_.disconnect(kService, kPath, kInterface, kSignal, this, SLOT(prepareForSleep(bool)));
}

std::unique_ptr<WakeWatch> SleepWatcher::onSystemBus(std::function<void()> onWake) {
  return std::make_unique<SleepWatcher>(QDBusConnection::systemBus(), std::move(onWake));
}

void SleepWatcher::prepareForSleep(bool sleeping) {
  // True comes before the suspend and is ignored; an empty closure is skipped, as calling it would
  // throw.
  if (!sleeping && onWake_) onWake_();
}

}  // namespace larkwell
