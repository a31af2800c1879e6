// The benchmarks' process start: a started program gets the benchmark's
// folders and never the caller's, whatever the caller's environment holds.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/discovery_file.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// Each variable's values in an environment, in order.
std::map<std::string, std::vector<std::string>> byName(const std::vector<std::string>& env) {
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& entry : env) {
    // Only the first "=" separates name from value, so "DBUS_SESSION_BUS_ADDRESS=unix:path=/x"
    // keeps "unix:path=/x" whole. An entry without "=" becomes a name with an empty value, because
    // substr(0, npos) is the entire entry.
    const auto eq = entry.find('=');
    out[entry.substr(0, eq)].push_back(eq == std::string::npos ? "" : entry.substr(eq + 1));
  }
  return out;
}

TEST(ChildEnvironment, TheSettingsReplaceTheCallersVariablesAndItsFoldersStayBehind) {
  struct Case {
    const char* what;
    std::vector<std::string> inherited;
    std::vector<std::string> settings;
    // Compared as a vector, so order counts: the inherited entries that survive come first in
    // their own order, then the settings in theirs.
    std::vector<std::string> expected;
  };
  // In the repeated-name row, HOME=/b/one and LW_TEST=1 are appended first; HOME=/b/two then finds
  // HOME at index 0 and overwrites it there, giving HOME=/b/two, LW_TEST=1. In the row after it,
  // LW=1 stays because the prefix test needs the underscore, while a bare HOME goes because the
  // whole entry counts as its name.
  const Case cases[] = {
      {"folders the settings give replace the caller's, in the settings' place",
       {"LW_DATA_DIR=/me/data", "PATH=/usr/bin", "HOME=/me", "XDG_CONFIG_HOME=/me/.config"},
       {"LW_DATA_DIR=/b/data", "HOME=/b/home", "XDG_CONFIG_HOME=/b/config"},
       {"PATH=/usr/bin", "LW_DATA_DIR=/b/data", "HOME=/b/home", "XDG_CONFIG_HOME=/b/config"}},
      {"folders the settings leave out are not inherited",
       {"XDG_DATA_HOME=/me/share", "XDG_CACHE_HOME=/me/cache", "XDG_STATE_HOME=/me/state",
        "XDG_RUNTIME_DIR=/run/user/1000", "HOME=/me", "LW_DATA_DIR=/me/lw", "DISPLAY=:0"},
       {"QT_QPA_PLATFORM=offscreen"},
       {"DISPLAY=:0", "QT_QPA_PLATFORM=offscreen"}},
      {"the caller's session bus is not inherited",
       {"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", "DISPLAY=:0"},
       {},
       {"DISPLAY=:0"}},
      {"the caller's application variables are not inherited",
       {"LW_ENGINE_SCRIPT={}", "LW_ENGINE_PATH=/me/engine", "LW_TEST=0", "LANG=C.UTF-8"},
       {"LW_TEST=1"},
       {"LANG=C.UTF-8", "LW_TEST=1"}},
      {"any other variable the settings give replaces the caller's",
       {"QT_QPA_PLATFORM=xcb", "TZ=UTC"},
       {"QT_QPA_PLATFORM=offscreen"},
       {"TZ=UTC", "QT_QPA_PLATFORM=offscreen"}},
      {"a name the caller repeats goes entirely",
       {"HOME=/me", "HOME=/other", "QT_QPA_PLATFORM=xcb", "QT_QPA_PLATFORM=wayland"},
       {"HOME=/b/home", "QT_QPA_PLATFORM=offscreen"},
       {"HOME=/b/home", "QT_QPA_PLATFORM=offscreen"}},
      {"a name the settings repeat takes its last value, in its first place",
       {},
       {"HOME=/b/one", "LW_TEST=1", "HOME=/b/two"},
       {"HOME=/b/two", "LW_TEST=1"}},
      {"a variable whose name a folder's only begins keeps its value",
       {"HOMEBREW=/x", "LW=1", "XDG_CONFIG_DIRS=/etc/xdg", "HOME"},
       {},
       {"HOMEBREW=/x", "LW=1", "XDG_CONFIG_DIRS=/etc/xdg"}},
      {"empty values are variables too",
       {"LW_DATA_DIR=", "HOME=", "PATH="},
       {"HOME=/b/home"},
       {"PATH=", "HOME=/b/home"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bench::childEnvironment(c.inherited, c.settings), c.expected) << c.what;
  }
}

TEST(ChildEnvironment, TheApplicationsEnvironmentNamesEveryFolderOnceUnderItsRoot) {
  TempDir dir;
  // The "run" folder need not exist beforehand: folderEnvironment creates each folder, with its
  // parents, while it builds the list.
  const auto env = byName(bench::appEnvironment(dir / "run"));
  for (const std::string& name : bench::folderVariables()) {
    // This has to be an ASSERT: env.at below throws for a name that is missing.
    ASSERT_EQ(env.count(name), 1u) << name;
    // byName collects repeats under one key, so a variable given twice shows up here as two
    // values, not in the count above.
    ASSERT_EQ(env.at(name).size(), 1u) << name;
    const fs::path folder = env.at(name).front();
    EXPECT_EQ(folder.parent_path(), dir / "run") << name;
    EXPECT_TRUE(fs::is_directory(folder)) << name;
    // The mask leaves out the set-id and sticky bits, so exactly rwx for the owner and nothing for
    // group or others is required.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << name;
  }
  // Each folder is a folder of its own.
  std::set<std::string> folders;
  // The parent check above would still pass if two variables shared one folder; a set drops such
  // duplicates, so its size would fall short.
  for (const std::string& name : bench::folderVariables()) folders.insert(env.at(name).front());
  EXPECT_EQ(folders.size(), bench::folderVariables().size());
}

// The caller's own folders and session bus, set in this process's environment
// (as a person's session would have them) for the length of a test.
class CallerFolders {
 public:
  CallerFolders() {
    for (const std::string& name : bench::folderVariables()) {
      // Each folder is named after its variable, such as root()/HOME, so a test can find it again
      // from the name alone.
      const fs::path folder = dir_ / name;
      fs::create_directories(folder);
      set(name, folder.string());
    }
    set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "bus").string());
    set("LW_ENGINE_SCRIPT", R"({"methods":{}})");
  }
  // Restores the environment before the members are destroyed, so no variable still points into
  // dir_ when it goes.
  ~CallerFolders() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  const fs::path& root() const { return dir_.path(); }

 private:
  // Sets a variable, keeping what it held (or that it was unset) for the end.
  void set(const std::string& name, const std::string& value) {
    // Copied into saved_ before setenv runs, since changing the environment can invalidate the
    // pointer getenv returned.
    const char* held = std::getenv(name.c_str());
    // Each name may be set only once per object: a second call would overwrite the caller's value
    // with the test's own.
    saved_[name] = held ? std::optional<std::string>(held) : std::nullopt;
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  TempDir dir_;
  // An empty optional means the variable was unset and gets removed again; an empty string means
  // it was set to nothing and is restored as such.
  std::map<std::string, std::optional<std::string>> saved_;
};

