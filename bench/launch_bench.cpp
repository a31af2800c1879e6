// The application's launch over 100,000 stored posts beside an empty store,
// each launch a fresh process (this program run again as the application:
// the allocator set up, QApplication, the model, the shell with every real
// view, the main window shown, the model started, as the executable does):
//
// - launch_to_mapped: from the spawn until the main window first paints.
//   Goal: at most 1.5x the empty store's (the rival, same run).
// - launch_to_shown: from the spawn until the main window paints after the
//   model holds the library. Goal: at most 2x the empty store's
//   ("shown_ratio"), and no later than the launch with each reader alone
//   ("x_alone" = library_shown_ms / alone_library_shown_ms at most 1).
//
// BM_LaunchBesideEmptyStore launches each store twice per iteration, once as
// the application does and once with every reader of the posts at start (the
// window, the due-post cache, the rate history) reading and decoding the
// whole library for itself, as it did before the window's read fed the other
// two ("alone_*"); the four launches alternate, so load on the machine falls
// on all alike. Reports the medians.
//
// BM_FirstCreateAfterLaunch: the application launched on 100,000 posts of
// which 66,667 are scheduled, and once the window shows them an agent's
// create through the core, timed, then three more: "first_ms" beside the
// later ones' median ("later_ms"), "x_first" = first / later. Goal: at most
// 3x. The same launched with each reader alone ("alone_*") in the same run.
// A refused create counts (it runs the same check) and is named on standard
// error.
//
// BM_FirstCreateAfterCoreStart: the same library in a host of the core
// without the application (the runtime alone, as the bridge's core host
// runs it), a fresh process each time: once the core has started and its
// start-up work is done, an agent's create timed, then three more;
// "x_first" = first / later. Goal: at most 3x, as in the application.
// "ready_ms" is how long the start-up work ran on after start() returned.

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
#include <thread>
#include <utility>
#include <vector>

#include "app/assembly/application_views.h"
#include "app/model/app_model.h"
#include "app/model/qt_main_executor.h"
#include "app/shell/app_shell.h"
#include "app/shell/main_window.h"
#include "bench/bench_support.h"
#include "core/agents/agent_setup.h"
#include "core/foundation/foundation_test_support.h"
#include "core/foundation/heap_trim.h"
#include "core/foundation/secret_store.h"
#include "core/runtime/app_runtime.h"
#include "core/service/core_service.h"
#include "core/updates/api_server_client.h"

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
  double firstCreateMs = 0;
  double laterCreateMs = 0;
};

// How a launch runs: each reader of the posts alone or not, and with the
// agent's creates after the posts show.
struct LaunchMode {
  bool alone = false;
  bool creates = false;
};

// Runs this program as the application on the data folder; its times from
// the spawn.
Launch launchOn(const fs::path& root, LaunchMode mode = {}) {
  const fs::path out = root / "times";
  std::vector<std::string> env = bench::appEnvironment(root);
  env.push_back("LW_LAUNCH_TIMES=" + out.string());
  if (mode.alone) env.push_back("LW_LAUNCH_ALONE=1");
  if (mode.creates) env.push_back("LW_LAUNCH_CREATES=1");
  const fs::path program = *AgentSetup::currentExecutable();
  const int64_t spawned = monotonicNs();
  const pid_t pid = bench::startProgram(program, {"--as-app"}, env);
  if (pid <= 0) return {};
  int status = 0;
  ::waitpid(pid, &status, 0);
  int64_t mapped = 0;
  int64_t shown = 0;
  double first = 0;
  double later = 0;
  std::ifstream(out) >> mapped >> shown >> first >> later;
  fs::remove(out);
  return {double(mapped - spawned) / 1e6, double(shown - spawned) / 1e6, first, later};
}

