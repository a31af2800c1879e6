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
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
// scheduled, post i at firstAt + i * spacing.
struct Library {
  int posts = 0;
  Timestamp createdAt = {};
  Timestamp firstAt = {};
  std::chrono::minutes spacing{1};
  // The post's text after "Shipping build <i>".
  std::string textEnd = " of the app today, with a changelog.";
  std::optional<RateCaps> rateCaps = {};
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
    p.id = "post_" + std::to_string(i);
    p.text = "Shipping build " + std::to_string(i) + library.textEnd;
    p.status = i % 3 == 0 ? PostStatus::draft : PostStatus::scheduled;
    if (i % 3 != 0) p.scheduledAt = library.firstAt + library.spacing * i;
    p.createdAt = library.createdAt;
    p.updatedAt = library.createdAt + std::chrono::milliseconds(i);
    for (const Account& a : accounts) {
      PostTarget t;
      t.id = p.id + "_" + wireString(a.network);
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

// The environment of the application started on a folder of its own: the
// data in root/data, the home and settings folders beside it, the stand-in
// engine, and the window system `platform`.
inline std::vector<std::string> appEnvironment(const std::filesystem::path& root,
                                               const std::string& platform = "offscreen") {
  return {"QT_QPA_PLATFORM=" + platform,
          "LW_DATA_DIR=" + (root / "data").string(),
          "HOME=" + (root / "home").string(),
          "XDG_CONFIG_HOME=" + (root / "config").string(),
          "LW_ENGINE_PATH=" + (buildDir() / "bin" / "larkwell-engine").string(),
          "LW_SEED_DEMO=1",
          "LW_TEST=1"};
}

// Starts `program` with `args`, this process's environment plus `extraEnv`,
// and its standard output on /dev/null; the child's id, or -1.
inline pid_t spawnProgram(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  std::vector<std::string> words = args;
  std::vector<char*> argv{path.data()};
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A spawned program that is terminated and reaped at the end.
class Program {
 public:
  Program(const std::filesystem::path& program, const std::vector<std::string>& extraEnv)
      : pid_(spawnProgram(program, {}, extraEnv)) {}
  ~Program() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace larkwell::bench
