// The system's time zones (SystemTimeZone, the zone rules the application
// runs on) beside ICU's own zones of the same names, in the same run. ICU
// copies the default zone into every calendar and format it makes, and the
// application's calendars are made for each computation, so a zone's copy is
// paid for everywhere times are shown.
//
// Each benchmark runs the work for America/New_York and Europe/Berlin, once
// over the system's zone and once over ICU's, in turn within each iteration
// and each timed on its own (the thread's processor time). Reports the
// medians ("system_us", "icu_us", per operation) and "x_system" = system /
// icu.
//
// - BM_ZoneCopy: a copy of the zone, destroyed. Goal: at most 2x.
// - BM_ZoneCalendar: a calendar context's wall clock at an instant (a
//   calendar made over the zone, set and read). Goal: at most 1.2x.
// - BM_ZoneFormatter: a date-time formatter made for the locale (it copies
//   the default zone, as the application installs the system's) and one time
//   formatted. Goal: at most 1.2x.
// - BM_ZoneMonthGrid: the schedule's month grid for March 2026 and 400 posts
//   grouped by day. Goal: at most 1.2x.
// - BM_ZoneBusyWeek: the seven days of a week and each day's timeline laid
//   out, 40 posts a day. Goal: at most 1.2x.
#include <benchmark/benchmark.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/schedule/calendar_layout.h"
#include "app/schedule/schedule_calendar.h"
#include "app/shell/shell_test_support.h"
#include "bench/bench_support.h"
#include "core/foundation/calendar.h"
#include "core/foundation/system_time_zone.h"

