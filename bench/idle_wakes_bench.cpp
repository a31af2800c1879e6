// How often an idle application wakes: every thread's context switches
// (voluntary and not) over a minute, counted from /proc, beside a bare
// QApplication showing an empty QMainWindow, both running side by side in one
// run. The library holds drafts and posts scheduled days ahead, so nothing is
// due. Goal: the application's own periodic work (the scheduler's tick, the
// engine ping, the maintenance loop, the telemetry flush timer) is what wakes
// it; nothing wakes on a fixed slice while nothing is due.
//
// LW_BENCH_QPA chooses the Qt platform of both programs (default offscreen;
// "xcb" under xvfb-run). The per-thread breakdown goes to standard error.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/clock.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace idle_wakes {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bench::buildDir;
using bench::Program;

// Long enough for Qt's pooled threads, idle since start-up, to expire (30 s).
constexpr auto kSettle = 45s;
constexpr auto kMeasured = 60s;

struct ThreadCount {
  std::string name;
  long switches = 0;
};

std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Every thread of `pid` with its context switches so far, by thread id.
std::map<pid_t, ThreadCount> threadSwitches(pid_t pid) {
  std::map<pid_t, ThreadCount> out;
  std::error_code error;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& entry : fs::directory_iterator(tasks, error)) {
    ThreadCount count;
    count.name = firstLine(entry.path() / "comm");
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        count.switches += std::stol(line.substr(line.find(':') + 1));
    }
    out[pid_t(std::stol(entry.path().filename().string()))] = count;
  }
  return out;
}

// The processes `pid` started (the engine).
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code error;
  for (const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream children(entry.path() / "children");
    for (pid_t child; children >> child;) out.push_back(child);
  }
  return out;
}

// Context switches between two readings, per thread: a thread that started in
// between counts from zero; one that ended is missing from the second reading.
struct Delta {
  long total = 0;
  std::vector<std::pair<std::string, long>> threads;  // "name/tid", switches
};

Delta difference(const std::map<pid_t, ThreadCount>& before,
                 const std::map<pid_t, ThreadCount>& after) {
  Delta d;
  for (const auto& [tid, count] : after) {
    const auto it = before.find(tid);
    const long was = it == before.end() ? 0 : it->second.switches;
    const long n = count.switches - was;
    d.total += n;
    d.threads.emplace_back(
        count.name + "/" + std::to_string(tid) + (it == before.end() ? " (new)" : ""), n);
  }
  for (const auto& [tid, count] : before) {
    if (!after.contains(tid))
      d.threads.emplace_back(count.name + "/" + std::to_string(tid) + " (ended, uncounted)", 0);
  }
  return d;
}

void printBreakdown(const char* what, const Delta& d, double minutes) {
  std::fprintf(stderr, "%s: %.1f wakes a minute\n", what, double(d.total) / minutes);
  for (const auto& [name, n] : d.threads)
    std::fprintf(stderr, "  %-40s %6.1f\n", name.c_str(), double(n) / minutes);
}

void BM_IdleAppWakesBesideBareWindow(benchmark::State& state) {
  testing::TempDir dir;
  const fs::path data = dir / "data";
  // 300 posts: a third drafts, the rest scheduled an hour apart from a week ahead.
  const Timestamp now = SystemClock().now();
  bench::fillLibrary(data, {.posts = 300,
                            .createdAt = now,
                            .firstAt = now + std::chrono::hours(24 * 7),
                            .spacing = std::chrono::hours(1),
                            .textEnd = " of the app, with a changelog."});
  const char* platform = std::getenv("LW_BENCH_QPA");
  const std::string qpa = platform && *platform ? platform : "offscreen";
  double app = 0;
  double engine = 0;
  double bare = 0;
  for (auto _ : state) {
    Program larkwell(buildDir() / "bin" / "larkwell", bench::appEnvironment(dir.path(), qpa));
    std::vector<std::string> bareEnv = bench::folderEnvironment(dir / "bare_window");
    bareEnv.push_back("QT_QPA_PLATFORM=" + qpa);
    Program window(buildDir() / "bench" / "bare_window", bareEnv);
    // The model has loaded the library once the instance listens.
    const auto giveUp = std::chrono::steady_clock::now() + 120s;
    while (!fs::exists(data / "app.sock") && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(kSettle);

    std::map<pid_t, std::map<pid_t, ThreadCount>> enginesBefore;
    for (pid_t child : childrenOf(larkwell.pid())) enginesBefore[child] = threadSwitches(child);
    const auto appBefore = threadSwitches(larkwell.pid());
    const auto bareBefore = threadSwitches(window.pid());
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kMeasured);
    const auto appAfter = threadSwitches(larkwell.pid());
    const auto bareAfter = threadSwitches(window.pid());
    std::map<pid_t, std::map<pid_t, ThreadCount>> enginesAfter;
    for (pid_t child : childrenOf(larkwell.pid())) enginesAfter[child] = threadSwitches(child);
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60.0;

    const Delta appDelta = difference(appBefore, appAfter);
    const Delta bareDelta = difference(bareBefore, bareAfter);
    printBreakdown("larkwell", appDelta, minutes);
    long engineTotal = 0;
    for (const auto& [child, after] : enginesAfter) {
      const Delta d = difference(enginesBefore[child], after);
      printBreakdown(("engine " + std::to_string(child)).c_str(), d, minutes);
      engineTotal += d.total;
    }
    printBreakdown("bare window", bareDelta, minutes);
    app = double(appDelta.total) / minutes;
    engine = double(engineTotal) / minutes;
    bare = double(bareDelta.total) / minutes;
  }
  state.counters["app_wakes_per_min"] = app;
  state.counters["engine_wakes_per_min"] = engine;
  state.counters["bare_window_wakes_per_min"] = bare;
  state.counters["app_minus_bare"] = app - bare;
}
BENCHMARK(BM_IdleAppWakesBesideBareWindow)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace idle_wakes
}  // namespace larkwell
