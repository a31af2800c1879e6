// The idle application's resident memory with 10,000 and with 100,000 stored
// posts (the model holds them all), showing the month (mode:0) or the post
// list (mode:1, every post a row), beside a bare QApplication showing an
// empty QMainWindow, both measured in one run as separate processes. Goal: the
// application stays within 3.7x its rival ("ratio") in either view, so
// holding the whole library costs little next to the toolkit itself.
// "kB_per_post" is what the application holds beyond the bare window, per
// stored post.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/clock.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bench::buildDir;
using bench::Program;

// VmRSS in kilobytes, or 0 when the process is gone.
long residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Waits until `ready` holds, then until the resident size stops moving (four
// readings a second apart within 1 % of each other: the app settles a few
// seconds after its last reload), and returns it in megabytes.
double settledMegabytes(pid_t pid, const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!ready() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  long previous = residentKb(pid);
  int steady = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1s);
    const long now = residentKb(pid);
    steady = now > 0 && std::abs(now - previous) * 100 <= previous ? steady + 1 : 0;
    if (steady == 3) return double(now) / 1024.0;
    previous = now;
  }
  return double(previous) / 1024.0;
}

void BM_IdleAppMemoryBesideBareWindow(benchmark::State& state) {
  testing::TempDir dir;
  const fs::path data = dir / "data";
  // A third untimed drafts, the rest scheduled a minute apart.
  const Timestamp now = SystemClock().now();
  bench::fillLibrary(data, {.posts = static_cast<int>(state.range(0)),
                            .createdAt = now,
                            .firstAt = now,
                            .realIds = true});
  // The schedule opens in the mode the window last showed.
  const bool list = state.range(1) == 1;
  state.SetLabel(list ? "list" : "month");
  if (list) {
    const fs::path settings = dir / "config" / "Larkwell";
    fs::create_directories(settings);
    std::ofstream(settings / "Larkwell.conf") << "[MainWindow]\ncalendarMode=list\n";
  }
  double app = 0;
  double bare = 0;
  for (auto _ : state) {
    {
      Program larkwell(buildDir() / "bin" / "larkwell", bench::appEnvironment(dir.path()));
      // The instance listens before the library is read; the size settles
      // once it is.
      app = settledMegabytes(larkwell.pid(), [&] { return fs::exists(data / "app.sock"); });
    }
    {
      std::vector<std::string> env = bench::folderEnvironment(dir / "bare_window");
      env.push_back("QT_QPA_PLATFORM=offscreen");
      Program window(buildDir() / "bench" / "bare_window", env);
      bare = settledMegabytes(window.pid(), [] { return true; });
    }
  }
  state.counters["app_MB"] = app;
  state.counters["bare_window_MB"] = bare;
  state.counters["ratio"] = bare > 0 ? app / bare : 0;
  state.counters["kB_per_post"] =
      (app - bare) * 1024 / double(std::max<int64_t>(1, state.range(0)));
}
BENCHMARK(BM_IdleAppMemoryBesideBareWindow)
    ->ArgNames({"posts", "mode"})
    ->Args({10'000, 0})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell
