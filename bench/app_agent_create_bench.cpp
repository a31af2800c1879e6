// What an agent's create costs the running application, measured from outside
// on the real program (bin/larkwell) with its main window showing, over a
// library of 100,000 posts beside one of 100 (the rival, same run):
//
// - BM_AppAgentCreate/month_view and /list_view: the main window shows the
//   month (or the list) of all posts, chosen through the saved settings
//   ("[MainWindow]" in Larkwell.conf) before the launch. An agent greets the
//   application's socket (its path and token from core-api.json) and creates
//   posts with "drafts.create", each going to both accounts within the next
//   two hours (in the month shown, before the library's first post, so no
//   network's daily limit refuses it), one after the other; then the application is left until it
//   is idle again. Per create: the main (GUI) thread's processor time ("gui_ms_*", from
//   /proc/<pid>/task/<pid>/schedstat) and the whole process's ("process_ms_*",
//   its CPU-time clock), the median over the rounds. Goal: "gui_ratio" and
//   "process_ratio" (100,000 / 100) at most 3: a change costs what changed,
//   not the library's size.
//
// - BM_AppAgentCreateListBesideMonth: two applications on copies of the
//   library of 100,000, one showing the month and one the list (by time, the
//   agent's posts among its first rows), the same creates in each, rounds
//   alternating which goes first. Reports the GUI thread's time per create
//   ("gui_ms_month", "gui_ms_list") and "x_list" = list / month, medians.
//   Goal: "x_list" at most 1.
//
// - BM_AppAgentCreateListTopBesideMonth: the same two applications, but each
//   create is due a minute before the one before it, so in the list (by time)
//   every new post lands on the very first row and every row that shows moves
//   one row down (the month gets the same creates). Reports "gui_ms_month",
//   "gui_ms_list_top" and "x_list_top" = list / month, medians. Goal:
//   "x_list_top" at most 1.
//
// Both libraries hold real ids and two targets a post (a third untimed
// drafts, the rest scheduled a minute apart from a day ahead); they are seeded
// once a run and copied for every launch. Both applications run side by side
// and the rounds alternate which goes first, so load on the machine hits both
// alike. The first create of each launch reads the rate history and is not
// counted. The small library grows by the creates (to about 160 posts).
//
// LW_BENCH_QPA chooses the Qt platform (default offscreen, whose windows are
// exposed and painted as on a screen; "xcb" under xvfb-run).

#include <benchmark/benchmark.h>

#include <QSettings>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/model/model_types.h"
#include "app/shell/scene_storage.h"
#include "bench/bench_support.h"
#include "core/agents/socket_test_support.h"
#include "core/contract/post_messages.h"
#include "core/foundation/clock.h"
#include "core/foundation/discovery_file.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace app_agent_create {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bench::buildDir;
using bench::Program;

constexpr int kSmall = 100;
constexpr int kLarge = 100'000;
constexpr int kRounds = 6;
constexpr int kCreatesPerRound = 10;

// When the creates are due: each a minute after the one before (from an hour
// ahead), or each a minute before it (from two hours ahead: a launch's creates
// stay ahead of now and before the library's first post).
enum class DueOrder { later, sooner };

// ---- Processor time of another process ----

double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// utime + stime of a /proc stat line, in milliseconds (clock ticks).
double statCpuMs(const std::string& line) {
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  // After the name: state ppid pgrp session tty_nr tpgid flags minflt cminflt
  // majflt cmajflt utime stime.
  unsigned long utime = 0;
  unsigned long stime = 0;
  if (std::sscanf(line.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                  &utime, &stime) != 2)
    return 0;
  return double(utime + stime) * 1e3 / double(::sysconf(_SC_CLK_TCK));
}

// The processor time the thread `tid` of `pid` has used: its schedstat (in
// nanoseconds), or its stat's clock ticks where the kernel keeps no schedstat.
double threadCpuMs(pid_t pid, pid_t tid) {
  const fs::path task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
  std::ifstream schedstat(task / "schedstat");
  unsigned long long ns = 0;
  if (schedstat >> ns) return double(ns) / 1e6;
  return statCpuMs(readAll(task / "stat"));
}

// The processor time of every thread the process has had, ended ones too: its
// CPU-time clock, or its stat's clock ticks.
double processCpuMs(pid_t pid) {
  clockid_t clock{};
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &ts) == 0)
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
  return statCpuMs(readAll("/proc/" + std::to_string(pid) + "/stat"));
}

// ---- The application ----

// A seeded data folder and its accounts' ids.
struct Seeded {
  fs::path data;
  std::vector<std::string> accountIds;
};

