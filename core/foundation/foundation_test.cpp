#include <sys/stat.h>
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "core/foundation/app_paths.h"
#include "core/foundation/clock.h"
#include "core/foundation/counted.h"
#include "core/foundation/event_hub.h"
#include "core/foundation/executors.h"
#include "core/foundation/foundation_test_support.h"
#include "core/foundation/ids.h"
#include "core/foundation/locked.h"

namespace larkwell {
namespace {
namespace fs = std::filesystem;

TEST(Ids, ShapeIsPrefixAndTwentyHexDigitsOfAVersion4Uuid) {
  const std::regex shape("post_[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{3}");
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(std::regex_match(Ids::make("post"), shape));
  EXPECT_EQ(Ids::make("").size(), 21u);
  EXPECT_EQ(Ids::make("").front(), '_');
  EXPECT_NE(Ids::make("op"), Ids::make("op"));
}

TEST(Counted, Forms) {
  EXPECT_EQ(counted(1, "post"), "1 post");
  EXPECT_EQ(counted(0, "post"), "0 posts");
  EXPECT_EQ(counted(3, "saved post"), "3 saved posts");
  EXPECT_EQ(counted(-1, "post"), "-1 posts");
  EXPECT_EQ(counted(1, "account", "accounts"), "1 account");
  EXPECT_EQ(counted(2, "reply", "replies"), "2 replies");
}

TEST(Locked, FailingBodyLeavesBoxUsableWithItsWrites) {
  Locked<int> box(1);
  EXPECT_THROW(box.withLock([](int& v) {
    v = 5;
    throw std::runtime_error("fail");
  }),
               std::runtime_error);
  EXPECT_EQ(box.current(), 5);
  EXPECT_EQ(box.withLock([](int& v) { return ++v; }), 6);
}

TEST(ManualClock, MovesOnlyWhenTold) {
  using namespace std::chrono_literals;
  ManualClock clock(Timestamp{1000});
  const auto start = clock.monotonic();
  EXPECT_EQ(clock.now().ms, 1000);
  clock.advance(1500ms);
  EXPECT_EQ(clock.now().ms, 2500);
  EXPECT_EQ(clock.monotonic() - start, 1500ms);
  // Turning the wall clock back or setting it leaves the monotonic reading alone.
  clock.advance(-2s);
  EXPECT_EQ(clock.now().ms, 500);
  clock.set(Timestamp{42});
  EXPECT_EQ(clock.now().ms, 42);
  EXPECT_EQ(clock.monotonic() - start, 1500ms);
  EXPECT_EQ(clock.deadlineAfter(-5s), clock.monotonic());
}

// A wait against a manual clock ends when the clock is moved past its deadline,
// not when real time passes.
TEST(ManualClock, WaitsEndWhenTheClockMoves) {
  using namespace std::chrono_literals;
  ManualClock clock(Timestamp{0});
  std::mutex mutex;
  std::condition_variable cv;
  const auto deadline = clock.deadlineAfter(10min);
  std::thread mover([&] {
    std::this_thread::sleep_for(50ms);
    clock.advance(10min);
  });
  std::unique_lock lock(mutex);
  EXPECT_FALSE(waitUntil(clock, cv, lock, deadline, [] { return false; }));
  EXPECT_GE(clock.monotonic(), deadline);
  lock.unlock();
  mover.join();
}

// Waits of an hour on the clock, each in a thread of its own; the hour never
// passes in real time, so a wait that misses the clock's wake-up shows as a
// wait that does not end within the test's patience.
class ClockWait {
 public:
  explicit ClockWait(
      const AppClock& clock, std::function<bool()> ready = [] { return false; })
      : ready_(std::move(ready)) {
    // The deadline is set here, before the test can move the clock.
    result_ = std::async(
        std::launch::async, [this, &clock, deadline = clock.deadlineAfter(std::chrono::hours(1))] {
          std::unique_lock lock(mutex);
          return waitUntil(clock, cv, lock, deadline, [this] { return abandoned_ || ready_(); });
        });
  }
  // A wait that failed to end is let go, so a failure cannot hang the test.
  ~ClockWait() {
    {
      std::lock_guard lock(mutex);
      abandoned_ = true;
    }
    cv.notify_all();
  }
  // The wait's result, or nothing when it has not ended within the patience.
  std::optional<bool> result() {
    if (result_.wait_for(testing::kPatience) != std::future_status::ready) return std::nullopt;
    return result_.get();
  }

