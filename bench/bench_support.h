#pragma once
// Helpers the benchmarks share.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/agents/agent_setup.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/ids.h"
#include "core/foundation/timestamp.h"
#include "core/store/app_database.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

extern char** environ;

namespace larkwell::bench {

// The calling thread's processor time in microseconds: a step preempted by
// the machine's other work is not charged for the wait.
inline double threadMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// The median of a run's timings (the upper one of an even count); 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

// The build folder of the running benchmark program (bench/ is one below it).
inline std::filesystem::path buildDir() {
  const auto self = AgentSetup::currentExecutable();
  return self ? self->parent_path().parent_path() : std::filesystem::path(".");
}

// A library of `posts` posts on two connected accounts (X and Threads), two
// targets each: every third post (0, 3, ...) an untimed draft, the others
// scheduled, post i at firstAt + i * spacing. Post i is "post_<i>" with targets
// "post_<i>_x" and "post_<i>_threads", or, with realIds, has fresh ids as the
// service gives them (random, so the ids' order is not the posts' order).
struct Library {
  int posts = 0;
  Timestamp createdAt = {};
  Timestamp firstAt = {};
  std::chrono::minutes spacing{1};
  // The post's text after "Shipping build <i>".
  std::string textEnd = " of the app today, with a changelog.";
  std::optional<RateCaps> rateCaps = {};
  bool realIds = false;
};

// Saves the library's accounts and posts; returns the accounts.
inline std::vector<Account> fillLibrary(WriteTx& tx, const Library& library) {
  std::vector<Account> accounts;
  for (Network network : {Network::x, Network::threads}) {
    Account a;
    a.id = Ids::make("acc");
    a.network = network;
    a.handle = "maker";
    a.status = AccountStatus::connected;
    if (library.rateCaps) a.rateCaps = *library.rateCaps;
    a.createdAt = library.createdAt;
    accounts.push_back(a);
  }
  for (const Account& a : accounts) Docs::save(tx, a);
  for (int i = 0; i < library.posts; ++i) {
    Post p;
    p.id = library.realIds ? Ids::make("post") : "post_" + std::to_string(i);
    p.text = "Shipping build " + std::to_string(i) + library.textEnd;
    p.status = i % 3 == 0 ? PostStatus::draft : PostStatus::scheduled;
    if (i % 3 != 0) p.scheduledAt = library.firstAt + library.spacing * i;
    p.createdAt = library.createdAt;
    p.updatedAt = library.createdAt + std::chrono::milliseconds(i);
    for (const Account& a : accounts) {
      PostTarget t;
      t.id = library.realIds ? Ids::make("tgt") : p.id + "_" + wireString(a.network);
      t.accountId = a.id;
      t.network = a.network;
      t.status = p.scheduledAt ? TargetStatus::queued : TargetStatus::pending;
      p.targets.push_back(std::move(t));
    }
    Docs::save(tx, p);
  }
  return accounts;
}

// The library in the store of a data folder, created if missing.
inline void fillLibrary(const std::filesystem::path& dataDir, const Library& library) {
  std::filesystem::create_directories(dataDir);
  AppDatabase store(AppPaths(dataDir).store());
  store.write([&](WriteTx& tx) { fillLibrary(tx, library); });
}

// ---- Started programs ----
//
// A program a benchmark starts gets exactly the benchmark's folders, never the
// caller's: its environment is the caller's with every folder variable and
// every application variable (LW_*) taken out, then the benchmark's settings,
// each variable once. Appending the settings instead would leave the caller's
// copy first, and the first copy is the one a program reads.

// The variables that say where a program keeps its data, settings, caches and
// sockets, and the home all of them default to.
inline const std::vector<std::string>& folderVariables() {
  static const std::vector<std::string> names{"LW_DATA_DIR",    "HOME",           "XDG_CONFIG_HOME",
                                              "XDG_DATA_HOME",  "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                              "XDG_RUNTIME_DIR"};
  return names;
}

// The name of a NAME=value entry (all of it when it has no "=").
inline std::string_view variableName(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// The environment of a started program: `inherited` (the caller's) without the
// folder variables, the session bus, the LW_* variables and the variables
// `settings` sets, then `settings` in order, a name set twice taking its last
// value. The caller's session bus reaches the person's keyring; without one a
// started program reports the keyring unreachable, which no benchmark needs.
inline std::vector<std::string> childEnvironment(const std::vector<std::string>& inherited,
                                                 const std::vector<std::string>& settings) {
  const auto setHere = [&](std::string_view name) {
    return std::any_of(settings.begin(), settings.end(),
                       [&](const std::string& s) { return variableName(s) == name; });
  };
  const auto& folders = folderVariables();
  std::vector<std::string> env;
  for (const std::string& entry : inherited) {
    const std::string_view name = variableName(entry);
    if (name.rfind("LW_", 0) == 0 || name == "DBUS_SESSION_BUS_ADDRESS" || setHere(name) ||
        std::find(folders.begin(), folders.end(), name) != folders.end())
      continue;
    env.push_back(entry);
  }
  for (const std::string& entry : settings) {
    const auto same = std::find_if(env.begin(), env.end(), [&](const std::string& e) {
      return variableName(e) == variableName(entry);
    });
    if (same != env.end())
      *same = entry;
    else
      env.push_back(entry);
  }
  return env;
}

// Every folder variable, each naming a folder of its own under `root`
// (created, owner-only): data, home, config, share, cache, state and runtime.
inline std::vector<std::string> folderEnvironment(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const std::pair<const char*, const char*> folders[] = {
      {"LW_DATA_DIR", "data"},       {"HOME", "home"},
      {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "share"},
      {"XDG_CACHE_HOME", "cache"},   {"XDG_STATE_HOME", "state"},
      {"XDG_RUNTIME_DIR", "runtime"}};
  std::vector<std::string> env;
  for (const auto& [name, folder] : folders) {
    const fs::path path = root / folder;
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
    env.push_back(std::string(name) + "=" + path.string());
  }
  return env;
}

// The environment of the application started on folders of its own under
// `root` (its data in root/data, its settings in root/config), with the
// stand-in engine and the window system `platform`.
inline std::vector<std::string> appEnvironment(const std::filesystem::path& root,
                                               const std::string& platform = "offscreen") {
  std::vector<std::string> env = folderEnvironment(root);
  env.insert(env.end(), {"QT_QPA_PLATFORM=" + platform,
                         "LW_ENGINE_PATH=" + (buildDir() / "bin" / "larkwell-engine").string(),
                         "LW_SEED_DEMO=1", "LW_TEST=1"});
  return env;
}

// Starts `program` with `args` and the environment childEnvironment makes of
// this process's and `settings`, its standard output to `output`; the child's
// id, or -1.
inline pid_t startProgram(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::vector<std::string>& settings,
                          const std::filesystem::path& output = "/dev/null") {
  std::vector<std::string> inherited;
  for (char** e = environ; *e; ++e) inherited.emplace_back(*e);
  std::vector<std::string> env = childEnvironment(inherited, settings);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  std::vector<std::string> words = args;
  std::vector<char*> argv{path.data()};
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string out = output.string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the child to end; its wait status, or none when it has not ended
// within `timeout`.
inline std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A started program (see startProgram), asked to end and reaped at the end; one
// that has not ended 30 s after SIGTERM is killed.
class Program {
 public:
  Program(const std::filesystem::path& program, const std::vector<std::string>& settings,
          const std::vector<std::string>& args = {},
          const std::filesystem::path& output = "/dev/null")
      : pid_(startProgram(program, args, settings, output)) {}
  ~Program() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!waitForExit(pid_, std::chrono::seconds(30))) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// ---- Fixtures kept between benchmarks ----
//
// A fixture made once and shared by later benchmarks is kept here instead of
// in a function-local static: runBenchmarks destroys the kept fixtures, newest
// first, before it returns, while the program's QApplication and Qt's thread
// storage still exist. A static's destructor runs after both are gone, and a
// widget destroyed then crashes the exit.

inline std::vector<std::shared_ptr<void>>& keptFixtures() {
  static std::vector<std::shared_ptr<void>> kept;
  return kept;
}

// Keeps `fixture` until the benchmarks have run; the fixture itself.
template <class T>
T& keep(std::unique_ptr<T> fixture) {
  T& kept = *fixture;
  keptFixtures().push_back(std::shared_ptr<T>(std::move(fixture)));
  return kept;
}

// Destroys the kept fixtures, the newest first.
inline void releaseKept() {
  auto& kept = keptFixtures();
  while (!kept.empty()) kept.pop_back();
}

// A benchmark program's run: the benchmarks the command line picks, then the
// kept fixtures' release. The caller's QApplication, if any, outlives both.
inline int runBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  releaseKept();
  return 0;
}

}  // namespace larkwell::bench
