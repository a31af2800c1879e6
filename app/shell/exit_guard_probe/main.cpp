// A process that ends one way without an event loop while an exit guard is
// armed, for exit_guard_test: each run is fresh, so Qt reads QT_FATAL_WARNINGS
// and QT_FATAL_CRITICALS from its own start, as in the application.
//
//   exit-guard-probe <folder> <way>
//
// The guard is armed with <folder>/lw.sock, <folder>/core-api.json and
// <folder>/app.sock. A step that should never be reached leaves a file named
// for it in <folder>.

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/shell/exit_guard.h"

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
  if (way == "disarmed") {
    arm();
    std::atexit(lateHandler);
    guard.reset();
    std::exit(0);
  }
  leave("not-ended");
  return 0;
}
