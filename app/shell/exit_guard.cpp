#include "app/shell/exit_guard.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace larkwell {

namespace {

std::atomic<ExitGuard*> gArmed{nullptr};
// Set by the thread that ends the process, which then never comes back; an
// end that finds no guard armed clears it again.
std::atomic<bool> gEnding{false};
std::atomic<std::thread::id> gEnder{};
std::atomic<int> gWaiting{0};
QtMessageHandler gPreviousHandler = nullptr;

void say(const char* text) {
  // No stdio: its locks may be held by a thread that is gone.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, std::strlen(text));
}

[[noreturn]] void waitForTheEnd() {
  ++gWaiting;
  for (;;) ::pause();
}

// Claims the end for this thread: the armed guard, or none when no guard is
// armed. While another thread ends the process, waits for it. `again` when
// this thread's own end is already under way (an exit or a message from
// within it).
struct Claim {
  ExitGuard* guard = nullptr;
  bool again = false;
};
Claim claimEnd() {
  if (gEnding.exchange(true)) {
    if (gEnder.load() == std::this_thread::get_id()) return {nullptr, true};
    waitForTheEnd();
  }
  // Read after the claim: a guard being destroyed meanwhile sees the claim
  // and waits (see ~ExitGuard).
  ExitGuard* guard = gArmed.load();
  if (!guard) {
    gEnding.store(false);
    return {};
  }
  gEnder.store(std::this_thread::get_id());
  return {guard, false};
}

// Qt's own rule for QT_FATAL_WARNINGS and QT_FATAL_CRITICALS: unset or empty is
// never, a number N (C notation) makes the Nth such message fatal, any other
// text the first.
int countdownStart(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return 0;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(value, &end, 0);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  const bool number =
      end != value && *end == '\0' && errno == 0 && n >= INT32_MIN && n <= INT32_MAX;
  return number ? int(n) : 1;
}

bool countDown(std::atomic<int>& left) {
  int value = left.load();
  while (value != 0 && !left.compare_exchange_weak(value, value - 1)) {
  }
  return value == 1;
}

// Whether Qt aborts once this message's handlers return. Qt counts the same
// messages in the same order (each reaches the handler once), reading each
// variable at the first message of its kind.
bool isFatal(QtMsgType type) {
  switch (type) {
    case QtFatalMsg:
      return true;
    case QtCriticalMsg: {
      static std::atomic<int> left{countdownStart("QT_FATAL_CRITICALS")};
      return countDown(left);
    }
    case QtWarningMsg: {
      static std::atomic<int> left{countdownStart("QT_FATAL_WARNINGS")};
      return countDown(left);
    }
    case QtDebugMsg:
    case QtInfoMsg:
      break;
  }
  return false;
}

}  // namespace

ExitGuard::ExitGuard() {
  gPreviousHandler = qInstallMessageHandler(&ExitGuard::onMessage);
}

ExitGuard::~ExitGuard() {
  ExitGuard* self = this;
  gArmed.compare_exchange_strong(self, nullptr);
  // An end that claimed this guard before it was disarmed still reads it.
  if (gEnding.load() && gEnder.load() != std::this_thread::get_id()) waitForTheEnd();
  qInstallMessageHandler(gPreviousHandler);
}

void ExitGuard::arm(const std::vector<std::filesystem::path>& files,
                    std::function<void()> whileEnding) {
  files_.clear();
  for (const auto& file : files) files_.push_back(file.string());
  whileEnding_ = std::move(whileEnding);
  gArmed.store(this);
}

void ExitGuard::removeFiles() const {
  if (whileEnding_) whileEnding_();
  for (const auto& file : files_) ::unlink(file.c_str());
}

int ExitGuard::TEST_endsWaiting() {
  return gWaiting.load();
}

void ExitGuard::onExit(int status) {
  const int code = status != 0 ? status : 1;
  const Claim claim = claimEnd();
  if (claim.again) std::_Exit(code);
  if (!claim.guard) return;
  say("Larkwell: ending at once, without the event loop\n");
  claim.guard->removeFiles();
  // _Exit, not _exit: the sanitizers' _exit would look for leaks under threads
  // that still run.
  std::_Exit(code);
}

void ExitGuard::onMessage(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
  const bool fatal = isFatal(type);
  if (gPreviousHandler) gPreviousHandler(type, context, message);
  if (!fatal) return;
  // Qt aborts once this returns.
  if (const Claim claim = claimEnd(); claim.guard) claim.guard->removeFiles();
}

}  // namespace larkwell

// exit() for the whole program. The executable exports it (lw_shell's link
// option), so a library's call to exit() comes here before the C library runs
// a single exit handler: an armed guard ends the process first. Otherwise the
// C library's exit() goes on as usual. Its own call once main() returns does
// not come here.
extern "C" void exit(int status) noexcept {
  larkwell::ExitGuard::onExit(status);
  using Exit = void (*)(int);
  static const auto next = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"));
  next(status);
  __builtin_unreachable();
}
