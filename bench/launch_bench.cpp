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

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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
#include "core/agents/agent_setup.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/foundation_test_support.h"
#include "core/foundation/ids.h"
#include "core/store/app_database.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

extern char** environ;

namespace larkwell {
namespace {

namespace fs = std::filesystem;

int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

fs::path buildDir() {
  const auto self = AgentSetup::currentExecutable();
  return self ? self->parent_path().parent_path() : fs::path(".");
}

// `count` posts on two accounts, two targets each: a third untimed drafts, the
// rest scheduled a minute apart from a day ahead.
void fillLibrary(const fs::path& dataDir, int count) {
  fs::create_directories(dataDir);
  AppDatabase store(AppPaths(dataDir).store());
  const Timestamp start = SystemClock().now() + std::chrono::days(1);
  std::vector<Account> accounts;
  for (Network network : {Network::x, Network::threads}) {
    Account a;
    a.id = Ids::make("acc");
    a.network = network;
    a.handle = "maker";
    a.status = AccountStatus::connected;
    a.createdAt = start;
    accounts.push_back(a);
  }
  store.write([&](WriteTx& tx) {
    for (const Account& a : accounts) Docs::save(tx, a);
    for (int i = 0; i < count; ++i) {
      Post p;
      p.id = "post_" + std::to_string(i);
      p.text = "Shipping build " + std::to_string(i) + " of the app today, with a changelog.";
      p.status = i % 3 == 0 ? PostStatus::draft : PostStatus::scheduled;
      if (i % 3 != 0) p.scheduledAt = start + std::chrono::minutes(i);
      p.createdAt = start;
      p.updatedAt = start + std::chrono::milliseconds(i);
      for (const Account& a : accounts) {
        PostTarget t;
        t.id = p.id + "_" + wireString(a.network);
        t.accountId = a.id;
        t.network = a.network;
        t.status = p.scheduledAt ? TargetStatus::queued : TargetStatus::pending;
        p.targets.push_back(t);
      }
      Docs::save(tx, p);
    }
  });
}

struct Launch {
  double mappedMs = 0;
  double shownMs = 0;
};

// Runs this program as the application on the data folder; its times from
// the spawn.
Launch launchOn(const fs::path& root) {
  const fs::path out = root / "times";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (std::string extra :
       {std::string("QT_QPA_PLATFORM=offscreen"), "LW_DATA_DIR=" + (root / "data").string(),
        "HOME=" + (root / "home").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
        "LW_ENGINE_PATH=" + (buildDir() / "bin" / "larkwell-engine").string(),
        std::string("LW_SEED_DEMO=1"), std::string("LW_TEST=1"), "LW_LAUNCH_TIMES=" + out.string()})
    env.push_back(extra);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string path = AgentSetup::currentExecutable()->string();
  std::string flag = "--as-app";
  char* argv[] = {path.data(), flag.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int64_t spawned = monotonicNs();
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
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
  for (const fs::path& root : {empty.path(), full.path()}) {
    fs::create_directories(root / "home");
    fs::create_directories(root / "data");
  }
  fillLibrary(empty / "data", 0);
  fillLibrary(full / "data", static_cast<int>(state.range(0)));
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
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
