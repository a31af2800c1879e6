// A process that ends one way without an event loop while an exit guard is
// armed, for exit_guard_test: each run is fresh, so Qt reads QT_FATAL_WARNINGS
// and QT_FATAL_CRITICALS from its own start, as in the application, and a
// signal handler of one run never meets another's.
//
//   exit-guard-probe <folder> <way>
//
// The guard is armed with <folder>/lw.sock, <folder>/core-api.json and
// <folder>/app.sock. A step that should never be reached leaves a file named
// for it in <folder>.

#include <QtGlobal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// A failed assert is one of the ends under test, whatever the build.
#undef NDEBUG
#include <atomic>
#include <cassert>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/shell/exit_guard.h"
#include "telemetry/crash_reporter.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path gFolder;

void leave(const char* name) {
  std::ofstream(gFolder / name) << name;
}

// What a core thread works with, and what a late exit handler destroys.
std::atomic<std::string*> gShared{nullptr};

void lateHandler() {
  leave("late-handler-ran");
  delete gShared.exchange(nullptr);
}

struct LazyStatic {
  ~LazyStatic() { leave("lazy-static-destroyed"); }
};

// A core thread still at work: it reads what the late handler frees.
void startWorker() {
  gShared.store(new std::string(4096, 'x'));
  std::thread([] {
    for (;;) {
      if (std::string* shared = gShared.load()) {
        volatile char c = (*shared)[4095];
        (void)c;
      }
      std::this_thread::yield();
    }
  }).detach();
}

// A SIGABRT handler installed before the guard, as a crash reporter's would
// be: it leaves its mark and returns.
char gEarlierMark[4096];
void earlierHandler(int) {
  const int fd = ::open(gEarlierMark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

bool guardedLeft() {
  return fs::exists(gFolder / "lw.sock") && fs::exists(gFolder / "core-api.json") &&
         fs::exists(gFolder / "app.sock");
}

// Runs `body` in a forked child and leaves `name` when the child removed the
// files or did not end as `ended` says.
template <typename Body, typename Ended>
void inChild(const char* name, Body body, Ended ended) {
  const pid_t pid = ::fork();
  if (pid == 0) body();
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !ended(status) || !guardedLeft()) leave(name);
}

// Runs `body` on a thread of its own and waits for it.
template <typename Body>
void onWorker(Body body) {
  std::thread(body).join();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  gFolder = argv[1];
  const std::string_view way = argv[2];
  std::optional<larkwell::ExitGuard> guard(std::in_place);
  const auto arm = [&](std::function<void()> whileEnding = {}) {
    guard->arm({gFolder / "lw.sock", gFolder / "core-api.json", gFolder / "app.sock"},
               std::move(whileEnding));
  };

  if (way == "exit0" || way == "exit3") {
    arm();
    std::exit(way == "exit0" ? 0 : 3);
  }
  if (way == "second-exit") {
    // While the end runs, another thread calls exit(7); the end goes on and
    // gives its own status. Another handler would show the second exit ran.
    std::atexit(lateHandler);
    arm([] {
      std::thread([] { std::exit(7); }).detach();
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (larkwell::ExitGuard::TEST_endsWaiting() == 0) {
        if (std::chrono::steady_clock::now() > deadline) return leave("second-exit-never-waited");
        std::this_thread::sleep_for(1ms);
      }
    });
    std::exit(0);
  }
  if (way == "late-handlers") {
    // Handlers registered after the guard: an atexit and a lazy static.
    arm();
    startWorker();
    std::atexit(lateHandler);
    static LazyStatic lazy;
    (void)lazy;
    std::exit(0);
  }
  if (way == "exit-on-worker") {
    arm();
    startWorker();
    std::atexit(lateHandler);
    onWorker([] { std::exit(0); });
  }
  if (way == "fatal-on-worker") {
    arm();
    onWorker([] { qFatal("fatal on a worker thread"); });
  }
  if (way == "warnings-on-worker" || way == "criticals-on-worker") {
    arm();
    // Fatal only as the variables say: the count reaches them on the second.
    const bool warnings = way == "warnings-on-worker";
    onWorker([warnings] {
      warnings ? qWarning("first warning") : qCritical("first critical");
      if (!fs::exists(gFolder / "lw.sock")) leave("first-message-ended");
      warnings ? qWarning("second warning") : qCritical("second critical");
    });
  }
  // Aborts of every kind, on a worker: the files go and the signal ends it.
  if (way == "abort-on-worker") {
    arm();
    onWorker([] { std::abort(); });
  }
  if (way == "terminate-on-worker") {
    arm();
    onWorker([] { std::terminate(); });
  }
  if (way == "assert-on-worker") {
    arm();
    onWorker([] { assert(gFolder.empty()); });
  }
  if (way == "abort-with-earlier-handler") {
    const std::string mark = (gFolder / "earlier-handler-ran").string();
    std::memcpy(gEarlierMark, mark.c_str(), std::min(mark.size() + 1, sizeof gEarlierMark));
    std::signal(SIGABRT, earlierHandler);
    arm();
    std::abort();
  }
  if (way == "abort-after-crash-reporter") {
    // The crash reporter starts once the user allows it, after the guard is
    // armed: an abort is reported and still takes the files.
    arm();
    larkwell::telvar::CrashReporter reporter;
    if (!reporter.install(gFolder / "reports", "{}", false, false)) leave("reporter-not-installed");
    std::abort();
  }
  if (way == "fork-children") {
    // A forked child's exit() and abort are its own: its parent's files stay.
    arm();
    inChild(
        "child-exit-touched-the-parent", [] { std::exit(0); },
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; });
    inChild(
        "child-abort-touched-the-parent", [] { std::abort(); },
        [](int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT; });
    std::exit(3);
  }
  if (way == "disarmed-abort") {
    arm();
    guard.reset();
    std::abort();
  }
  if (way == "disarmed") {
    arm();
    std::atexit(lateHandler);
    guard.reset();
    std::exit(0);
  }
  leave("not-ended");
  return 0;
}