double ratio(double a, double b) {
  return b > 0 ? a / b : 0;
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
  std::vector<double> bareMapped, bareShown, bigMapped, bigShown;
  std::vector<double> aloneBareShown, aloneBigShown;
  for (auto _ : state) {
    const Launch bare = launchOn(empty.path());
    const Launch big = launchOn(full.path());
    const Launch aloneBare = launchOn(empty.path(), {.alone = true});
    const Launch aloneBig = launchOn(full.path(), {.alone = true});
    bareMapped.push_back(bare.mappedMs);
    bareShown.push_back(bare.shownMs);
    bigMapped.push_back(big.mappedMs);
    bigShown.push_back(big.shownMs);
    aloneBareShown.push_back(aloneBare.shownMs);
    aloneBigShown.push_back(aloneBig.shownMs);
  }
  using bench::median;
  state.counters["empty_mapped_ms"] = median(bareMapped);
  state.counters["empty_shown_ms"] = median(bareShown);
  state.counters["library_mapped_ms"] = median(bigMapped);
  state.counters["library_shown_ms"] = median(bigShown);
  state.counters["mapped_ratio"] = ratio(median(bigMapped), median(bareMapped));
  state.counters["shown_ratio"] = ratio(median(bigShown), median(bareShown));
  state.counters["alone_empty_shown_ms"] = median(aloneBareShown);
  state.counters["alone_library_shown_ms"] = median(aloneBigShown);
  state.counters["alone_shown_ratio"] = ratio(median(aloneBigShown), median(aloneBareShown));
  state.counters["x_alone"] = ratio(median(bigShown), median(aloneBigShown));
}
BENCHMARK(BM_LaunchBesideEmptyStore)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond);

// As the agents' create benchmark's library: two thirds scheduled seven
// minutes apart, within the accounts' limits.
void fillForCreates(const fs::path& data, int posts) {
  const Timestamp now = SystemClock().now();
  bench::fillLibrary(data, {.posts = posts,
                            .createdAt = now,
                            .firstAt = now + std::chrono::hours(1),
                            .spacing = std::chrono::minutes(7),
                            .realIds = true});
}

void BM_FirstCreateAfterLaunch(benchmark::State& state) {
  testing::TempDir full;
  fillForCreates(full / "data", int(state.range(0)));
  std::vector<double> first, later, aloneFirst, aloneLater;
  for (auto _ : state) {
    const Launch shared = launchOn(full.path(), {.creates = true});
    const Launch alone = launchOn(full.path(), {.alone = true, .creates = true});
    first.push_back(shared.firstCreateMs);
    later.push_back(shared.laterCreateMs);
    aloneFirst.push_back(alone.firstCreateMs);
    aloneLater.push_back(alone.laterCreateMs);
  }
  using bench::median;
  state.counters["first_ms"] = median(first);
  state.counters["later_ms"] = median(later);
  state.counters["x_first"] = ratio(median(first), median(later));
  state.counters["alone_first_ms"] = median(aloneFirst);
  state.counters["alone_later_ms"] = median(aloneLater);
  state.counters["alone_x_first"] = ratio(median(aloneFirst), median(aloneLater));
}
BENCHMARK(BM_FirstCreateAfterLaunch)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Runs this program as a host of the core alone on the data folder; its
// first create and the later ones' median, and when its start-up work was done.
Launch coreHostOn(const fs::path& root) {
  const fs::path out = root / "times";
  std::vector<std::string> env = bench::appEnvironment(root);
  env.push_back("LW_LAUNCH_TIMES=" + out.string());
  const pid_t pid = bench::startProgram(*AgentSetup::currentExecutable(), {"--as-core"}, env);
  if (pid <= 0) return {};
  int status = 0;
  ::waitpid(pid, &status, 0);
  Launch launch;
  std::ifstream(out) >> launch.shownMs >> launch.firstCreateMs >> launch.laterCreateMs;
  fs::remove(out);
  return launch;
}

void BM_FirstCreateAfterCoreStart(benchmark::State& state) {
  testing::TempDir full;
  fillForCreates(full / "data", int(state.range(0)));
  std::vector<double> first, later, ready;
  for (auto _ : state) {
    const Launch host = coreHostOn(full.path());
    first.push_back(host.firstCreateMs);
    later.push_back(host.laterCreateMs);
    ready.push_back(host.shownMs);
  }
  using bench::median;
  state.counters["first_ms"] = median(first);
  state.counters["later_ms"] = median(later);
  state.counters["x_first"] = ratio(median(first), median(later));
  state.counters["ready_ms"] = median(ready);
}
BENCHMARK(BM_FirstCreateAfterCoreStart)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond);