// The two libraries, seeded once a run.
struct Libraries {
  testing::TempDir dir;
  Seeded small;
  Seeded large;
};

Seeded seed(const fs::path& data, int posts) {
  // A third untimed drafts, the rest scheduled a minute apart from a day
  // ahead; caps no create reaches.
  const Timestamp start = SystemClock().now() + std::chrono::days(1);
  fs::create_directories(data);
  Seeded out{data, {}};
  AppDatabase store(AppPaths(data).store());
  store.write([&](WriteTx& tx) {
    for (const Account& a : bench::fillLibrary(tx, {.posts = posts,
                                                   .createdAt = start,
                                                   .firstAt = start,
                                                   .rateCaps = RateCaps{1'000'000, 1'000'000, 0},
                                                   .realIds = true}))
      out.accountIds.push_back(a.id);
  });
  return out;
}

Libraries& libraries() {
  static Libraries* const made = [] {
    auto l = std::make_unique<Libraries>();
    l->small = seed(l->dir / "small", kSmall);
    l->large = seed(l->dir / "large", kLarge);
    return &bench::keep(std::move(l));
  }();
  return *made;
}

// The application on a copy of a library, its window on `mode`, an agent
// greeted on its socket.
class RunningApp {
 public:
  RunningApp(const Seeded& library, const fs::path& root, CalendarMode mode,
             DueOrder due = DueOrder::later)
      : accountIds_(library.accountIds), due_(due) {
    const char* platform = std::getenv("LW_BENCH_QPA");
    const std::vector<std::string> env =
        bench::appEnvironment(root, platform && *platform ? platform : "offscreen");
    fs::copy(library.data, root / "data", fs::copy_options::recursive);
    {
      // Where QSettings keeps the application's settings under XDG_CONFIG_HOME.
      QSettings settings(
          QString::fromStdString((root / "config" / "Larkwell" / "Larkwell.conf").string()),
          QSettings::IniFormat);
      SceneStorage::writeSelection(settings, SidebarItem::schedule(PostFilter::all));
      SceneStorage::writeMode(settings, mode);
      settings.sync();
    }
    app_ = std::make_unique<Program>(buildDir() / "bin" / "larkwell", env);
    const fs::path discovery = root / "data" / "core-api.json";
    const double giveUp = nowMs() + 300'000;
    while (!fs::exists(discovery)) {
      if (nowMs() > giveUp || bench::waitForExit(pid(), 0ms))
        throw std::runtime_error("the application did not start");
      std::this_thread::sleep_for(50ms);
    }
    const auto info = JSONCoding::decode<CoreAPIInfo>(readAll(discovery));
    agent_ = std::make_unique<testing::TestClient>(info.socketPath);
    agent_->sendLine(
        JSONCoding::dump(Json{{"jsonrpc", "2.0"},
                              {"id", "h"},
                              {"method", "session.hello"},
                              {"params", {{"token", info.token}, {"client", "bench"}}}}));
    const auto hello = agent_->readLine(60s);
    if (!hello || !JSONCoding::parse(*hello).contains("result"))
      throw std::runtime_error("the greeting was refused: " + hello.value_or("no reply"));
    // The library loads after the socket serves.
    waitIdle(1s);
  }

  pid_t pid() const { return app_->pid(); }

  // One create, as an agent makes it, until its reply.
  void create() {
    ++created_;
    DraftsCreateParams params;
    params.text = "Agent post " + std::to_string(created_) + " about the release notes.";
    for (const std::string& id : accountIds_)
      params.targets.push_back(TargetInput{id, std::nullopt, std::nullopt, std::nullopt});
    params.scheduledAt =
        SystemClock().now() + (due_ == DueOrder::later
                                   ? std::chrono::hours(1) + std::chrono::minutes(created_)
                                   : std::chrono::hours(2) - std::chrono::minutes(created_));
    agent_->sendLine(JSONCoding::dump(Json{{"jsonrpc", "2.0"},
                                           {"id", created_},
                                           {"method", "drafts.create"},
                                           {"params", JSONCoding::toJson(params)}}));
    const auto reply = agent_->readLine(120s);
    if (!reply || !JSONCoding::parse(*reply).contains("result"))
      throw std::runtime_error("the create failed: " + reply.value_or("no reply"));
  }

  // Waits until the process has used under a millisecond of processor time
  // in `quiet`: its main thread has handled the change and nothing follows
  // from it.
  void waitIdle(std::chrono::milliseconds quiet) {
    const double giveUp = nowMs() + 300'000;
    double before = processCpuMs(pid());
    for (;;) {
      std::this_thread::sleep_for(quiet);
      const double after = processCpuMs(pid());
      if (after - before < 1.0) return;
      if (nowMs() > giveUp) throw std::runtime_error("the application did not go idle");
      before = after;
    }
  }

