#include "app/shell/exit_guard.h"

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace larkwell {

namespace {

std::atomic<ExitGuard*> gArmed{nullptr};
QtMessageHandler gPreviousHandler = nullptr;
std::once_flag gHooked;

}  // namespace

ExitGuard::ExitGuard(Stop stop) : stop_(std::move(stop)) {
  // Registered once for the process, after the statics built so far: exit()
  // runs it before their destructors. Those built later in the core never
  // register one (they are NoDestructor).
  std::call_once(gHooked, [] {
#if defined(__GLIBC__)
    ::on_exit(&ExitGuard::onExit, nullptr);
#else
    std::atexit([] { onExit(1, nullptr); });
#endif
    gPreviousHandler = qInstallMessageHandler(&ExitGuard::onMessage);
  });
  gArmed.store(this);
}

ExitGuard::~ExitGuard() {
  ExitGuard* self = this;
  gArmed.compare_exchange_strong(self, nullptr);
}

bool ExitGuard::runStop() {
  ExitGuard* guard = gArmed.exchange(nullptr);
  if (!guard) return false;
  std::fputs("Larkwell: ending without the event loop; stopping the core first\n", stderr);
  if (guard->stop_) guard->stop_();
  return true;
}

void ExitGuard::onExit(int status, void*) {
  // A normal end (main() returned, the guard is gone) goes on as usual.
  if (!runStop()) return;
  // What is left of exit() would destroy statics under threads still running.
  std::fflush(nullptr);
  std::_Exit(status != 0 ? status : 1);
}

void ExitGuard::onMessage(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
  if (gPreviousHandler) gPreviousHandler(type, context, message);
  // Qt aborts once this returns.
  if (type == QtFatalMsg) runStop();
}

}  // namespace larkwell