  std::mutex mutex;
  std::condition_variable cv;

 private:
  std::function<bool()> ready_;
  bool abandoned_ = false;
  std::future<bool> result_;
};

// Waits until `clock` has `count` waiters registered.
bool waitersReach(const AppClock& clock, size_t count) {
  const auto giveUp = std::chrono::steady_clock::now() + testing::kPatience;
  while (clock.waiterCount() != count) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

// Moving a manual clock past a deadline ends the wait at once, whichever of
// the two threads comes first: run many times to meet the moment between the
// waiter's reading of the clock and its wait.
TEST(ClockWaits, AManualClockMovedPastTheDeadlineEndsTheWait) {
  for (int i = 0; i < 500; ++i) {
    SCOPED_TRACE(i);
    ManualClock clock(Timestamp{0});
    ClockWait wait(clock);
    if (i % 2 == 1) {
      ASSERT_TRUE(waitersReach(clock, 1));
    }
    clock.advance(std::chrono::hours(1));
    ASSERT_EQ(wait.result(), std::optional<bool>(false));
    EXPECT_EQ(clock.waiterCount(), 0u);
  }
}

// Setting the wall clock wakes waiters too: what they wait for may be
// computed from it. Some moves leave the deadline far off; the wait goes on
// until its condition holds.
TEST(ClockWaits, AMoveOfTheClockMakesTheWaiterLookAgain) {
  ManualClock clock(Timestamp{0});
  const Timestamp target{5000};
  ClockWait wait(clock, [&] { return clock.now() == target; });
  ASSERT_TRUE(waitersReach(clock, 1));
  clock.advance(std::chrono::minutes(1));
  clock.set(Timestamp{-7});
  ASSERT_EQ(clock.waiterCount(), 1u);  // still waiting
  clock.set(target);
  EXPECT_EQ(wait.result(), std::optional<bool>(true));
}

TEST(ClockWaits, AWaitEndsWhenItsConditionHolds) {
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    ManualClock clock(Timestamp{0});
    bool ready = false;
    ClockWait wait(clock, [&] { return ready; });
    {
      std::lock_guard lock(wait.mutex);
      ready = true;
    }
    wait.cv.notify_all();
    ASSERT_EQ(wait.result(), std::optional<bool>(true));
  }
}

// The system clock wakes its waiters when the wall clock is set (simulated
// here: the kernel's report of a set clock comes the same way) and on a wake
// from sleep, when deadlines may have passed unseen.
TEST(ClockWaits, TheSystemClockWakesWaitersOnAClockChangeAndOnResume) {
  const std::vector<std::pair<const char*, void (*)(const SystemClock&)>> rows = {
      {"clock change", [](const SystemClock& c) { c.simulateClockChange(); }},
      {"resume", [](const SystemClock& c) { c.wakeWaiters(); }},
  };
  for (const auto& [name, wake] : rows) {
    SCOPED_TRACE(name);
    const SystemClock clock;
    bool ready = false;
    ClockWait wait(clock, [&] { return ready; });
    ASSERT_TRUE(waitersReach(clock, 1));
    {
      // No notification of its own: only the clock's wake-up can end the wait.
      std::lock_guard lock(wait.mutex);
      ready = true;
    }
    wake(clock);
    EXPECT_EQ(wait.result(), std::optional<bool>(true));
  }
}

class AppPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = fs::temp_directory_path() / ("lw-paths-" + Ids::make("t"));
    fs::create_directories(tmp_);
  }
  void TearDown() override { fs::remove_all(tmp_); }
  static mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }
  fs::path tmp_;
};

TEST_F(AppPathsTest, Resolve) {
  EXPECT_EQ(AppPaths::resolve({{"LW_DATA_DIR", "/data/lw"}}).store(), "/data/lw/store.sqlite");
  EXPECT_EQ(AppPaths::resolve({{"LW_DATA_DIR", "rel/~x"}}).root(), "rel/~x");
  EXPECT_EQ(AppPaths::resolve({{"LW_DATA_DIR", ""}, {"HOME", "/home/u"}}).root(),
            "/home/u/.local/share/larkwell");
  EXPECT_EQ(AppPaths::resolve({{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}}).root(),
            "/xdg/larkwell");
  EXPECT_EQ(AppPaths::resolve({{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}).root(),
            "/home/u/.local/share/larkwell");
  const AppPaths a(tmp_), b(tmp_);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<AppPaths>{}(a), std::hash<AppPaths>{}(b));
  EXPECT_EQ(a.profileDirectory("acc_0123456789abcdef0123"),
            tmp_ / "profiles" / "acc_0123456789abcdef0123");
  EXPECT_FALSE(fs::exists(a.profileDirectory("acc_1")));
  for (const char* bad : {"", ".", "..", "../x", "a/b"})
    EXPECT_THROW(a.profileDirectory(bad), std::invalid_argument) << bad;
}

