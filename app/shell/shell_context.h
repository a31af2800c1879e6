#pragma once
// What every view of the shell is built with: the one model, its
// notifications as Qt signals, the clock the views read "now" from, and the
// way to open a window by its identifier.

#include <QString>

#include <functional>
#include <memory>

#include "app/model/app_model.h"
#include "app/model/app_model_signals.h"
#include "core/foundation/clock.h"

namespace larkwell {

// The windows' identifiers.
inline const QString kMainWindowId = QStringLiteral("main");
inline const QString kFeedbackWindowId = QStringLiteral("feedback");
inline const QString kSettingsWindowId = QStringLiteral("settings");

struct ShellContext {
  AppModel& model;
  AppModelSignals& signals;
  std::shared_ptr<const AppClock> clock;
  // Opens (or brings forward) the window with the identifier.
  std::function<void(const QString& id)> openWindow;
  // Starts the quit sequence.
  std::function<void()> quit;

  Timestamp now() const { return clock->now(); }
};

}  // namespace larkwell
