// The composer's work on the typing path and on its live rate check, each
// beside its rival in the same run.
//
// Keystroke: everything the window derives after one keystroke (buttons,
// summary, TikTok gates, rate key, and the character budgets with their
// figures) for ten selected accounts on five networks and a 2,000-character
// text, beside the least a keystroke must compute: the text counted once per
// network of those accounts with PublishRules::count, the networks found
// beforehand. Counting is most of both, so the goal measures what the window
// adds to it. Goal: at most 1.2x the rival.
//
// Live rate check: from the debounce's firing to the notice's update, for ten
// accounts over 5,000 recorded writes, beside the core's postsCheckLimits
// with the same parameters. Goal: at most 1.2x the rival, so the window adds
// little to the preflight it waits for.
//
// Library picker: opening the media library's popup grid and drawing it once
// (thumbnail cache emptied first) for a library of 2,000 images, beside the
// same for a library of 20. The grid decodes only the cells it draws, so the
// large library costs at most 2x the small one.

#include <QImage>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/composer/composer_column.h"
#include "app/composer/composer_test_support.h"
#include "app/composer/composer_texts.h"
#include "app/composer/composer_view.h"
#include "app/composer/media_strip.h"
#include "app/inspector/media_thumb.h"
#include "app/model/model_test_support.h"
#include "bench/bench_application.h"
#include "bench/bench_support.h"
#include "core/foundation/ids.h"
#include "core/rules/publish_rules.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

constexpr Network kNetworks[] = {
    Network::x, Network::instagram, Network::threads,  Network::facebook,  Network::bluesky,
    Network::x, Network::threads,   Network::facebook, Network::instagram, Network::x};

std::string longText() {
  std::string text;
  while (text.size() < 2000) text += "Shipping the new onboarding today, with notes. ";
  text.resize(2000);
  return text;
}

// ---- Keystroke ----

struct KeystrokeFixture {
  testing::WorldLists lists;
  ComposerState state;
};

KeystrokeFixture& keystrokeFixture() {
  static const std::unique_ptr<KeystrokeFixture> f = [] {
    auto made = std::make_unique<KeystrokeFixture>();
    made->lists.now = Timestamp::fromMillis(1'772'568'300'000);
    for (int i = 0; i < 10; ++i)
      made->lists.accounts.push_back(testing::composerAccount(
          "acc_" + std::to_string(i), kNetworks[i], "maker" + std::to_string(i)));
    made->lists.adapters = {
        testing::composerAdapter(Network::x, testing::Route::webUi),
        testing::composerAdapter(Network::instagram, testing::Route::webUiNative),
        testing::composerAdapter(Network::threads, testing::Route::webUi),
        testing::composerAdapter(Network::facebook, testing::Route::webUiNative)};
    made->state = Composer::initialState(ComposerRequest::newPost(std::nullopt), made->lists.now);
    made->state.text = longText();
    for (const Account& account : made->lists.accounts) made->state.accountIds.insert(account.id);
    // A chosen time: the summary and consequence write it out.
    made->state.scheduleLater = true;
    made->state.date = made->lists.now + 2h;
    return made;
  }();
  return *f;
}

void BM_ComposerKeystrokeDerive(benchmark::State& bench) {
  KeystrokeFixture& f = keystrokeFixture();
  const ComposerWorld world = f.lists.world();
  for (auto _ : bench) {
    f.state.text.back() = f.state.text.back() == 'a' ? 'b' : 'a';
    benchmark::DoNotOptimize(Composer::derive(f.state, world));
    benchmark::DoNotOptimize(Composer::budgets(Composer::budgetTargets(f.state, f.lists.accounts)));
  }
}
BENCHMARK(BM_ComposerKeystrokeDerive)->Unit(benchmark::kMicrosecond);

void BM_ComposerKeystrokeCountPerNetwork(benchmark::State& bench) {
  KeystrokeFixture& f = keystrokeFixture();
  std::vector<Network> networks;
  for (const Account& account : f.lists.accounts)
    if (std::find(networks.begin(), networks.end(), account.network) == networks.end())
      networks.push_back(account.network);
  for (auto _ : bench) {
    f.state.text.back() = f.state.text.back() == 'a' ? 'b' : 'a';
    int64_t total = 0;
    for (Network network : networks) total += PublishRules::count(network, f.state.text);
    benchmark::DoNotOptimize(total);
  }
  bench.counters["networks"] = double(networks.size());
}
BENCHMARK(BM_ComposerKeystrokeCountPerNetwork)->Unit(benchmark::kMicrosecond);

// ---- Live rate check ----

struct RateFixture {
  testing::ModelHarness harness;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<ComposerView> view;
};