TEST_F(AppPathsTest, PrepareCreatesOwnerOnlyFoldersAndFixesTheRootMode) {
  const AppPaths paths(tmp_ / "nested" / "root");
  paths.prepare();
  for (const auto& f :
       {paths.root(), paths.media(), paths.profiles(), paths.adapters(), paths.engineState()})
    EXPECT_EQ(modeOf(f), 0700u) << f;
  EXPECT_FALSE(fs::exists(paths.store()));

  ::chmod(paths.root().c_str(), 0755);
  ::chmod(paths.media().c_str(), 0755);
  paths.prepare();
  EXPECT_EQ(modeOf(paths.root()), 0700u);
  EXPECT_EQ(modeOf(paths.media()), 0755u);
}

TEST_F(AppPathsTest, AFileWhereAFolderBelongsStopsPrepare) {
  const AppPaths paths(tmp_);
  std::ofstream(tmp_ / "media") << "x";
  EXPECT_THROW(paths.prepare(), fs::filesystem_error);
  EXPECT_FALSE(fs::exists(paths.profiles()));
  EXPECT_FALSE(fs::exists(paths.engineState()));
}

TEST(EventHub, ListenersAndStreams) {
  BasicEventHub<int> hub;
  hub.emitEvent(0);  // no listeners: nothing happens
  auto early = hub.stream();
  hub.emitEvent(1);
  auto late = hub.stream();
  std::vector<int> seen;
  std::string selfId;
  selfId = hub.subscribe([&](int e) {
    seen.push_back(e);
    hub.unsubscribe(selfId);
  });
  int other = 0;
  hub.subscribe([&](int e) { other += e; });
  hub.emitEvent(2);
  hub.emitEvent(3);
  EXPECT_EQ(seen, std::vector<int>{2});
  EXPECT_EQ(other, 5);
  EXPECT_EQ(early->next(), 1);
  EXPECT_EQ(early->next(), 2);
  EXPECT_EQ(early->next(), 3);
  EXPECT_EQ(late->next(), 2);
  EXPECT_EQ(early->next(std::chrono::milliseconds(1)), std::nullopt);
  const size_t before = hub.listenerCount();
  late.reset();
  EXPECT_EQ(hub.listenerCount(), before - 1);
}

TEST(EventHub, ClosingAStreamWakesItsReaderAndOutlivingTheHubIsHarmless) {
  auto hub = std::make_unique<BasicEventHub<int>>();
  auto s = hub->stream();
  auto reader = std::async(std::launch::async, [&] { return s->next(); });
  s->close();
  EXPECT_EQ(reader.get(), std::nullopt);
  auto s2 = hub->stream();
  hub.reset();
  s2.reset();
}

