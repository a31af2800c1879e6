// The application's launch over 100,000 stored posts beside an empty store,
// each launch a fresh process (this program run again as the application:
// QApplication, the model, the shell with every real view, the main window
// shown, the model started, as the executable does):
//
// - launch_to_mapped: from the spawn until the main window first paints.
//   Goal: at most 1.5x the empty store's (the rival, same run).
// - launch_to_shown: from the spawn until the main window paints after the
//   model holds the library. Goal: at most 5x the empty store's.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/assembly/application_views.h"
#include "app/model/app_model.h"
#include "app/model/qt_main_executor.h"
#include "app/shell/app_shell.h"
#include "app/shell/main_window.h"
#include "bench/bench_support.h"
#include "core/agents/agent_setup.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;

int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Launch {
  double mappedMs = 0;
  double shownMs = 0;
};

// Runs this program as the application on the data folder; its times from
// the spawn.
Launch launchOn(const fs::path& root) {
  const fs::path out = root / "times";
  std::vector<std::string> env = bench::appEnvironment(root);
  env.push_back("LW_LAUNCH_TIMES=" + out.string());
  const fs::path program = *AgentSetup::currentExecutable();
  const int64_t spawned = monotonicNs();
  const pid_t pid = bench::startProgram(program, {"--as-app"}, env);
  if (pid <= 0) return {};
  int status = 0;
  ::waitpid(pid, &status, 0);
  int64_t mapped = 0;
  int64_t shown = 0;
  std::ifstream(out) >> mapped >> shown;
  fs::remove(out);
  return {double(mapped - spawned) / 1e6, double(shown - spawned) / 1e6};
}

void BM_LaunchBesideEmptyStore(benchmark::State& state) {
  testing::TempDir empty;
  testing::TempDir full;
  // A third untimed drafts, the rest scheduled a minute apart from a day ahead.
  const Timestamp start = SystemClock().now() + std::chrono::days(1);
  bench::fillLibrary(empty / "data", {.createdAt = start, .firstAt = start, .realIds = true});
  bench::fillLibrary(full / "data", {.posts = static_cast<int>(state.range(0)),
                                     .createdAt = start,
                                     .firstAt = start,
                                     .realIds = true});
  Launch bare;
  Launch big;
  for (auto _ : state) {
    bare = launchOn(empty.path());
    big = launchOn(full.path());
  }
  state.counters["empty_mapped_ms"] = bare.mappedMs;
  state.counters["empty_shown_ms"] = bare.shownMs;
  state.counters["library_mapped_ms"] = big.mappedMs;
  state.counters["library_shown_ms"] = big.shownMs;
  state.counters["mapped_ratio"] = bare.mappedMs > 0 ? big.mappedMs / bare.mappedMs : 0;
  state.counters["shown_ratio"] = bare.shownMs > 0 ? big.shownMs / bare.shownMs : 0;
}
BENCHMARK(BM_LaunchBesideEmptyStore)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Notes the main window's first paint, and its first paint once the model
// holds the library; then writes both and quits.
class PaintWatch final : public QObject {
 public:
  PaintWatch(AppModel& model, QWidget& window, std::string out)
      : model_(model), window_(window), out_(std::move(out)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == &window_) {
      const int64_t now = monotonicNs();
      if (mapped_ == 0) mapped_ = now;
      if (shown_ == 0 && !model_.postsLoading()) {
        shown_ = now;
        std::ofstream(out_) << mapped_ << ' ' << shown_ << '\n';
        QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
      }
    }
    return false;
  }

 private:
  AppModel& model_;
  QWidget& window_;
  std::string out_;
  int64_t mapped_ = 0;
  int64_t shown_ = 0;
};

// The executable's start, without the instance hand-off and the telemetry.
int runAsApp(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Larkwell"));
  QApplication::setApplicationName(QStringLiteral("Larkwell"));
  QApplication::setQuitOnLastWindowClosed(false);
  auto setup = AppModel::Setup::forApplication(std::make_shared<QtMainExecutor>());
  AppShell::Options options;
  options.defaults = setup.defaults;
  auto running = std::make_shared<AppShell*>(nullptr);
  options.views = applicationViews(setup.defaults, running);
  AppModel model(std::move(setup));
  AppShell shell(model, std::move(options));
  *running = &shell;
  shell.showMain();
  PaintWatch watch(model, *shell.mainWindow(), std::getenv("LW_LAUNCH_TIMES"));
  app.installEventFilter(&watch);
  // A paint after the posts arrive, also when nothing on screen changes.
  auto repaint = model.observe([&](ModelProperty property) {
    if (property == ModelProperty::posts && !model.postsLoading()) shell.mainWindow()->update();
  });
  model.start();
  const int code = QApplication::exec();
  app.removeEventFilter(&watch);
  bool stopped = false;
  model.shutdown([&] { stopped = true; });
  while (!stopped) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  return code;
}

}  // namespace
}  // namespace larkwell

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--as-app") return larkwell::runAsApp(1, argv);
  return larkwell::bench::runBenchmarks(argc, argv);
}
