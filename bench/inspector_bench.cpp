// The inspector's preview cards next to the core's renderer, in the same run.
//
// Goal: from the end of the cards' 250 ms pause until every card of a post
// with ten targets shows its frame (the core's preview of each target built
// on the card's workers, handed back to the main thread, laid out and painted
// at the card's width) within 1.5x of the core's renderer making the same ten
// previews and drawing them to images one after the other.
//
// - BM_CardsShowTenFrames: the ten cards start their loads at once (what the
//   pause's end does) and the time runs until each has painted its frame.
// - BM_RendererTenFrames: the rival: CoreService::preview of each target, then
//   PreviewRenderer::render of it.
// - BM_CardsVsRendererInterleaved: one of each per iteration, each timed on its
//   own; reports the medians and "x_renderer" = cards / renderer. Load on the
//   machine hits both alike, so this ratio is the one to trust.
//
// The model runs on its own folders with the stand-in engine, as the widget
// tests do; the process owns a QApplication on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/inspector/post_detail.h"
#include "app/inspector/post_inspector.h"
#include "app/inspector/publish_preview_card.h"
#include "app/shell/shell_test_support.h"
#include "app/ui/url_opener.h"
#include "bench/bench_support.h"
#include "core/preview/preview_renderer_qt.h"
#include "core/service/core_service.h"

namespace larkwell {
namespace {

using Clock = std::chrono::steady_clock;

// A post going to ten accounts, shown in an inspector.
struct Scene {
  Scene() {
    shell.harness.environment["LW_SEED_DEMO"] = "1";
    const Network networks[] = {
        Network::x, Network::instagram, Network::threads,  Network::facebook, Network::bluesky,
        Network::x, Network::threads,   Network::facebook, Network::bluesky,  Network::x};
    std::vector<Account> accounts;
    for (int i = 0; i < 10; ++i) {
      accounts.push_back(testing::shellAccount(networks[i], "maker" + std::to_string(i)));
    }
    post = testing::shellPost(accounts, PostStatus::draft, std::nullopt,
                              "Launch day: the calendar remembers your view, and failed posts "
                              "tell you why. https://larkwell.app #buildinpublic");
    shell.store({post}, accounts);
    inspector = std::make_unique<PostInspector>(shell.model(), PostInspector::Options{&opener, {}});
    inspector->resize(340, 900);
    shell.model().setSelectedPostIds({post.id});
    // On screen, as in the application: the frames have the column's width.
    inspector->show();
    QCoreApplication::processEvents();
    cards = inspector->detail()->cards();
    for (auto* card : cards) card->stop();
  }

  // Starts every card's load and returns once each has painted its frame.
  void cardsShowFrames() {
    int shown = 0;
    QEventLoop loop;
    std::vector<QMetaObject::Connection> links;
    for (auto* card : cards) {
      links.push_back(QObject::connect(card, &PublishPreviewCard::previewShown, &loop, [&] {
        if (++shown == int(cards.size())) loop.quit();
      }));
    }
    for (auto* card : cards) card->loadNow();
    if (shown < int(cards.size())) loop.exec();
    for (auto& link : links) QObject::disconnect(link);
    for (auto* card : cards) benchmark::DoNotOptimize(card->frameView()->grab());
  }

  void rendererTenFrames() {
    CoreService& service = *shell.model().runtime()->service();
    for (const auto& target : post.targets) {
      benchmark::DoNotOptimize(
          PreviewRenderer::render(service.preview(post, target), PreviewAppearance::light));
    }
  }

  testing::ShellHarness shell;
  UrlOpener opener{[](const QUrl&) { return true; }};
  Post post;
  std::unique_ptr<PostInspector> inspector;
  std::vector<PublishPreviewCard*> cards;
};

Scene& scene() {
  static Scene* const made = &bench::keep(std::make_unique<Scene>());
  return *made;
}

void BM_CardsShowTenFrames(benchmark::State& state) {
  auto& s = scene();
  for (auto _ : state) s.cardsShowFrames();
}
BENCHMARK(BM_CardsShowTenFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RendererTenFrames(benchmark::State& state) {
  auto& s = scene();
  for (auto _ : state) s.rendererTenFrames();
}
BENCHMARK(BM_RendererTenFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

using bench::median;

void BM_CardsVsRendererInterleaved(benchmark::State& state) {
  auto& s = scene();
  std::vector<double> cards, renderer;
  for (auto _ : state) {
    const auto a = Clock::now();
    s.cardsShowFrames();
    const auto b = Clock::now();
    s.rendererTenFrames();
    const auto c = Clock::now();
    cards.push_back(std::chrono::duration<double, std::micro>(b - a).count());
    renderer.push_back(std::chrono::duration<double, std::micro>(c - b).count());
  }
  const double cardsMedian = median(cards);
  const double rendererMedian = median(renderer);
  state.counters["cards_us"] = cardsMedian;
  state.counters["renderer_us"] = rendererMedian;
  state.counters["x_renderer"] = rendererMedian > 0 ? cardsMedian / rendererMedian : 0;
}
BENCHMARK(BM_CardsVsRendererInterleaved)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

}  // namespace
}  // namespace larkwell

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return larkwell::bench::runBenchmarks(argc, argv);
}