// Ten accounts with 500 writes each over the last three days, under caps
// that leave them close to a limit, and a composer choosing all ten.
RateFixture& rateFixture() {
  static RateFixture* const f = &bench::keep([] {
    bench::widgetApplication();
    auto made = std::make_unique<RateFixture>();
    made->model = std::make_unique<AppModel>(made->harness.setup());
    AppRuntime& runtime = *made->model->runtime();
    const Timestamp now = runtime.clock().now();
    std::vector<Account> accounts;
    for (int i = 0; i < 10; ++i) {
      Account a =
          testing::composerAccount(Ids::make("acc"), kNetworks[i], "maker" + std::to_string(i));
      a.createdAt = now;
      a.rateCaps = RateCaps{200, 1000, 0};
      accounts.push_back(a);
    }
    runtime.database().write([&](WriteTx& tx) {
      for (const Account& a : accounts) Docs::save(tx, a);
    });
    for (const Account& a : accounts) {
      std::vector<RateEvent> writes;
      for (int i = 0; i < 500; ++i)
        writes.push_back({RateEventKind::write, now - std::chrono::minutes(8 * i + 1)});
      runtime.service()->recordRateEvents(a.id, writes);
    }
    made->model->reloadAll();
    ComposerRequest request = ComposerRequest::newPost(std::nullopt);
    request.text = "Shipping the new onboarding today";
    for (const Account& a : accounts) request.accountIds.insert(a.id);
    made->view = std::make_unique<ComposerView>(*made->model, request, ComposerView::Options{});
    made->view->show();
    made->view->rateTimer()->stop();
    made->view->refreshRateCheck();
    return made;
  }());
  return *f;
}

void BM_ComposerLiveRateCheck(benchmark::State& bench) {
  RateFixture& f = rateFixture();
  for (auto _ : bench) {
    f.view->refreshRateCheck();
    benchmark::DoNotOptimize(f.view->derived().rateNotice);
  }
  bench.counters["notice"] = f.view->derived().rateNotice ? 1 : 0;
}
BENCHMARK(BM_ComposerLiveRateCheck)->Unit(benchmark::kMicrosecond);

void BM_ComposerLiveRateCheckCoreAlone(benchmark::State& bench) {
  RateFixture& f = rateFixture();
  const PostsCheckLimitsParams params =
      Composer::rateCheckParams(f.view->state(), f.model->accounts());
  CoreService& service = *f.model->runtime()->service();
  for (auto _ : bench) benchmark::DoNotOptimize(service.postsCheckLimits(params, Actor::user));
}
BENCHMARK(BM_ComposerLiveRateCheckCoreAlone)->Unit(benchmark::kMicrosecond);

// ---- Library picker ----

// A model whose library holds `count` small distinct images.
struct LibraryFixture {
  testing::ModelHarness harness;
  std::unique_ptr<AppModel> model;
};

std::unique_ptr<LibraryFixture> makeLibrary(int count) {
  bench::widgetApplication();
  auto made = std::make_unique<LibraryFixture>();
  made->model = std::make_unique<AppModel>(made->harness.setup());
  CoreService& service = *made->model->runtime()->service();
  const auto folder = made->harness.root() / "pictures";
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(i * 37 % 360, 160, 220));
    const auto path = folder / ("shot" + std::to_string(i) + ".png");
    picture.save(QString::fromStdString(path.string()), "PNG");
    MediaImportParams params;
    params.path = path.string();
    service.mediaImport(params, Actor::user);
  }
  made->model->reloadPosts();
  return made;
}

LibraryFixture& library(int count) {
  static LibraryFixture* const small = &bench::keep(makeLibrary(20));
  static LibraryFixture* const large = &bench::keep(makeLibrary(2000));
  return count == 20 ? *small : *large;
}

void openPicker(benchmark::State& bench, int count) {
  LibraryFixture& f = library(count);
  const std::vector<std::string> selection;
  int decoded = 0;
  for (auto _ : bench) {
    MediaThumb::clearCache();
    MediaLibraryPicker picker(*f.model, selection, {});
    picker.show();
    benchmark::DoNotOptimize(picker.grab());
    decoded = picker.libraryModel()->decoded();
    picker.hide();
  }
  bench.counters["items"] = double(f.model->media().size());
  // The cells drawn: the same for both libraries.
  bench.counters["decoded"] = decoded;
}

void BM_ComposerPickerOpenLibrary2000(benchmark::State& bench) {
  openPicker(bench, 2000);
}
BENCHMARK(BM_ComposerPickerOpenLibrary2000)->Unit(benchmark::kMillisecond);

void BM_ComposerPickerOpenLibrary20(benchmark::State& bench) {
  openPicker(bench, 20);
}
BENCHMARK(BM_ComposerPickerOpenLibrary20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell
