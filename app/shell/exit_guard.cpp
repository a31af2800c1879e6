#include "app/shell/exit_guard.h"

#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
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
// this thread's own end is already under way (an exit from within it).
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

// The abort path runs in a signal handler, so what it reads is ready before
// it can run and never freed: the paths as C strings, their number (published
// after them), the process that armed the guard and the handler before it.
constexpr size_t kMaxAbortFiles = 8;
char gAbortFiles[kMaxAbortFiles][PATH_MAX];
std::atomic<size_t> gAbortFileCount{0};
std::atomic<pid_t> gArmedPid{0};
struct sigaction gPreviousAbort {};
bool gAbortHandled = false;  // main thread only

void onAbort(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  if (::getpid() == gArmedPid.load()) {
    const size_t count = gAbortFileCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) ::unlink(gAbortFiles[i]);
  }
  // The handler before this one (a crash reporter) has its say; then the
  // signal, blocked until this handler returns, ends the process by default.
  if (gPreviousAbort.sa_flags & SA_SIGINFO) {
    if (gPreviousAbort.sa_sigaction) gPreviousAbort.sa_sigaction(signal, info, context);
  } else if (gPreviousAbort.sa_handler != SIG_DFL && gPreviousAbort.sa_handler != SIG_IGN) {
    gPreviousAbort.sa_handler(signal);
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(SIGABRT, &byDefault, nullptr);
  ::raise(SIGABRT);
  errno = savedErrno;
}

void prepareAbortFiles(const std::vector<std::string>& files) {
  gAbortFileCount.store(0, std::memory_order_release);
  size_t count = 0;
  for (const auto& file : files) {
    if (count == kMaxAbortFiles || file.size() >= PATH_MAX) continue;
    std::memcpy(gAbortFiles[count], file.c_str(), file.size() + 1);
    ++count;
  }
  gArmedPid.store(::getpid());
  gAbortFileCount.store(count, std::memory_order_release);
}

void handleAborts() {
  if (gAbortHandled) return;
  struct sigaction action {};
  action.sa_sigaction = onAbort;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  gAbortHandled = ::sigaction(SIGABRT, &action, &gPreviousAbort) == 0;
}

// Gives SIGABRT back to the handler before the guard's, unless another has
// replaced the guard's since (it then keeps its place).
void releaseAborts() {
  gAbortFileCount.store(0, std::memory_order_release);
  if (!gAbortHandled) return;
  struct sigaction current {};
  if (::sigaction(SIGABRT, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
      current.sa_sigaction == onAbort)
    ::sigaction(SIGABRT, &gPreviousAbort, nullptr);
  gAbortHandled = false;
}

}  // namespace

ExitGuard::~ExitGuard() {
  ExitGuard* self = this;
  if (gArmed.compare_exchange_strong(self, nullptr)) releaseAborts();
  // An end that claimed this guard before it was disarmed still reads it.
  if (gEnding.load() && gEnder.load() != std::this_thread::get_id()) waitForTheEnd();
}

void ExitGuard::arm(const std::vector<std::filesystem::path>& files,
                    std::function<void()> whileEnding) {
  files_.clear();
  for (const auto& file : files) files_.push_back(file.string());
  whileEnding_ = std::move(whileEnding);
  prepareAbortFiles(files_);
  handleAborts();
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
  // A forked child inherits the armed guard, not the files.
  if (gArmedPid.load() != ::getpid()) return;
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
