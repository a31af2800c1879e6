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
// An agent's create at 100,000 posts beside the same at 100, with the
// application's main window showing the schedule, in the same run:
//
// - BM_AgentCreateInWindow/list:0 (the month) and /list:1 (the list): the
//   application's own shell and views (a main window, offscreen) over a
//   model started on a library of 100 and of 100,000 posts with real ids and
//   two targets each, scheduled a minute apart from 30 days ahead (a third
//   untimed drafts). Each iteration an agent on its own thread creates a
//   post on both accounts three days ahead (two hours after the last, within
//   the networks' daily limits) through the service, and the main
//   thread runs the Qt event loop (the model's executor) until the window
//   shows it: the core's event, the model's read and the views, their
//   deferred deletions and paints. Reports the main thread's CPU per create
//   ("gui_cpu_few_ms", "gui_cpu_many_ms", "x_gui") and the whole process's
//   ("process_cpu_*", "x_process"), medians of the two libraries
//   interleaved. Goal: both ratios at most 3x.
//
// An agent's create at 100,000 posts with the list showing, beside the same
// with the month showing, in the same run:
//
// - BM_AgentCreateListBesideMonth: two applications as above over libraries
//   of 100,000 posts, one showing the month and one the list (sorted by
//   time, the new posts among the rows that show first). Each iteration one
//   create in each, in turns which goes first. Reports the main thread's CPU
//   per create ("gui_cpu_month_ms", "gui_cpu_list_ms") and "x_list" = list /
//   month, medians. Goal: "x_list" at most 1: a row joining the list costs
//   no more than a chip joining the month.
//
// A sort of the post list's 100,000 rows by each column, beside the same rows
// sorted on keys already made, in the same run:
//
// - BM_ListSortBesideMadeKeys/column:N (0 Content, 1 Network, 2 Account, 3
//   Time, 4 Status, 5 Method): the schedule's post list (PostListView) over
//   100,000 posts with texts of 60 to 200 characters, sorted through its
//   table's own entry point, and its rival: the same rows, each with its key
//   for the column made once beforehand (the locale's collation key of a
//   text, the time, the status's place), put in order by std::stable_sort
//   (ties keep the rows' order, as the list's do). Each iteration sorts the
//   list by another column and then both by the column, ascending and
//   descending in turn, each timed on its own, and checks that both give the
//   same order. Reports the medians ("list_ms", "keyed_ms"), "x_list" = list
//   / keyed, the list's first sort by the column ("first_ms", which makes
//   what it keeps) and the time the rival took once to make its keys
//   ("keys_ms"). Goal: "x_list" at most 1.5 for every column.
//
// What a sort leaves behind, in the same run:
//
// - BM_ListMemoryAfterContentSorts: the post list over the same 100,000
//   posts, sorted by time; then twice by the content (ascending, then by the
//   time and descending by the content). Reports the process's resident size
//   and the heap's bytes in use before the sorts and after them once the
//   list's threads have left: resident ("rss_*_MB"), of it anonymous
//   ("anon_*_MB", the heap and stacks, not the libraries' mapped files) and
//   the heap's bytes in use ("heap_*_MB"), with "x_rss" and "x_anon" = after /
//   before. Goal: "x_anon" at most 1.02: nothing a sort makes stays but the
//   texts' ranks, kept in room the rows already hold.
//
// The process owns a QApplication on the offscreen platform.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <QApplication>
#include <QCollator>
#include <QSettings>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/assembly/application_views.h"
#include "app/model/qt_main_executor.h"
#include "app/schedule/post_list_view.h"
#include "app/schedule/schedule_rules.h"
#include "app/schedule/schedule_test_support.h"
#include "app/shell/app_shell.h"
#include "app/shell/main_window.h"
#include "app/shell/scene_storage.h"
#include "app/ui/url_opener.h"
#include "bench/bench_support.h"
#include "core/foundation/heap_trim.h"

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

double cpuMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The application over a library of `count` posts with its main window
// showing the schedule in `mode`, its model on the Qt event loop and started.
class AgentWorkspace {
 public:
  AgentWorkspace(int count, CalendarMode mode) {
    // After the creates' days: the rate limits leave room for them.
    const Timestamp begin = SystemClock().now() + std::chrono::days(30);
    {
      std::filesystem::create_directories(harness_.dataDir());
      AppDatabase store(AppPaths(harness_.dataDir()).store());
      store.write([&](WriteTx& tx) { accountIds_ = fill(tx, count, begin); });
    }
    // A returning user's: no first-run questions over the window.
    harness_.environment["LW_SEED_DEMO"] = "1";
    AppModel::Setup setup = harness_.setup();
    setup.main = std::make_shared<QtMainExecutor>();
    // The scheduler would take posts on at its ticks; none falls in a run.
    setup.schedulerInterval = std::chrono::hours(24);
    AppShell::Options options;
    options.defaults = setup.defaults;
    options.views = applicationViews(setup.defaults, slot_);
    options.settings = std::make_unique<QSettings>(
        QString::fromStdString((harness_.root() / "settings.ini").string()), QSettings::IniFormat);
    // The main window restores its saved mode as it shows: the mode is saved
    // as a returning user's would be.
    SceneStorage::writeMode(*options.settings, mode);
    options.tray = false;
    options.exit = [] {};
    model_ = std::make_unique<AppModel>(std::move(setup));
    shell_ = std::make_unique<AppShell>(*model_, std::move(options));
    *slot_ = shell_.get();
    model_->setCalendarMode(mode);
    shell_->showMain();
    model_->start();
    runUntil([&] { return model_->updateStatus().has_value() && model_->postsSettled(); });
    settle();
    if (model_->calendarMode() != mode) throw std::runtime_error("the window shows another mode");
  }
  ~AgentWorkspace() {
    shell_.reset();
    model_.reset();
  }

  // One agent create; adds the main thread's and the process's CPU time.
  void create(std::vector<double>& gui, std::vector<double>& process) {
    const size_t expected = model_->posts().size() + 1;
    const double guiBefore = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double processBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    std::thread agent([this, n = created_++] {
      PostsCreateParams params;
      params.text = "Agent post " + std::to_string(n);
      for (const std::string& account : accountIds_)
        params.targets.push_back(TargetInput{account, std::nullopt, std::nullopt, std::nullopt});
      params.scheduledAt = SystemClock().now() + std::chrono::days(3) + std::chrono::hours(2 * n);
      params.allowDuplicate = true;
      model_->runtime()->service()->postsCreate(params, Actor::agent);
    });
    agent.join();
    runUntil([&] { return model_->posts().size() == expected && model_->postsSettled(); });
    settle();
    gui.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - guiBefore);
    process.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processBefore);
  }

 private:
  // Accounts on X and Threads; `count` posts with real ids, two targets
  // each, a minute apart from `begin`, every third an untimed draft.
  static std::vector<std::string> fill(WriteTx& tx, int count, Timestamp begin) {
    std::vector<Account> accounts;
    for (Network network : {Network::x, Network::threads}) {
      Account a;
      a.id = Ids::make("acc");
      a.network = network;
      a.handle = "maker";
      a.status = AccountStatus::connected;
      a.rateCaps = RateCaps{1'000'000, 1'000'000, 0};
      a.createdAt = begin;
      Docs::save(tx, a);
      accounts.push_back(a);
    }
    for (int i = 0; i < count; ++i) {
      Post p;
      p.id = Ids::make("post");
      p.text = "Shipping build " + std::to_string(i) + " of the app today, with a changelog.";
      p.status = i % 3 == 0 ? PostStatus::draft : PostStatus::scheduled;
      if (i % 3 != 0) p.scheduledAt = begin + std::chrono::minutes(i);
      p.createdAt = begin;
      p.updatedAt = begin + std::chrono::milliseconds(i);
      for (const Account& a : accounts) {
        PostTarget t;
        t.id = Ids::make("tgt");
        t.accountId = a.id;
        t.network = a.network;
        t.status = p.scheduledAt ? TargetStatus::queued : TargetStatus::pending;
        p.targets.push_back(std::move(t));
      }
      Docs::save(tx, p);
    }
    return {accounts[0].id, accounts[1].id};
  }

  // Runs the event loop until `done` holds; a timer wakes the wait now and
  // then, so that it never sleeps past a change it missed.
  static void runUntil(const std::function<bool()>& done) {
    QTimer wake;
    wake.start(20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // What the change left for the loop: deferred deletions, layouts, paints.
  static void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
  }

  testing::ModelHarness harness_;
  ShellSlot slot_ = std::make_shared<AppShell*>(nullptr);
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<AppShell> shell_;
  std::vector<std::string> accountIds_;
  int created_ = 0;
};