// Every entry under `folder`, recursively.
std::vector<fs::path> contents(const fs::path& folder) {
  std::vector<fs::path> out;
  // The iterator throws when the folder does not exist, so an empty result means the folder is
  // there and holds nothing.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) out.push_back(entry.path());
  return out;
}

// The NAME=value entries of a NUL- or line-separated environment dump.
std::vector<std::string> entries(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    // Without a trailing separator find returns npos, which min clamps to the text's end, so the
    // last entry is still taken. For "A=1\nB=2", end is 3, then 7, and at = 8 stops the loop.
    const size_t end = std::min(text.find(separator, at), text.size());
    // Skips empty pieces, such as those between two adjacent separators.
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Reads to the end of the stream instead of asking for the size first, which matters for /proc
  // files, as they report a size of 0. A file that cannot be opened gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a started program sees of the folders: the benchmark's, each once, and
// no session bus.
void expectOnlyTheBenchmarksFolders(const std::vector<std::string>& seen, const fs::path& root,
                                    const fs::path& callerRoot) {
  // A failed ASSERT in this helper returns from the helper only; the calling test carries on.
  const auto env = byName(seen);
  for (const std::string& name : bench::folderVariables()) {
    ASSERT_EQ(env.count(name), 1u) << name;
    ASSERT_EQ(env.at(name).size(), 1u) << name;
    EXPECT_EQ(fs::path(env.at(name).front()).parent_path(), root) << name;
  }
  // CallerFolders sets this variable and appEnvironment does not, so finding it would mean it was
  // inherited.
  EXPECT_EQ(env.count("LW_ENGINE_SCRIPT"), 0u);
  EXPECT_EQ(env.count("DBUS_SESSION_BUS_ADDRESS"), 0u);
  // Looks through whole entries, so a caller's path is caught under any variable, also in the
  // middle of a value. This relies on root and callerRoot being in separate temporary folders.
  for (const std::string& entry : seen)
    EXPECT_EQ(entry.find(callerRoot.string()), std::string::npos) << entry;
}

TEST(StartProgram, AProgramSeesTheBenchmarksFoldersAndNotTheCallers) {
  // Must exist before the program starts, because startProgram copies this process's environment
  // at the call.
  CallerFolders caller;
  TempDir dir;
  const fs::path output = dir / "env.txt";
  // Run without arguments, env prints its environment one entry per line, which lands in the
  // output file.
  const pid_t pid =
      bench::startProgram("/usr/bin/env", {}, bench::appEnvironment(dir / "run"), output);
  ASSERT_GT(pid, 0);
  // Waiting for the exit also guarantees that the output is complete before it is read.
  const auto status = bench::waitForExit(pid, 60s);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  const auto seen = entries(readAll(output), '\n');
  expectOnlyTheBenchmarksFolders(seen, dir / "run", caller.root());
  // The rest of the caller's environment is passed on.
  const char* path = std::getenv("PATH");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(byName(seen)["PATH"], std::vector<std::string>{path});
}

TEST(StartProgram, TheApplicationRunsOnTheBenchmarksFoldersAndLeavesTheCallersAlone) {
  const fs::path app = bench::buildDir() / "bin" / "larkwell";
  ASSERT_TRUE(fs::exists(app)) << app;
  CallerFolders caller;
  TempDir dir;
  const fs::path root = dir / "run";
  // Declared after caller and dir, so it is destroyed first: the application has ended before its
  // folders and the changed environment go.
  bench::Program larkwell(app, bench::appEnvironment(root));
  ASSERT_GT(larkwell.pid(), 0);
  // The application announces its socket in its data folder once it serves.
  const fs::path discovery = root / "data" / "core-api.json";
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  while (!fs::exists(discovery) && std::chrono::steady_clock::now() < deadline) {
    // A zero timeout checks once without waiting, so an application that ends early fails the test
    // at once instead of after the full deadline.
    ASSERT_FALSE(bench::waitForExit(larkwell.pid(), 0ms).has_value()) << "the application ended";
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(fs::exists(discovery));
  const auto info = JSONCoding::decode<CoreAPIInfo>(readAll(discovery));
  // Ties the discovery file to the process started here.
  EXPECT_EQ(info.pid, larkwell.pid());
  EXPECT_EQ(fs::path(info.socketPath).parent_path(), root / "data");

  // The kernel shows the environment the process was started with, entries separated by NUL, so
  // this tests what startProgram passed on.
  const auto seen = entries(readAll("/proc/" + std::to_string(larkwell.pid()) + "/environ"), '\0');
  expectOnlyTheBenchmarksFolders(seen, root, caller.root());
  // Nothing was written to the caller's folders.
  for (const std::string& name : bench::folderVariables())
    EXPECT_EQ(contents(caller.root() / name), std::vector<fs::path>{}) << name;
}

}  // namespace
}  // namespace larkwell
