// The application as a process: how it quits (a signal runs the quit
// sequence: the core stops, its engine with it, then the process exits 0),
// how it ends when its display goes away under an agent's writes, and how a
// second launch on the same data folder hands over and exits; what an idle
// window keeps mapped.

#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "app/shell/instance_channel.h"
#include "app/shell/shell_test_support.h"
#include "core/agents/instance_lock.h"
#include "core/engine/engine_test_support.h"
#include "core/foundation/discovery_file.h"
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
    process.setProcessChannelMode(keepErrors ? QProcess::ForwardedOutputChannel
                                             : QProcess::ForwardedChannels);
    process.start(QString::fromStdString(appPath().string()), {});
    ASSERT_TRUE(process.waitForStarted(kPatienceMs)) << process.errorString().toStdString();
  }
  pid_t pid() const { return pid_t(process.processId()); }
  void signal(int number) { ASSERT_EQ(::kill(pid(), number), 0); }
  bool finished() { return process.waitForFinished(kPatienceMs * 3); }

  QProcessEnvironment environment;
  QProcess process;
  // Standard error is kept for the test to read, not passed on.
  bool keepErrors = false;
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

// A virtual X server of its own (the first free display number), which the
// test can take away from the application at any moment.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const fs::path& folder) : numberFile_(folder / "display") {
    // Xvfb writes the number it chose to the descriptor once it accepts clients.
    process_.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("exec Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 "
                                   "3>\"$0\""),
                    QString::fromStdString(numberFile_.string())});
  }
  ~VirtualDisplay() {
    process_.kill();
    process_.waitForFinished(kPatienceMs);
  }
  // ":N" once the server accepts clients; empty when it never started.
  std::string name() {
    std::string number;
    eventually([&] {
      std::ifstream in(numberFile_);
      return static_cast<bool>(std::getline(in, number)) && !number.empty();
    });
    return number.empty() ? std::string() : ":" + number;
  }
  // Ends the server as a logout or a display-server restart does; it removes
  // its socket and lock files on the way.
  void end() { process_.terminate(); }

 private:
  fs::path numberFile_;
  QProcess process_;
};