void BM_AgentCreateInWindow(benchmark::State& state) {
  const CalendarMode mode = state.range(0) == 0 ? CalendarMode::month : CalendarMode::list;
  state.SetLabel(std::string(wireString(mode)));
  AgentWorkspace few(100, mode);
  AgentWorkspace many(100'000, mode);
  std::vector<double> guiFew, guiMany, processFew, processMany;
  bool fewFirst = true;
  for (auto _ : state) {
    if (fewFirst) {
      few.create(guiFew, processFew);
      many.create(guiMany, processMany);
    } else {
      many.create(guiMany, processMany);
      few.create(guiFew, processFew);
    }
    fewFirst = !fewFirst;
  }
  using bench::median;
  state.counters["gui_cpu_few_ms"] = median(guiFew);
  state.counters["gui_cpu_many_ms"] = median(guiMany);
  state.counters["x_gui"] = median(guiMany) / std::max(1e-9, median(guiFew));
  state.counters["process_cpu_few_ms"] = median(processFew);
  state.counters["process_cpu_many_ms"] = median(processMany);
  state.counters["x_process"] = median(processMany) / std::max(1e-9, median(processFew));
}
BENCHMARK(BM_AgentCreateInWindow)
    ->ArgName("list")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

void BM_AgentCreateListBesideMonth(benchmark::State& state) {
  AgentWorkspace month(100'000, CalendarMode::month);
  AgentWorkspace list(100'000, CalendarMode::list);
  std::vector<double> guiMonth, guiList, processMonth, processList;
  bool monthFirst = true;
  for (auto _ : state) {
    if (monthFirst) {
      month.create(guiMonth, processMonth);
      list.create(guiList, processList);
    } else {
      list.create(guiList, processList);
      month.create(guiMonth, processMonth);
    }
    monthFirst = !monthFirst;
  }
  using bench::median;
  state.counters["gui_cpu_month_ms"] = median(guiMonth);
  state.counters["gui_cpu_list_ms"] = median(guiList);
  state.counters["x_list"] = median(guiList) / std::max(1e-9, median(guiMonth));
  state.counters["process_cpu_month_ms"] = median(processMonth);
  state.counters["process_cpu_list_ms"] = median(processList);
}
BENCHMARK(BM_AgentCreateListBesideMonth)->Iterations(40)->Unit(benchmark::kMillisecond);

// The rival's rows: each row's key for one column, made once.
class KeyedRows {
 public:
  KeyedRows(const PostRefs& posts, const std::vector<Account>& accounts, PostColumn column) {
    const QCollator collator = listTextCollator();
    for (const PostSummary& p : posts) {
      const PostRow row = postRow(p, accounts);
      ids_.push_back(p.id.str());
      switch (column) {
        case PostColumn::content:
          text_.push_back(collator.sortKey(row.text));
          break;
        case PostColumn::network:
          text_.push_back(collator.sortKey(row.networks));
          break;
        case PostColumn::account:
          text_.push_back(collator.sortKey(row.account));
          break;
        case PostColumn::method:
          text_.push_back(collator.sortKey(row.method));
          break;
        case PostColumn::time:
          number_.push_back(row.time.ms);
          break;
        case PostColumn::status:
          number_.push_back(row.statusOrder);
          break;
      }
    }
    order_.resize(ids_.size());
  }

  // The rows in the column's order, ties in the rows' order.
  void sort(bool ascending) {
    std::iota(order_.begin(), order_.end(), 0);
    if (text_.empty()) {
      std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        return ascending ? number_[a] < number_[b] : number_[b] < number_[a];
      });
    } else {
      std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        return ascending ? text_[a].compare(text_[b]) < 0 : text_[b].compare(text_[a]) < 0;
      });
    }
  }
  const std::string& idAt(int place) const { return ids_[order_[size_t(place)]]; }

 private:
  std::vector<std::string> ids_;
  std::vector<QCollatorSortKey> text_;
  std::vector<int64_t> number_;
  std::vector<uint32_t> order_;
};

// The accounts of the sorted library, on X and Threads.
const std::vector<Account>& sortedAccounts() {
  static const std::vector<Account> accounts = {testing::shellAccount(Network::x, "maker"),
                                                testing::shellAccount(Network::threads, "studio")};
  return accounts;
}

// 100,000 posts with texts of 60 to 200 characters from a few dozen words,
// many sharing their first words, as a library's do; on one account or both,
// in every status, two thirds at a time.
const std::vector<PostSummary>& sortedLibrary() {
  static const std::vector<PostSummary> posts = [] {
    const auto& accounts = sortedAccounts();
    const char* words[] = {
        "Shipping", "the",  "new",     "build",         "today",   "with",       "a",   "changelog",
        "Launch",   "week", "pricing", "\u00e9t\u00e9", "founder", "notes",      "Why", "we",
        "moved",    "to",   "growth",  "Onboarding",    "tips",    "\U0001F680", "day", "3"};
    const PostStatus statuses[] = {PostStatus::draft, PostStatus::needsApproval,
                                   PostStatus::scheduled, PostStatus::published,
                                   PostStatus::failed};
    std::mt19937 random(77);
    std::vector<PostSummary> out;
    out.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
      std::string text = i % 4 == 0 ? "Shipping the new build " : "";
      const size_t length = 60 + random() % 140;
      while (text.size() < length) text += std::string(words[random() % 24]) + " ";
      text += std::to_string(i);
      const std::optional<Timestamp> at =
          i % 3 == 0 ? std::nullopt
                     : std::optional(Timestamp::fromMillis(1'772'568'300'000 +
                                                           int64_t(random() % 100'000) * 60'000));
      const std::vector<Account> on = i % 2 == 0 ? accounts : std::vector{accounts[i % 4 / 2]};
      Post p = testing::shellPost(on, statuses[random() % 5], at, text);
      for (PostTarget& t : p.targets)
        t.plannedMethod = i % 5 == 0 ? ConnectionMethod::webUi : ConnectionMethod::officialApi;
      out.emplace_back(p);
    }
    return out;
  }();
  return posts;
}