// An agent's create through the core, in milliseconds; a refusal counts as
// well, as it runs the same check.
double timedCreate(CoreService& service, const DraftsCreateParams& params) {
  const int64_t start = monotonicNs();
  try {
    service.draftsCreate(params, Actor::agent);
  } catch (const CoreError& e) {
    std::fprintf(stderr, "create refused: %s\n", e.what());
  }
  return double(monotonicNs() - start) / 1e6;
}

// The first create once the posts show, then three more.
std::pair<double, double> createsAfterShown(CoreService& service) {
  DraftsCreateParams params;
  params.text = "A post an agent proposes, with a link to https://larkwell.app/blog";
  params.scheduledAt = SystemClock().now() + std::chrono::hours(72) + std::chrono::minutes(3);
  for (const Account& a : service.accountsList().items)
    params.targets.push_back(TargetInput{a.id, {}, {}, {}});
  const double first = timedCreate(service, params);
  std::vector<double> later;
  for (int i = 0; i < 3; ++i) later.push_back(timedCreate(service, params));
  return {first, bench::median(later)};
}

// Notes the main window's first paint, and its first paint once the model
// holds the library; then writes both and quits.
class PaintWatch final : public QObject {
 public:
  PaintWatch(AppModel& model, QWidget& window, std::string out, bool creates)
      : model_(model), window_(window), out_(std::move(out)), creates_(creates) {}
  ~PaintWatch() override {
    if (agent_.joinable()) agent_.join();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == &window_) {
      const int64_t now = monotonicNs();
      if (mapped_ == 0) mapped_ = now;
      if (shown_ == 0 && !model_.postsLoading()) {
        shown_ = now;
        if (!creates_) {
          std::ofstream(out_) << mapped_ << ' ' << shown_ << '\n';
          QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
        } else {
          // An agent's creates, on a thread of their own while the window
          // runs on.
          agent_ = std::thread([this, service = model_.runtime()->service()] {
            const auto [first, later] = createsAfterShown(*service);
            std::ofstream(out_) << mapped_ << ' ' << shown_ << ' ' << first << ' ' << later << '\n';
            QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
          });
        }
      }
    }
    return false;
  }

 private:
  AppModel& model_;
  QWidget& window_;
  std::string out_;
  bool creates_ = false;
  int64_t mapped_ = 0;
  int64_t shown_ = 0;
  std::thread agent_;
};

// The executable's start, without the instance hand-off and the telemetry.
int runAsApp(int argc, char** argv) {
  // The allocator as the executable sets it: its thresholds change what each
  // block freed costs, and the launch frees many.
  HeapTrim::setUpForApplication();
  if (std::getenv("LW_LAUNCH_ALONE")) PostsArea::TEST_shareLaunchRead(false);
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
  PaintWatch watch(model, *shell.mainWindow(), std::getenv("LW_LAUNCH_TIMES"),
                   std::getenv("LW_LAUNCH_CREATES") != nullptr);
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

// The runtime alone, as the bridge's core host builds it, started; once its
// start-up work is done, the agent's creates. Writes the times and returns.
int runAsCore() {
  AppRuntime::Options options;
  options.paths = AppPaths::resolve(AppPaths::processEnvironment());
  options.appVersion = "0.0.0-bench";
  options.display = DisplayMode::headless;
  options.growth.server = std::make_shared<ApiServerClient>("https://127.0.0.1:9");
  options.secrets = std::make_shared<MemorySecretStore>();
  AppRuntime runtime(std::move(options));
  runtime.start();
  const int64_t started = monotonicNs();
  runtime.service()->waitForBackgroundWork(std::chrono::minutes(2));
  const double readyMs = double(monotonicNs() - started) / 1e6;
  const auto [first, later] = createsAfterShown(*runtime.service());
  std::ofstream(std::getenv("LW_LAUNCH_TIMES")) << readyMs << ' ' << first << ' ' << later << '\n';
  runtime.stop();
  return 0;
}

}  // namespace
}  // namespace larkwell

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--as-app") return larkwell::runAsApp(1, argv);
  if (argc > 1 && std::string(argv[1]) == "--as-core") return larkwell::runAsCore();
  return larkwell::bench::runBenchmarks(argc, argv);
}