// An agent's connection to the application's socket: one request line out,
// its reply line in.
class AgentLine {
 public:
  explicit AgentLine(const CoreAPIInfo& info) {
    socket_.connectToServer(QString::fromStdString(info.socketPath));
    connected_ = socket_.waitForConnected(kPatienceMs);
  }
  bool connected() const { return connected_; }
  // The reply; none once the connection has ended.
  std::optional<Json> call(const std::string& method, const Json& params) {
    const Json request{{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", params}};
    socket_.write(QByteArray::fromStdString(request.dump() + "\n"));
    if (!socket_.waitForBytesWritten(kPatienceMs) && socket_.bytesToWrite() > 0) return {};
    while (!socket_.canReadLine()) {
      if (!socket_.waitForReadyRead(kPatienceMs)) return {};
    }
    return Json::parse(socket_.readLine().toStdString(), nullptr, false);
  }

 private:
  QLocalSocket socket_;
  bool connected_ = false;
  int id_ = 0;
};

std::optional<CoreAPIInfo> readDiscovery(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return {};
  try {
    return JSONCoding::decode<CoreAPIInfo>(line);
  } catch (const std::exception&) {
    return {};
  }
}

// A greeted agent connection to the application on the folder, once its
// discovery file is written.
std::unique_ptr<AgentLine> greetedAgent(const Folders& folders) {
  std::optional<CoreAPIInfo> info;
  if (!eventually([&] { return (info = readDiscovery(folders.discovery())).has_value(); }))
    return {};
  auto agent = std::make_unique<AgentLine>(*info);
  if (!agent->connected()) return {};
  const auto hello = agent->call("session.hello", {{"token", info->token}, {"client", "test"}});
  if (!hello || !hello->contains("result")) return {};
  return agent;
}

TEST(AppProcess, LosingTheDisplayDuringAgentWritesEndsAsAQuitDoes) {
  Folders folders;
  VirtualDisplay display(folders.dir.path());
  const std::string displayName = display.name();
  ASSERT_FALSE(displayName.empty()) << "Xvfb did not start";

  AppProcess app(folders.dir.path(), Json::object());
  // The demo workspace, as a new user tries it.
  QProcess seed;
  seed.setProcessEnvironment(app.environment);
  seed.start(QString::fromStdString((appPath().parent_path() / "larkwell-demo-seed").string()), {});
  ASSERT_TRUE(seed.waitForFinished(kPatienceMs * 3));
  ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();
  app.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  app.environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(displayName));
  app.start();
  std::optional<pid_t> engine;
  ASSERT_TRUE(eventually(
      [&] { return (engine = childRunning(app.pid(), testing::standinPath())).has_value(); }));
  auto agent = greetedAgent(folders);
  ASSERT_TRUE(agent);
  const auto accounts = agent->call("accounts.list", Json::object());
  ASSERT_TRUE(accounts && !(*accounts)["result"]["items"].empty()) << accounts->dump();
  const std::string accountId = (*accounts)["result"]["items"][0]["id"];

  // Drafts go in one after another; the display goes away after the first
  // twenty, and the writes go on until the application has gone.
  std::vector<std::string> acknowledged;
  for (int i = 0;; ++i) {
    if (i == 20) display.end();
    const auto reply = agent->call(
        "drafts.create", {{"text", "Written while the display goes: " + std::to_string(i)},
                          {"targets", Json::array({{{"accountId", accountId}}})}});
    if (!reply) break;
    if (reply->contains("result")) acknowledged.push_back((*reply)["result"]["id"]);
    ASSERT_LT(i, 100000) << "the application kept running without its display";
  }
  ASSERT_TRUE(app.finished());
  EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << "the application crashed";
  EXPECT_EQ(app.process.exitCode(), 1);
  // The engine goes with its parent.
  EXPECT_TRUE(eventually([&] { return gone(*engine); }));
  for (const fs::path& file : {folders.discovery(), folders.data() / "lw.sock",
                               InstanceChannel::socketPath(folders.data())}) {
    EXPECT_FALSE(fs::exists(file)) << file << " was left behind";
  }
  ASSERT_GE(acknowledged.size(), 20u);

  // The next launch has every acknowledged draft.
  AppProcess relaunched(folders.dir.path(), Json::object());
  relaunched.start();
  auto reader = greetedAgent(folders);
  ASSERT_TRUE(reader);
  const auto drafts = reader->call("drafts.list", Json::object());
  ASSERT_TRUE(drafts && drafts->contains("result"));
  std::set<std::string> stored;
  for (const auto& item : (*drafts)["result"]["items"])
    stored.insert(item["id"].get<std::string>());
  for (const auto& id : acknowledged) EXPECT_TRUE(stored.count(id)) << id << " was lost";
  relaunched.signal(SIGTERM);
  ASSERT_TRUE(relaunched.finished());
  EXPECT_EQ(relaunched.process.exitCode(), 0);
}

// A TZ that names no zone the system knows runs the application on UTC, and
// the launch says so, once.
TEST(AppProcess, AnUnknownTzIsSaidAtLaunch) {
  Folders folders;
  AppProcess app(folders.dir.path(), Json::object());
  app.environment.insert(QStringLiteral("TZ"), QStringLiteral("Nowhere/Else"));
  app.keepErrors = true;
  app.start();
  ASSERT_TRUE(eventually([&] { return fs::exists(folders.discovery()); }));
  app.signal(SIGTERM);
  ASSERT_TRUE(app.finished());
  EXPECT_EQ(app.process.exitCode(), 0);
  const std::string errors = app.process.readAllStandardError().toStdString();
  const std::string notice =
      "Larkwell: TZ names no time zone this system knows (\"Nowhere/Else\"), so times are "
      "shown and read in UTC\n";
  const auto first = errors.find(notice);
  EXPECT_NE(first, std::string::npos) << errors;
  EXPECT_EQ(errors.find(notice, first + 1), std::string::npos) << errors;
}

}  // namespace
}  // namespace larkwell
