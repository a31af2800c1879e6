// The idle application's resident memory with 10,000 stored posts (the model
// holds them all), beside a bare QApplication showing an empty QMainWindow,
// both measured in one run as separate processes. Goal: the application stays
// within 4x its rival, so holding the whole library costs little next to the
// toolkit itself.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/agent_setup.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/clock.h"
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
using namespace std::chrono_literals;

constexpr int kIdleAppPosts = 10'000;

fs::path buildDir() {
  const auto self = AgentSetup::currentExecutable();
  return self ? self->parent_path().parent_path() : fs::path(".");
}

// 10,000 posts on two accounts, two targets each: a third untimed drafts, the
// rest scheduled a minute apart.
void fillLibrary(const fs::path& dataDir) {
  fs::create_directories(dataDir);
  AppDatabase store(AppPaths(dataDir).store());
  const Timestamp start = SystemClock().now();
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
    for (int i = 0; i < kIdleAppPosts; ++i) {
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

// A child process with extra environment variables; killed and reaped at the end.
class Child {
 public:
  Child(const fs::path& program, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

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
  fillLibrary(data);
  fs::create_directories(dir / "home");
  double app = 0;
  double bare = 0;
  for (auto _ : state) {
    {
      Child larkwell(
          buildDir() / "bin" / "larkwell",
          {"QT_QPA_PLATFORM=offscreen", "LW_DATA_DIR=" + data.string(),
           "HOME=" + (dir / "home").string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
           "LW_ENGINE_PATH=" + (buildDir() / "bin" / "larkwell-engine").string(), "LW_SEED_DEMO=1",
           "LW_TEST=1"});
      // The model has loaded the library once the instance listens.
      app = settledMegabytes(larkwell.pid(), [&] { return fs::exists(data / "app.sock"); });
    }
    {
      Child window(buildDir() / "bench" / "bare_window", {"QT_QPA_PLATFORM=offscreen"});
      bare = settledMegabytes(window.pid(), [] { return true; });
    }
  }
  state.counters["app_MB"] = app;
  state.counters["bare_window_MB"] = bare;
  state.counters["ratio"] = bare > 0 ? app / bare : 0;
}
BENCHMARK(BM_IdleAppMemoryBesideBareWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell
