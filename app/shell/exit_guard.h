#pragma once
// ExitGuard: the quit for the ways a process ends without its event loop.
// Qt's X11 platform calls exit(1) when its connection to the display breaks
// (the X server went away, the person logged out), and a fatal Qt message
// aborts. exit() runs the destructors of statics while the core's threads may
// still serve agents, and neither path stops the engine or removes the socket
// and discovery files. While a guard lives, both paths run its stop first, on
// the thread that ends the process; an exit then ends the process at once,
// with the status it was given or 1 in place of 0, destroying nothing under a
// thread that may still run. A fatal message aborts after the stop, as Qt does.
//
// The guard is the process's last line: the application's quit runs through
// QuitSequence, and a guard destroyed before main() returns changes nothing.
//
// Threads: made and destroyed on the main thread, one at a time; the stop runs
// on whichever thread calls exit() or logs the fatal message, once.

#include <QtGlobal>

#include <chrono>
#include <functional>

namespace larkwell {

class ExitGuard {
 public:
  // How long the stop may wait for the core (the engine's own shutdown
  // request waits ten seconds before it is stopped harder).
  static constexpr std::chrono::seconds kStopPatience{30};

  // Blocks until the core has stopped, or its wait gave up.
  using Stop = std::function<void()>;

  explicit ExitGuard(Stop stop);
  ~ExitGuard();
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

 private:
  static void onExit(int status, void*);
  static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
  // Runs the armed guard's stop and disarms it; false when none was armed.
  static bool runStop();

  Stop stop_;
};

}  // namespace larkwell