void BM_ListSortBesideMadeKeys(benchmark::State& state) {
  const int column = int(state.range(0));
  testing::ScheduleHarness h;
  h.shell.store({}, sortedAccounts());
  ScheduleView& view = h.build();
  const PostRefs posts(sortedLibrary());
  PostListView list(view.context());
  list.setPosts(posts);
  const auto timed = [](const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  std::optional<KeyedRows> keyed;
  const double keysMs =
      timed([&] { keyed.emplace(posts, h.model().accounts(), static_cast<PostColumn>(column)); });
  std::vector<double> listMs, keyedMs;
  bool ascending = true;
  for (auto _ : state) {
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    // From another column each time: every sort places every row.
    list.table()->sortByColumn(column == 0 ? 1 : 0, Qt::AscendingOrder);
    listMs.push_back(timed([&] { list.table()->sortByColumn(column, order); }));
    keyedMs.push_back(timed([&] { keyed->sort(ascending); }));
    // Both in the same order.
    for (int r : {0, 1, 50'000, 99'999}) {
      if (list.idAt(r) != keyed->idAt(r)) state.SkipWithError("the two sorts differ");
    }
    ascending = !ascending;
  }
  using bench::median;
  state.counters["first_ms"] = listMs.empty() ? 0 : listMs.front();
  state.counters["list_ms"] = median(listMs);
  state.counters["keyed_ms"] = median(keyedMs);
  state.counters["keys_ms"] = keysMs;
  state.counters["x_list"] = median(listMs) / std::max(1e-9, median(keyedMs));
}

// A line of this process's status ("VmRSS", "RssAnon") in megabytes.
double statusMegabytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// Runs the Qt event loop for `time`.
void settleFor(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < until)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

double heapMegabytes() {
  return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

void BM_ListMemoryAfterContentSorts(benchmark::State& state) {
  testing::ScheduleHarness h;
  h.shell.store({}, sortedAccounts());
  ScheduleView& view = h.build();
  const PostRefs posts(sortedLibrary());
  double rssBefore = 0, rssAfter = 0, anonBefore = 0, anonAfter = 0, heapBefore = 0, heapAfter = 0;
  for (auto _ : state) {
    PostListView list(view.context());
    list.setPosts(posts);
    // The collator's tables are read once (by a sort by the accounts'
    // labels): what stays of them is the library's, not the sort's.
    list.table()->sortByColumn(int(PostColumn::account), Qt::AscendingOrder);
    list.table()->sortByColumn(int(PostColumn::time), Qt::AscendingOrder);
    settleFor(std::chrono::seconds(6));
    rssBefore = statusMegabytes("VmRSS");
    anonBefore = statusMegabytes("RssAnon");
    heapBefore = heapMegabytes();
    list.table()->sortByColumn(int(PostColumn::content), Qt::AscendingOrder);
    list.table()->sortByColumn(int(PostColumn::time), Qt::AscendingOrder);
    list.table()->sortByColumn(int(PostColumn::content), Qt::DescendingOrder);
    // The sort's threads leave 5 s after their last part, and the list
    // gives the heap's free pages back a moment after its last sort.
    settleFor(std::chrono::seconds(6));
    rssAfter = statusMegabytes("VmRSS");
    anonAfter = statusMegabytes("RssAnon");
    heapAfter = heapMegabytes();
  }
  state.counters["rss_before_MB"] = rssBefore;
  state.counters["rss_after_MB"] = rssAfter;
  state.counters["anon_before_MB"] = anonBefore;
  state.counters["anon_after_MB"] = anonAfter;
  state.counters["x_anon"] = anonBefore > 0 ? anonAfter / anonBefore : 0;
  state.counters["heap_before_MB"] = heapBefore;
  state.counters["heap_after_MB"] = heapAfter;
  state.counters["x_rss"] = rssBefore > 0 ? rssAfter / rssBefore : 0;
}
BENCHMARK(BM_ListMemoryAfterContentSorts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSortBesideMadeKeys)
    ->ArgName("column")
    ->DenseRange(0, 5)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return larkwell::bench::runBenchmarks(argc, argv);
}
