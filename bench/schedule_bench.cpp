// The first main window shown in month mode with 10,000 stored posts in the
// shown month, next to the same with 100, in the same run.
//
// Goal: the month with 10,000 posts (the model holds them all) within 2x of
// the month with 100.
//
// - BM_FirstMonthWindow/100 and /10000: build the main window over a model
//   holding that many posts in March 2026, show it and paint it, close it.
// - BM_FirstMonthWindowInterleaved: one window of each per iteration, each
//   timed on its own; reports the medians ("few_ms", "many_ms") and
//   "x_many" = many / few. Load on the machine hits both alike, so this ratio
//   is the one to trust.
//
// The process owns a QApplication on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/schedule/schedule_test_support.h"
#include "app/shell/main_window.h"
#include "app/ui/url_opener.h"
#include "bench/bench_support.h"

namespace larkwell {
namespace {

// A model over `count` posts spread over every day and hour of March 2026,
// with the shell (and the schedule in its main window) around it.
class MonthWorkspace {
 public:
  explicit MonthWorkspace(int count) {
    const auto x = testing::shellAccount(Network::x, "maker");
    std::vector<Post> posts;
    posts.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
      const PostStatus status = i % 3 == 0 ? PostStatus::draft : PostStatus::scheduled;
      posts.push_back(testing::shellPost({x}, status,
                                         fixture_.local(1 + i % 31, 6 + i % 15, i % 60),
                                         "Post number " + std::to_string(i)));
    }
    views_.schedule = [](ShellContext& context, QWidget* parent) {
      return new ScheduleView(context, parent);
    };
    shell_.configure = [this](AppShell::Options& options) {
      options.clock = clock_;
      options.views = views_;
    };
    shell_.store(posts, {x});
    shell_.build();
    settings_ = std::make_unique<QSettings>(
        QString::fromStdString((shell_.harness.root() / "bench.ini").string()),
        QSettings::IniFormat);
    shell_.model().setAnchorDate(fixture_.local(15, 12));
    shell_.model().setCalendarMode(CalendarMode::month);
  }

  // Builds, shows and paints the main window, then closes it.
  void openWindow() {
    auto window = std::make_unique<MainWindow>(shell_.shell().context(), views_,
                                               *shell_.harness.defaults, *settings_, opener_);
    window->show();
    benchmark::DoNotOptimize(window->grab());
    window->hide();
  }

 private:
  testing::ScheduleFixture fixture_;
  testing::ShellHarness shell_;
  std::shared_ptr<ManualClock> clock_ =
      std::make_shared<ManualClock>(Timestamp::fromMillis(1772568300000));
  ShellViews views_;
  std::unique_ptr<QSettings> settings_;
  UrlOpener opener_{[](const QUrl&) { return true; }};
};

MonthWorkspace& workspace(int count) {
  static MonthWorkspace* const few = &bench::keep(std::make_unique<MonthWorkspace>(100));
  static MonthWorkspace* const many = &bench::keep(std::make_unique<MonthWorkspace>(10'000));
  return count == 100 ? *few : *many;
}

void BM_FirstMonthWindow(benchmark::State& state) {
  MonthWorkspace& w = workspace(int(state.range(0)));
  for (auto _ : state) w.openWindow();
}
BENCHMARK(BM_FirstMonthWindow)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_FirstMonthWindowInterleaved(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  MonthWorkspace& few = workspace(100);
  MonthWorkspace& many = workspace(10'000);
  std::vector<double> fewTimes;
  std::vector<double> manyTimes;
  bool fewFirst = true;
  const auto time = [](MonthWorkspace& w, std::vector<double>& into) {
    const auto t0 = Clock::now();
    w.openWindow();
    into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  };
  for (auto _ : state) {
    if (fewFirst) {
      time(few, fewTimes);
      time(many, manyTimes);
    } else {
      time(many, manyTimes);
      time(few, fewTimes);
    }
    fewFirst = !fewFirst;
  }
  using bench::median;
  if (!fewTimes.empty()) {
    state.counters["few_ms"] = median(fewTimes);
    state.counters["many_ms"] = median(manyTimes);
    state.counters["x_many"] = median(manyTimes) / median(fewTimes);
  }
}
BENCHMARK(BM_FirstMonthWindowInterleaved)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace larkwell

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return larkwell::bench::runBenchmarks(argc, argv);
}