TEST(WorkerPool, GrowsInsteadOfDeadlockingOnTasksThatWaitOnEachOther) {
  WorkerPool pool(1);
  constexpr int kWaiters = 8;
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<int> done{0};
  for (int i = 0; i < kWaiters; ++i)
    pool.post([&, go] {
      go.wait();
      ++done;
    });
  std::promise<void> last;
  pool.post([&] {
    release.set_value();
    last.set_value();
  });
  ASSERT_EQ(last.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  while (done < kWaiters) std::this_thread::yield();
  EXPECT_GE(pool.threadCount(), 2u);
}

TEST(WorkerPool, ACappedPoolQueuesAFloodInsteadOfStartingAThreadForEach) {
  WorkerPool pool(1, std::chrono::seconds(30), 3);
  constexpr int kTasks = 40;
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<int> done{0};
  for (int i = 0; i < kTasks; ++i)
    pool.post([&, go] {
      const int now = ++running;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      go.wait();
      --running;
      ++done;
    });
  EXPECT_LE(pool.threadCount(), 3u);
  release.set_value();
  while (done < kTasks) std::this_thread::yield();
  EXPECT_LE(most.load(), 3);
  EXPECT_LE(pool.threadCount(), 3u);
}

// A finished task's closure may hold the last reference to something whose
// destructor waits for what needs the executor's lock: another task of a pool
// ending, or a post from another thread. Freed with the lock held, it waits for
// ever (here: until the test's patience runs out).
struct ExecutorCase {
  const char* name;
  std::function<std::unique_ptr<Executor>()> make;
  friend void PrintTo(const ExecutorCase& c, std::ostream* os) { *os << c.name; }
};

class ExecutorClosures : public ::testing::TestWithParam<ExecutorCase> {};

TEST_P(ExecutorClosures, AFinishedTasksClosureIsFreedWithTheLockReleased) {
  struct OnRelease {
    explicit OnRelease(std::function<void()> f) : run(std::move(f)) {}
    OnRelease(const OnRelease&) = delete;
    OnRelease& operator=(const OnRelease&) = delete;
    ~OnRelease() { run(); }
    std::function<void()> run;
  };
  const auto executor = GetParam().make();
  std::thread poster;
  std::promise<void> posted;
  std::promise<bool> postReturnedInTime;
  auto result = postReturnedInTime.get_future();
  executor->post([guard = std::make_shared<OnRelease>([&] {
                    poster = std::thread([&] {
                      executor->post([] {});
                      posted.set_value();
                    });
                    postReturnedInTime.set_value(posted.get_future().wait_for(testing::kPatience) ==
                                                 std::future_status::ready);
                  })] {});
  ASSERT_EQ(result.wait_for(2 * testing::kPatience), std::future_status::ready);
  poster.join();
  EXPECT_TRUE(result.get());
}

INSTANTIATE_TEST_SUITE_P(
    Executors, ExecutorClosures,
    ::testing::Values(ExecutorCase{"WorkerPool", [] { return std::make_unique<WorkerPool>(); }},
                      ExecutorCase{"SerialQueue", [] { return std::make_unique<SerialQueue>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SerialQueue, RunsInOrderAndTimersByDueTime) {
  SerialQueue q;
  std::mutex m;
  std::vector<int> order;
  auto record = [&](int v) {
    std::lock_guard g(m);
    order.push_back(v);
  };
  std::promise<void> done;
  // The timers' gaps are wide so that a busy machine pausing this thread
  // between two calls cannot swap their due times.
  q.postAfter(std::chrono::milliseconds(400), [&] {
    record(4);
    done.set_value();
  });
  const TimerId cancelled = q.postAfter(std::chrono::milliseconds(50), [&] { record(99); });
  q.postAfter(std::chrono::milliseconds(150), [&] { record(3); });
  q.cancel(cancelled);
  q.post([&] { record(1); });
  q.post([&] { record(2); });
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::lock_guard g(m);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(SerialQueue, ATimerCancelledOrPendingWhenTheQueueGoesNeverRuns) {
  std::atomic<bool> ran{false};
  {
    SerialQueue q;
    const TimerId cancelled = q.postAfter(std::chrono::hours(1), [&] { ran = true; });
    q.postAfter(std::chrono::hours(2), [&] { ran = true; });
    // Once this task has run, the queue's thread waits for the first timer.
    std::promise<void> idle;
    q.post([&] { idle.set_value(); });
    idle.get_future().wait();
    q.cancel(cancelled);
  }
  EXPECT_FALSE(ran);
}

TEST(ManualMainExecutor, RunsOnlyWhenToldInVirtualTime) {
  ManualMainExecutor main;
  std::vector<int> order;
  main.post([&] { order.push_back(1); });
  main.postAfter(std::chrono::seconds(5), [&] {
    order.push_back(3);
    main.post([&] { order.push_back(4); });
  });
  const TimerId t = main.postAfter(std::chrono::seconds(2), [&] { order.push_back(99); });
  main.postAfter(std::chrono::seconds(1), [&] { order.push_back(2); });
  main.cancel(t);
  EXPECT_TRUE(order.empty());
  main.advance(std::chrono::seconds(4));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  main.advance(std::chrono::seconds(1));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(main.now(), std::chrono::seconds(5));
  EXPECT_EQ(main.pendingTimers(), 0u);
}

}  // namespace
}  // namespace larkwell
