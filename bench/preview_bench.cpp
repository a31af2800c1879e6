// Drawing a preview next to encoding its PNG, in the same run.
//
// Goal: rendering an X post frame with text and a photo to PNG (layout, drawing
// and encoding) within 3x of encoding an image of the same size as PNG alone.
//
// - BM_EncodeSameSizePNG: the baseline. The X frame drawn once beforehand, then
//   only its PNG encoding per iteration (same size, same pixels).
// - BM_RenderXFramePNG: PreviewRenderer::renderPNG of the same preview, built
//   from scratch each iteration as the service does.
// - BM_RenderXFrameOnly: the drawing alone, without encoding.
// - BM_RenderVsEncodeInterleaved: one render-to-PNG and one encode per iteration,
//   each timed on its own; reports the medians ("render_us", "encode_us") and
//   "x_png" = render median / encode median. Load on the machine hits both
//   alike, so this ratio is the one to trust.
//
// The process owns a QGuiApplication on the offscreen platform, as a renderer
// process must.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"
#include "core/preview/preview_image_qt.h"
#include "core/preview/preview_renderer.h"
#include "core/preview/preview_renderer_qt.h"

namespace larkwell {
namespace {

PreviewImageRef benchPhoto() {
  // A thumbnail-sized photo with gradients and shapes.
  QImage image(1080, 720, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 1080, 720);
  g.setColorAt(0, QColor(30, 110, 190));
  g.setColorAt(1, QColor(200, 120, 60));
  p.fillRect(image.rect(), g);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 40; ++i) {
    p.setBrush(QColor::fromHsv((i * 37) % 360, 160, 220, 180));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF((i * 97) % 1080, (i * 53) % 720), 30 + i, 30 + i);
  }
  p.end();
  return previewImageFromQImage(image);
}

PublishPreview xPreview() {
  PublishPreview preview;
  preview.id = "bench";
  preview.network = Network::x;
  preview.handle = "ada";
  preview.displayName = "Ada Lovelace";
  preview.text =
      "Shipping the new release today: faster previews, fewer clicks and a calmer schedule. "
      "Thanks to everyone who tried the beta #launch @team https://example.com/notes";
  preview.check.frame = PreviewFrame::xPost;
  preview.check.segments = {
      {"Shipping the new release today: faster previews, fewer clicks and a calmer schedule. "
       "Thanks to everyone who tried the beta ",
       TextSegmentKind::text},
      {"#launch", TextSegmentKind::hashtag},
      {" ", TextSegmentKind::text},
      {"@team", TextSegmentKind::mention},
      {" ", TextSegmentKind::text},
      {"https://example.com/notes", TextSegmentKind::link}};
  preview.media.push_back(
      PreviewMedia{"m-0", MediaKind::image, benchPhoto(), 1.5, std::nullopt, std::nullopt});
  preview.checkedByEngine = true;
  return preview;
}

const PublishPreview& benchPreview() {
  static const PublishPreview preview = xPreview();
  return preview;
}

const QImage& renderedFrame() {
  static const QImage image = PreviewRenderer::render(benchPreview(), PreviewAppearance::light);
  return image;
}

void BM_EncodeSameSizePNG(benchmark::State& state) {
  const QImage& image = renderedFrame();
  for (auto _ : state) benchmark::DoNotOptimize(PreviewRenderer::encodePNG(image));
  state.counters["height_px"] = image.height();
}
BENCHMARK(BM_EncodeSameSizePNG)->Unit(benchmark::kMillisecond);

void BM_RenderXFramePNG(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(PreviewRenderer::renderPNG(benchPreview(), PreviewAppearance::light));
  }
}
BENCHMARK(BM_RenderXFramePNG)->Unit(benchmark::kMillisecond);

void BM_RenderXFrameOnly(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(PreviewRenderer::render(benchPreview(), PreviewAppearance::light));
  }
}
BENCHMARK(BM_RenderXFrameOnly)->Unit(benchmark::kMillisecond);

void BM_RenderVsEncodeInterleaved(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const QImage& image = renderedFrame();
  std::vector<double> render;
  std::vector<double> encode;
  bool renderFirst = true;
  for (auto _ : state) {
    const auto timeRender = [&] {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(
          PreviewRenderer::renderPNG(benchPreview(), PreviewAppearance::light));
      render.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    };
    const auto timeEncode = [&] {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(PreviewRenderer::encodePNG(image));
      encode.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    };
    if (renderFirst) {
      timeRender();
      timeEncode();
    } else {
      timeEncode();
      timeRender();
    }
    renderFirst = !renderFirst;
  }
  using bench::median;
  if (!render.empty()) {
    state.counters["render_us"] = median(render);
    state.counters["encode_us"] = median(encode);
    state.counters["x_png"] = median(render) / median(encode);
  }
}
BENCHMARK(BM_RenderVsEncodeInterleaved)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace larkwell

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