  // `count` creates one after the other, then the wait until idle; the GUI
  // thread's and the process's processor time per create.
  std::pair<double, double> measure(int count) {
    const double gui = threadCpuMs(pid(), pid());
    const double process = processCpuMs(pid());
    for (int i = 0; i < count; ++i) create();
    waitIdle(400ms);
    return {(threadCpuMs(pid(), pid()) - gui) / count, (processCpuMs(pid()) - process) / count};
  }

 private:
  std::vector<std::string> accountIds_;
  std::unique_ptr<Program> app_;
  std::unique_ptr<testing::TestClient> agent_;
  DueOrder due_;
  int created_ = 0;
};

// CPU per create of each of two running applications, measured in rounds
// that take turns at going first; the first create of each reads the rate
// history and is not counted.
struct TwoApps {
  std::vector<double> guiA, guiB, processA, processB;

  void measure(RunningApp& a, RunningApp& b) {
    for (RunningApp* app : {&a, &b}) {
      app->create();
      app->waitIdle(400ms);
    }
    const auto one = [](RunningApp& app, std::vector<double>& gui, std::vector<double>& proc) {
      const auto [g, p] = app.measure(kCreatesPerRound);
      gui.push_back(g);
      proc.push_back(p);
    };
    for (int round = 0; round < kRounds; ++round) {
      if (round % 2 == 0) {
        one(a, guiA, processA);
        one(b, guiB, processB);
      } else {
        one(b, guiB, processB);
        one(a, guiA, processA);
      }
    }
  }
};

void BM_AppAgentCreate(benchmark::State& state, CalendarMode mode) {
  Libraries& libs = libraries();
  testing::TempDir runs;
  TwoApps samples;
  for (auto _ : state) {
    RunningApp small(libs.small, runs / "small", mode);
    RunningApp large(libs.large, runs / "large", mode);
    samples.measure(small, large);
  }
  using bench::median;
  const double gs = median(samples.guiA), gl = median(samples.guiB);
  const double ps = median(samples.processA), pl = median(samples.processB);
  state.counters["gui_ms_100"] = gs;
  state.counters["gui_ms_100k"] = gl;
  state.counters["process_ms_100"] = ps;
  state.counters["process_ms_100k"] = pl;
  state.counters["gui_ratio"] = gs > 0 ? gl / gs : 0;
  state.counters["process_ratio"] = ps > 0 ? pl / ps : 0;
}
void BM_AppAgentCreateListBesideMonth(benchmark::State& state) {
  Libraries& libs = libraries();
  testing::TempDir runs;
  TwoApps samples;
  for (auto _ : state) {
    RunningApp month(libs.large, runs / "month", CalendarMode::month);
    RunningApp list(libs.large, runs / "list", CalendarMode::list);
    samples.measure(month, list);
  }
  using bench::median;
  const double gm = median(samples.guiA), gl = median(samples.guiB);
  state.counters["gui_ms_month"] = gm;
  state.counters["gui_ms_list"] = gl;
  state.counters["process_ms_month"] = median(samples.processA);
  state.counters["process_ms_list"] = median(samples.processB);
  state.counters["x_list"] = gm > 0 ? gl / gm : 0;
}

void BM_AppAgentCreateListTopBesideMonth(benchmark::State& state) {
  Libraries& libs = libraries();
  testing::TempDir runs;
  TwoApps samples;
  for (auto _ : state) {
    RunningApp month(libs.large, runs / "month", CalendarMode::month, DueOrder::sooner);
    RunningApp list(libs.large, runs / "list", CalendarMode::list, DueOrder::sooner);
    samples.measure(month, list);
  }
  using bench::median;
  const double gm = median(samples.guiA), gl = median(samples.guiB);
  state.counters["gui_ms_month"] = gm;
  state.counters["gui_ms_list_top"] = gl;
  state.counters["process_ms_month"] = median(samples.processA);
  state.counters["process_ms_list_top"] = median(samples.processB);
  state.counters["x_list_top"] = gm > 0 ? gl / gm : 0;
}

BENCHMARK_CAPTURE(BM_AppAgentCreate, month_view, CalendarMode::month)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_AppAgentCreate, list_view, CalendarMode::list)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_AppAgentCreateListBesideMonth)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AppAgentCreateListTopBesideMonth)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace app_agent_create
}  // namespace larkwell