namespace larkwell {
namespace {

const char* const kZones[] = {"America/New_York", "Europe/Berlin"};
// 2026-03-04T14:00Z, a Wednesday.
constexpr int64_t kAnchorMs = 1'772'632'800'000;

// Runs `make` with the system's zones or with ICU's, then puts the system's
// back: what it builds keeps the zones it was made with.
template <class T>
T madeWith(bool icu, const std::function<T()>& make) {
  SystemTimeZone::TEST_useIcuZones(icu);
  T out = make();
  SystemTimeZone::TEST_useIcuZones(false);
  return out;
}

// Both sides of one benchmark: each iteration times `batch` operations of
// each, in turn, and the counters give the medians per operation.
void runBeside(benchmark::State& state, int batch, const std::function<void(bool icu)>& prepare,
               const std::function<void(bool icu)>& operation) {
  std::vector<double> system, icu;
  bool icuFirst = false;
  for (auto _ : state) {
    for (const bool side : {icuFirst, !icuFirst}) {
      prepare(side);
      const double start = bench::threadMicros();
      for (int i = 0; i < batch; ++i) operation(side);
      (side ? icu : system).push_back((bench::threadMicros() - start) / batch);
    }
    icuFirst = !icuFirst;
  }
  state.counters["system_us"] = bench::median(system);
  state.counters["icu_us"] = bench::median(icu);
  state.counters["x_system"] = bench::median(system) / std::max(1e-9, bench::median(icu));
}

void BM_ZoneCopy(benchmark::State& state) {
  const char* id = kZones[state.range(0)];
  state.SetLabel(id);
  const auto system = SystemTimeZone::named(id);
  const std::unique_ptr<icu::TimeZone> icu(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
  runBeside(
      state, 2000, [](bool) {},
      [&](bool side) {
        std::unique_ptr<icu::TimeZone> copy((side ? *icu : *system).clone());
        benchmark::DoNotOptimize(copy.get());
      });
}
BENCHMARK(BM_ZoneCopy)->DenseRange(0, 1)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_ZoneCalendar(benchmark::State& state) {
  const std::string id = kZones[state.range(0)];
  state.SetLabel(id);
  const auto make = [&] { return std::make_shared<const CalendarContext>(id); };
  const std::shared_ptr<const CalendarContext> contexts[] = {
      madeWith<std::shared_ptr<const CalendarContext>>(false, make),
      madeWith<std::shared_ptr<const CalendarContext>>(true, make)};
  int64_t step = 0;
  runBeside(
      state, 500, [](bool) {},
      [&](bool side) {
        // An hour and a minute further each time, over the year's changes.
        const auto wall = contexts[side]->wallClock(
            Timestamp::fromMillis(kAnchorMs + (step++ % 8760) * 3'660'000));
        benchmark::DoNotOptimize(wall);
      });
}
BENCHMARK(BM_ZoneCalendar)->DenseRange(0, 1)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_ZoneFormatter(benchmark::State& state) {
  const char* id = kZones[state.range(0)];
  state.SetLabel(id);
  const icu::Locale locale("en_US");
  runBeside(
      state, 50,
      [&](bool side) {
        icu::TimeZone::adoptDefault(madeWith<std::unique_ptr<icu::TimeZone>>(side, [&] {
                                      return SystemTimeZone::named(id);
                                    }).release());
      },
      [&](bool) {
        std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
            icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
        icu::UnicodeString text;
        format->format(static_cast<UDate>(kAnchorMs), text);
        benchmark::DoNotOptimize(text.length());
      });
}
BENCHMARK(BM_ZoneFormatter)->DenseRange(0, 1)->Iterations(30)->Unit(benchmark::kMillisecond);

// `perDay` posts on each day of March 2026, a quarter hour apart from 08:00.
std::vector<PostSummary> marchPosts(int perDay) {
  const std::vector<Account> accounts = {testing::shellAccount(Network::x, "maker")};
  std::vector<PostSummary> out;
  constexpr int64_t kMarch1 = 1'772'323'200'000;  // 2026-03-01T00:00Z
  for (int day = 0; day < 31; ++day)
    for (int i = 0; i < perDay; ++i)
      out.emplace_back(testing::shellPost(
          accounts, PostStatus::scheduled,
          Timestamp::fromMillis(kMarch1 + day * 86'400'000LL + (13 * 60 + i * 15) * 60'000LL)));
  return out;
}

// A schedule calendar over each side's zone.
struct Calendars {
  explicit Calendars(const std::string& id) {
    const auto make = [&] {
      return std::make_unique<ScheduleCalendar>(std::make_shared<const CalendarContext>(id));
    };
    sides[0] = madeWith<std::unique_ptr<ScheduleCalendar>>(false, make);
    sides[1] = madeWith<std::unique_ptr<ScheduleCalendar>>(true, make);
  }
  std::unique_ptr<ScheduleCalendar> sides[2];
};

void BM_ZoneMonthGrid(benchmark::State& state) {
  const std::string id = kZones[state.range(0)];
  state.SetLabel(id);
  const Calendars calendars(id);
  const std::vector<PostSummary> posts = marchPosts(13);
  const PostRefs refs(posts);
  runBeside(
      state, 5, [](bool) {},
      [&](bool side) {
        const ScheduleCalendar& calendar = *calendars.sides[side];
        const auto grid = monthGrid(calendar, Timestamp::fromMillis(kAnchorMs));
        const auto days = postIndexByDay(calendar, refs);
        benchmark::DoNotOptimize(grid.data());
        benchmark::DoNotOptimize(days.size());
      });
}
BENCHMARK(BM_ZoneMonthGrid)->DenseRange(0, 1)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_ZoneBusyWeek(benchmark::State& state) {
  const std::string id = kZones[state.range(0)];
  state.SetLabel(id);
  const Calendars calendars(id);
  const std::vector<PostSummary> posts = marchPosts(40);
  // The week's posts by day, as the week view hands them to each column.
  const DayMap byDay = postsByDay(*calendars.sides[0], PostRefs(posts));
  runBeside(
      state, 5, [](bool) {},
      [&](bool side) {
        const ScheduleCalendar& calendar = *calendars.sides[side];
        for (const Timestamp day : weekDays(calendar, Timestamp::fromMillis(kAnchorMs))) {
          const auto found = byDay.find(day);
          if (found == byDay.end()) continue;
          const auto slots = Timeline::layout(calendar, found->second, 140);
          benchmark::DoNotOptimize(slots.data());
        }
      });
}
BENCHMARK(BM_ZoneBusyWeek)->DenseRange(0, 1)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell

BENCHMARK_MAIN();
