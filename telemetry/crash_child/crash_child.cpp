// lw_crash_child <report folder> <segv|abort|throw>: installs the crash
// reporter with that folder, starts a named worker thread, prints the address
// of the function that is about to crash ("crash_function=0x…") and crashes
// there.

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "telemetry/crash_reporter.h"

namespace {

using larkwell::telvar::CrashReporter;

__attribute__((noinline)) void crashBySegv() {
  volatile int* address = reinterpret_cast<volatile int*>(0x10);
  *address = 1;
  std::puts("unreachable");
}

__attribute__((noinline)) void crashByAbort() {
  std::abort();
}

__attribute__((noinline)) void crashByThrow() {
  throw std::runtime_error("the child failed on purpose");
}

void announce(void (*function)()) {
  std::printf("crash_function=0x%lx\n", reinterpret_cast<unsigned long>(function));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  CrashReporter reporter;
  if (!reporter.install(argv[1], R"({"distinct_id":"installed"})", false, false)) return 3;
  reporter.setSnapshot(R"({"distinct_id":"child-user","session_id":"s-1"})");

  // A second thread, so the report lists more than the crashed one.
  std::mutex mutex;
  std::condition_variable named;
  bool ready = false;
  std::thread worker([&] {
    pthread_setname_np(pthread_self(), "lw-worker");
    {
      std::lock_guard lock(mutex);
      ready = true;
    }
    named.notify_one();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  });
  worker.detach();
  {
    std::unique_lock lock(mutex);
    named.wait(lock, [&] { return ready; });
  }

  const std::string mode = argv[2];
  void (*crash)() = mode == "segv"    ? crashBySegv
                    : mode == "abort" ? crashByAbort
                    : mode == "throw" ? crashByThrow
                                      : nullptr;
  if (!crash) return 2;
  announce(crash);
  crash();
  return 0;
}
