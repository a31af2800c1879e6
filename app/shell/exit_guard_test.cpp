// The ways out that bypass the event loop: while a guard is armed, an exit()
// (Qt's X11 platform on a lost display) ends the process at once with its
// status, 1 in place of 0, and an abort (a fatal Qt message) ends by its
// signal; both take the guard's files first, and no exit handler runs. Without a guard, or once it
// is gone, the process ends as it would have.

#include "app/shell/exit_guard.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/foundation_test_support.h"

extern char** environ;

namespace larkwell {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kGuarded = {"lw.sock", "core-api.json", "app.sock"};

void placeGuarded(const fs::path& folder) {
  for (const auto& name : kGuarded) std::ofstream(folder / name) << name;
}

bool anyGuardedLeft(const fs::path& folder) {
  for (const auto& name : kGuarded) {
    if (fs::exists(folder / name)) return true;
  }
  return false;
}

// The files in `folder` other than the guarded ones: what the probe left.
std::set<std::string> leftBehind(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    if (std::find(kGuarded.begin(), kGuarded.end(), name) == kGuarded.end()) names.insert(name);
  }
  return names;
}

TEST(ExitGuard, EndsAtOnceWhenTheProcessEndsWithoutItsEventLoop) {
  struct Case {
    const char* name;
    bool armed;
    std::function<void()> end;
    std::function<bool(int)> status;
  };
  const Case cases[] = {
      {"exit(0): status 1", true, [] { std::exit(0); }, ::testing::ExitedWithCode(1)},
      {"exit(3): status kept", true, [] { std::exit(3); }, ::testing::ExitedWithCode(3)},
      {"fatal message: the abort", true, [] { qFatal("fatal in the test"); },
       ::testing::KilledBySignal(SIGABRT)},
      {"guard gone: exit(0) as usual", false, [] { std::exit(0); }, ::testing::ExitedWithCode(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    placeGuarded(dir.path());
    EXPECT_EXIT(
        {
          std::optional<ExitGuard> guard(std::in_place);
          guard->arm(
              {dir.path() / "lw.sock", dir.path() / "core-api.json", dir.path() / "app.sock"});
          if (!c.armed) guard.reset();
          c.end();
        },
        c.status, "");
    EXPECT_EQ(anyGuardedLeft(dir.path()), !c.armed);
  }
}

struct Ended {
  bool signalled = false;
  int code = -1;  // the status, or the signal
};

// Runs the probe in `folder` the given way, with `env` added to this
// process's environment, and waits for its end.
Ended runProbe(const fs::path& folder, const char* way, const std::vector<std::string>& env) {
  const char* buildDir = std::getenv("LW_BUILD_DIR");
  const std::string probe = (fs::path(buildDir ? buildDir : ".") / "bin" / "exit-guard-probe");
  std::vector<std::string> strings;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("QT_FATAL_", 0) != 0) strings.push_back(entry);
  }
  strings.insert(strings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string folderArg = folder.string();
  std::string wayArg = way;
  std::string probeArg = probe;
  char* argv[] = {probeArg.data(), folderArg.data(), wayArg.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, probe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return {};
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return {};
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  return {false, WEXITSTATUS(status)};
}

// The ends a library or another thread brings about. In each, no exit handler
// registered after the guard runs (a core thread would meet what it destroys),
// a second exit() does not overtake the end, and an abort of any kind (a fatal
// message, as Qt counts it, a failed assert, std::terminate) takes the files
// from whatever thread and still ends by its signal, the handler before the
// guard's still called. A forked child's end is its own.
TEST(ExitGuard, NothingOvertakesTheEnd) {
  struct Case {
    const char* way;
    std::vector<std::string> env;
    Ended ended;
    bool guardedLeft;
    std::set<std::string> left;
  };
  const Case cases[] = {
      // The second exit(7) waits for the end under way; the handler it would
      // run does not run.
      {"second-exit", {}, {false, 1}, false, {}},
      // An atexit handler and a lazy static's destructor registered after
      // the guard; a core thread still reads what the handler frees.
      {"late-handlers", {}, {false, 1}, false, {}},
      {"exit-on-worker", {}, {false, 1}, false, {}},
      {"fatal-on-worker", {}, {true, SIGABRT}, false, {}},
      // Qt makes the second warning or critical fatal, not the first.
      {"warnings-on-worker", {"QT_FATAL_WARNINGS=2"}, {true, SIGABRT}, false, {}},
      {"criticals-on-worker", {"QT_FATAL_CRITICALS=2"}, {true, SIGABRT}, false, {}},
      // Not fatal: the probe goes on to its normal end, the files kept.
      {"warnings-on-worker", {}, {false, 0}, true, {"not-ended"}},
      {"criticals-on-worker", {"QT_FATAL_WARNINGS=1"}, {false, 0}, true, {"not-ended"}},
      {"abort-on-worker", {}, {true, SIGABRT}, false, {}},
      {"terminate-on-worker", {}, {true, SIGABRT}, false, {}},
      {"assert-on-worker", {}, {true, SIGABRT}, false, {}},
      {"abort-with-earlier-handler", {}, {true, SIGABRT}, false, {"earlier-handler-ran"}},
      {"abort-after-crash-reporter", {}, {true, SIGABRT}, false, {"reports"}},
      // The children's exit(0) and abort leave the files; the parent's exit(3)
      // takes them.
      {"fork-children", {}, {false, 3}, false, {}},
      // Once the guard is gone, exit() is the C library's, handlers and all,
      // and an abort leaves the files.
      {"disarmed", {}, {false, 0}, true, {"late-handler-ran"}},
      {"disarmed-abort", {}, {true, SIGABRT}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.way) + (c.env.empty() ? "" : " " + c.env.front()));
    testing::TempDir dir;
    placeGuarded(dir.path());
    const Ended ended = runProbe(dir.path(), c.way, c.env);
    EXPECT_EQ(ended.signalled, c.ended.signalled);
    EXPECT_EQ(ended.code, c.ended.code);
    EXPECT_EQ(anyGuardedLeft(dir.path()), c.guardedLeft);
    EXPECT_EQ(leftBehind(dir.path()), c.left);
  }
}

}  // namespace
}  // namespace larkwell
