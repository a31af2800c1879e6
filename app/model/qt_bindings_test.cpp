// The model's Qt side: the main executor on the event loop, the signals
// adapter, and logind's sleep signal on a private bus.

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include "app/model/app_model.h"
#include "app/model/app_model_signals.h"
#include "app/model/model_test_support.h"
#include "app/model/qt_main_executor.h"
#include "app/model/sleep_watcher.h"
#include "core/foundation/ids.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

// Made on the first call and kept until the process ends. QCoreApplication keeps references to
// argc and argv rather than copies, so they are static as well and stay valid as long as the
// application does.
QCoreApplication& qtApplication() {
  static int argc = 1;
  static char name[] = "model_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs the Qt event loop until `done()` holds, at most kPatience.
bool spinUntil(const std::function<bool()>& done) {
  qtApplication();
  QTimer wake;  // so that the deadline is seen even when nothing arrives
  // The call below blocks until some event arrives. With a tick every 50 ms the condition and the
  // deadline are looked at again about that often, even on a quiet loop.
  wake.start(50);
  const auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
  // The condition is tested before the deadline and before any event is handled, so one that
  // already holds returns true at once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

TEST(QtMainExecutor, RunsPostsInOrderAndTimersOnTheEventLoopThread) {
  qtApplication();
  QtMainExecutor main;
  std::vector<int> ran;
  std::thread::id ranOn;
  std::thread other([&] {
    main.post([&] {
      ran.push_back(1);
      ranOn = std::this_thread::get_id();
    });
    main.post([&] { ran.push_back(2); });
  });
  // Both posts are made before this thread sets its timers. The loop does not turn until
  // spinUntil, so what they write is read on the same thread.
  other.join();
  const TimerId cancelled =
      main.postAfter(std::chrono::milliseconds(10), [&] { ran.push_back(9); });
  // The cancelled timer was due at 10 ms, ahead of the one at 20 ms. Had it still fired, the list
  // would reach three items as 1, 2, 9 and the comparison below would fail.
  main.cancel(cancelled);
  main.postAfter(std::chrono::milliseconds(20), [&] { ran.push_back(3); });
  ASSERT_TRUE(spinUntil([&] { return ran.size() >= 3; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(AppModelSignals, OneSignalPerRealChange) {
  qtApplication();
  testing::ModelHarness harness;
  // A plain file stands where the data directory's parent would be, so no directory can be made
  // beneath it. The temporary stream closes at the end of this statement, before the model is
  // built.
  std::ofstream(harness.root() / "file") << "x";
  harness.environment["LW_DATA_DIR"] = (harness.root() / "file" / "data").string();
  AppModel model(harness.setup());
  AppModelSignals notifier(model);
  int posts = 0, inspector = 0, selection = 0;
  QObject::connect(&notifier, &AppModelSignals::postsChanged, [&] { ++posts; });
  QObject::connect(&notifier, &AppModelSignals::showInspectorChanged, [&] { ++inspector; });
  QObject::connect(&notifier, &AppModelSignals::selectedPostIdsChanged, [&] { ++selection; });
  Post p;
  p.id = "post_1";
  model.setPosts({p});
  // The same list again is no change: the count of posts signals stays at 1.
  model.setPosts({p});
  // Selecting a post is expected to signal twice over: once for the selection and once for the
  // inspector.
  model.setSelectedPostIds({"post_1"});
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(selection, 1);
  EXPECT_EQ(inspector, 1);
}

TEST(SettingsUserDefaults, FlagsOutliveTheirInstance) {
  testing::TempDir dir;
  const std::string file = (dir.path() / "Larkwell.conf").string();
  {
    // This instance ends with the block, so the values read afterwards come through a second
    // instance on the same file.
    SettingsUserDefaults defaults(file);
    EXPECT_FALSE(defaults.flag("LWOnboardingDone"));
    defaults.setFlag("LWOnboardingDone", true);
    // A flag stored as false and one never stored both read as false below.
    defaults.setFlag("LWAskedHeardFrom", false);
  }
  const SettingsUserDefaults reread(file);
  EXPECT_TRUE(reread.flag("LWOnboardingDone"));
  EXPECT_FALSE(reread.flag("LWAskedHeardFrom"));
  EXPECT_FALSE(reread.flag("LWNeverSet"));
}

// A D-Bus daemon of the test's own, ended with the test.
class PrivateBus {
 public:
  PrivateBus() {
    // With --fork the daemon goes on in the background while the command itself ends, so pclose
    // does not wait for the bus to stop. The address is read first, then the process id.
    FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!out) return;
    char line[512];
    if (std::fgets(line, sizeof line, out)) address_ = trimmed(line);
    if (std::fgets(line, sizeof line, out)) pid_ = trimmed(line).toInt();
    ::pclose(out);
  }
  ~PrivateBus() {
    // The id stays 0 when the daemon did not start or its line was no number. The check matters
    // because kill with 0 would signal the test's whole process group.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  const QString& address() const { return address_; }
  // A new connection: Qt shares connections by name within a process, so
  // each takes a name of its own.
  QDBusConnection connect(const QString& name) const {
    // Counted across all buses in the process: the first two connections might be "logind1" and
    // "watcher2".
    static int made = 0;
    return QDBusConnection::connectToBus(address_, name + QString::number(++made));
  }

 private:
  static QString trimmed(const char* text) { return QString::fromUtf8(text).trimmed(); }
  QString address_;
  pid_t pid_ = 0;
};

// logind's side: owns its bus name and sends PrepareForSleep.
class FakeLogind {
 public:
  explicit FakeLogind(const PrivateBus& bus) : connection_(bus.connect("logind")) {
    // Fails when the connection is down or the name is already owned, which the tests check before
    // they send anything.
    registered_ = connection_.registerService(QStringLiteral("org.freedesktop.login1"));
  }
  bool registered() const { return registered_; }
  void prepareForSleep(bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    // The argument is true just before a suspend and false after the wake.
    signal << sleeping;
    connection_.send(signal);
  }

 private:
  QDBusConnection connection_;
  bool registered_ = false;
};

TEST(SleepWatcher, EveryWakeCallsOnceAndASuspendNever) {
  qtApplication();
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  FakeLogind logind(bus);
  ASSERT_TRUE(logind.registered());
  int wakes = 0;
  SleepWatcher watcher(bus.connect("watcher"), [&] { ++wakes; });
  // The watcher has to be listening before the first signal goes out, as the bus does not keep
  // signals for later subscribers.
  ASSERT_TRUE(watcher.connected());
  logind.prepareForSleep(true);
  logind.prepareForSleep(false);
  ASSERT_TRUE(spinUntil([&] { return wakes >= 1; }));
  // One more wake: the suspend before the first was ignored, in order.
  logind.prepareForSleep(false);
  ASSERT_TRUE(spinUntil([&] { return wakes >= 2; }));
  EXPECT_EQ(wakes, 2);
}

TEST(SleepWatcher, AWakeRunsOneSchedulerTickOfTheModelsRuntime) {
  qtApplication();
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  FakeLogind logind(bus);
  ASSERT_TRUE(logind.registered());

  testing::ModelHarness harness;
  AppModel::Setup setup = harness.setup();
  // Puts the model's main-thread work on the Qt loop, the one spinUntil turns and the bus signals
  // arrive on.
  setup.main = std::make_shared<QtMainExecutor>();
  // Only the start's own tick and the wake's: no periodic tick in the test's time.
  setup.schedulerInterval = std::chrono::hours(1);
  // The bus is captured by reference; it is declared before the model and so outlives it.
  setup.watchWake = [&bus](std::function<void()> onWake) -> std::unique_ptr<WakeWatch> {
    return std::make_unique<SleepWatcher>(bus.connect("app"), std::move(onWake));
  };
  AppModel model(std::move(setup));
  ASSERT_TRUE(model.runtime()) << model.startupError().value_or("");
  model.start();
  // The post is stored only after this wait. Were it published by the start's own tick, the test
  // would say nothing about the wake.
  ASSERT_TRUE(spinUntil([&] { return model.updateStatus().has_value(); }));

  // A post due now, stored without a word to the scheduler.
  Account x;
  x.id = Ids::make("acc");
  x.network = Network::x;
  x.handle = x.displayName = "maker";
  x.status = AccountStatus::connected;
  x.rateCaps = RateCaps{1000, 1000, 0};
  Post due;
  due.id = Ids::make("post");
  due.text = "Launch day";
  due.status = PostStatus::scheduled;
  // One second in the past, so the post is already due at whichever tick comes next.
  due.scheduledAt = SystemClock().now() - std::chrono::seconds(1);
  PostTarget target;
  target.id = Ids::make("tgt");
  target.accountId = x.id;
  target.network = Network::x;
  target.status = TargetStatus::queued;
  due.targets.push_back(target);
  // Account and post go in with one transaction, so no reader finds the post without the account
  // its target names.
  model.runtime()->database().write([&](WriteTx& tx) {
    Docs::save(tx, x);
    Docs::save(tx, due);
  });

  logind.prepareForSleep(false);
  const auto published = [&] {
    const auto p = model.post(due.id);
    return p && p->status == PostStatus::published;
  };
  // An expectation rather than an assertion: a post that never goes out still lets the test reach
  // the shutdown below.
  EXPECT_TRUE(spinUntil(published));
  bool stopped = false;
  // The callback writes to a local variable and may come later through the loop, so the test keeps
  // the loop turning until it has run.
  model.shutdown([&] { stopped = true; });
  EXPECT_TRUE(spinUntil([&] { return stopped; }));
}

}  // namespace
}  // namespace larkwell
