// The application as a process: how it quits (a signal runs the quit
// sequence: the core stops, its engine with it, then the process exits 0) and
// how a second launch on the same data folder hands over and exits; what an
// idle window keeps mapped.

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>

#include "app/shell/instance_channel.h"
#include "app/shell/shell_test_support.h"
#include "core/agents/instance_lock.h"
#include "core/engine/engine_test_support.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::kPatience;
using testing::TempDir;

using testing::kPatienceMs;

fs::path appPath() {
  const char* dir = std::getenv("LW_BUILD_DIR");
  return fs::path(dir ? dir : ".") / "bin" / "larkwell";
}

// Polls `done` until it holds or the deadline passes.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds patience = kPatience * 3) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The running, not yet reaped child of `parent` that runs `executable`.
std::optional<pid_t> childRunning(pid_t parent, const fs::path& executable) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
    if (ppid != parent || state == 'Z') continue;
    std::error_code ec;
    if (fs::read_symlink(entry.path() / "exe", ec) == fs::canonical(executable, ec)) {
      return pid_t(std::stol(name));
    }
  }
  return std::nullopt;
}

// Whether the process is gone (or only a zombie waiting to be reaped).
bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

class AppProcess {
 public:
  AppProcess(const fs::path& folder, const Json& engineScript) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LW_DATA_DIR"), QString::fromStdString((folder / "data").string()));
    env.insert(QStringLiteral("HOME"), QString::fromStdString((folder / "home").string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
               QString::fromStdString((folder / "config").string()));
    env.insert(QStringLiteral("LW_ENGINE_PATH"),
               QString::fromStdString(testing::standinPath().string()));
    env.insert(QStringLiteral("LW_ENGINE_SCRIPT"),
               QString::fromStdString(JSONCoding::dump(engineScript)));
    env.insert(QStringLiteral("LW_SEED_DEMO"), QStringLiteral("1"));
    env.insert(QStringLiteral("LW_TEST"), QStringLiteral("1"));
    fs::create_directories(folder / "home");
    environment = env;
  }

  void start() {
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QString::fromStdString(appPath().string()), {});
    ASSERT_TRUE(process.waitForStarted(kPatienceMs)) << process.errorString().toStdString();
  }
  pid_t pid() const { return pid_t(process.processId()); }
  void signal(int number) { ASSERT_EQ(::kill(pid(), number), 0); }
  bool finished() { return process.waitForFinished(kPatienceMs * 3); }

  QProcessEnvironment environment;
  QProcess process;
};

struct Folders {
  TempDir dir;
  fs::path data() const { return dir.path() / "data"; }
  fs::path discovery() const { return data() / "core-api.json"; }
};

TEST(AppProcess, QuitWaitsForTheCoreToStopItsEngine) {
  Folders folders;
  // The engine takes three seconds to answer the shutdown request.
  AppProcess app(folders.dir.path(), Json{{"methods", {{"engine.shutdown", {{"delayMs", 3000}}}}}});
  app.start();
  std::optional<pid_t> engine;
  ASSERT_TRUE(eventually(
      [&] { return (engine = childRunning(app.pid(), testing::standinPath())).has_value(); }));
  ASSERT_TRUE(eventually([&] { return fs::exists(folders.discovery()); }));

  app.signal(SIGTERM);
  app.signal(SIGINT);  // a second request starts no second stop
  ASSERT_TRUE(app.finished());
  EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.process.exitCode(), 0);
  EXPECT_TRUE(gone(*engine));
  // The stop ran to its end: the discovery file is removed only there.
  EXPECT_FALSE(fs::exists(folders.discovery()));
}

TEST(AppProcess, AQuitDuringStartWaitsForTheStartThenStops) {
  Folders folders;
  // The engine's greeting takes three seconds: the start is still under way.
  AppProcess app(folders.dir.path(), Json{{"methods", {{"engine.hello", {{"delayMs", 3000}}}}}});
  app.start();
  std::optional<pid_t> engine;
  ASSERT_TRUE(eventually(
      [&] { return (engine = childRunning(app.pid(), testing::standinPath())).has_value(); }));
  app.signal(SIGTERM);
  ASSERT_TRUE(app.finished());
  EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.process.exitCode(), 0);
  EXPECT_TRUE(gone(*engine));
  EXPECT_FALSE(fs::exists(folders.discovery()));
}

TEST(AppProcess, ASecondLaunchHandsOverToTheRunningInstanceAndExits) {
  Folders folders;
  AppProcess first(folders.dir.path(), Json::object());
  first.start();
  ASSERT_TRUE(eventually([&] { return fs::exists(InstanceChannel::socketPath(folders.data())); }));

  AppProcess second(folders.dir.path(), Json::object());
  second.start();
  ASSERT_TRUE(second.finished());
  EXPECT_EQ(second.process.exitCode(), 0);
  // The first keeps running, the folder still its own.
  EXPECT_EQ(first.process.state(), QProcess::Running);
  EXPECT_THROW(InstanceLock::acquire(folders.data()), std::exception);

  first.signal(SIGTERM);
  ASSERT_TRUE(first.finished());
  EXPECT_EQ(first.process.exitCode(), 0);
}

// Whether the process has a file whose name contains `part` mapped.
bool maps(pid_t pid, std::string_view part) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(AppProcess, AWindowWithoutMediaNeverLoadsTheMediaLibraries) {
  Folders folders;
  AppProcess app(folders.dir.path(), Json::object());
  app.start();
  ASSERT_TRUE(eventually([&] { return fs::exists(folders.discovery()); }));
  ASSERT_TRUE(eventually([&] { return fs::exists(InstanceChannel::socketPath(folders.data())); }));
  // Started, library read, window shown: libvips and FFmpeg (and the dozens of
  // libraries they pull in) wait until a picture or a clip is touched.
  EXPECT_TRUE(maps(app.pid(), "libQt6Widgets"));
  EXPECT_FALSE(maps(app.pid(), "larkwell-media.so"));
  EXPECT_FALSE(maps(app.pid(), "libvips"));
  EXPECT_FALSE(maps(app.pid(), "libavcodec"));
  app.signal(SIGTERM);
  ASSERT_TRUE(app.finished());
  EXPECT_EQ(app.process.exitCode(), 0);
}

TEST(AppProcess, ASecondLaunchAsksTheHolderToShowItself) {
  Folders folders;
  fs::create_directories(folders.data());
  auto lock = InstanceLock::acquire(folders.data());
  int shown = 0;
  InstanceChannel channel([&] { ++shown; });
  ASSERT_TRUE(channel.listen(folders.data()));

  AppProcess second(folders.dir.path(), Json::object());
  second.start();
  const auto deadline = std::chrono::steady_clock::now() + kPatience * 3;
  while (second.process.state() != QProcess::NotRunning &&
         std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    second.process.waitForFinished(20);
  }
  ASSERT_EQ(second.process.state(), QProcess::NotRunning);
  EXPECT_EQ(second.process.exitCode(), 0);
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace larkwell
