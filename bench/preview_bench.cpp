// Drawing a preview beside drawing the same picture by hand, each encoded as
// PNG, in the same run.
//
// The rival draws what the X frame shows (avatar and its letter, name, handle,
// the menu glyph, the caption wrapped with its coloured links, the photo
// cropped into a rounded, outlined box, the action glyphs) with plain QPainter
// and QTextLayout calls at fixed places, into an image of the frame's size,
// and encodes that the same way. What the renderer adds is building the frame's
// tree, measuring it and placing every part.
//
// Goal: rendering the X post frame to PNG at most 1.1x the rival's drawing to
// PNG, and the drawing alone (tree, measuring and painting) at most 1.5x the
// rival's painting alone. Encoding is most of both PNG times, so the second
// figure is the one that shows a slower layout first.
//
// - BM_RenderXFramePNG / BM_DirectXFramePNG: PreviewRenderer::renderPNG of the
//   preview, built from scratch each iteration as the service does, beside the
//   rival's drawing and encoding.
// - BM_RenderXFrameOnly / BM_DirectXFrameOnly: the drawing alone, without
//   encoding.
// - BM_RenderVsDirectInterleaved: one render to PNG and one rival drawing to
//   PNG per iteration, in alternating order, each step timed on its own in
//   the thread's processor time; reports the medians ("render_us", "direct_us", "x_draw" = render /
//   direct, "render_png_us", "direct_png_us", "x_png" = render_png / direct_png). Load on the
//   machine hits both alike, so these ratios are the ones to trust. The
//   encoding step is also reported on its own ("render_encode_us",
//   "direct_encode_us", "x_encode") with the page faults it took on average
//   ("render_encode_faults", "direct_encode_faults"): the same picture's
//   encoding should cost the same after either drawing, and a gap there is
//   state the drawing left behind (memory given back and taken again, say),
//   not drawing.
//
// The process owns a QGuiApplication on the offscreen platform, as a renderer
// process must.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <numeric>

#include <sys/resource.h>
#include <vector>

#include "bench/bench_support.h"
#include "core/preview/preview_fonts.h"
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

// The rendered frame's height in pixels: the rival draws an image of the same
// size.
int frameHeight() {
  static const int height =
      PreviewRenderer::render(benchPreview(), PreviewAppearance::light).height();
  return height;
}

QFont textFont(double size, QFont::Weight weight) {
  QFont font;
  font.setFamilies({QString::fromLatin1(PreviewFonts::kTextFamily),
                    QString::fromLatin1(PreviewFonts::kEmojiFamily)});
  font.setPointSizeF(size);
  font.setWeight(weight);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

QFont iconFont(double size) {
  QFont font;
  font.setFamily(QString::fromLatin1(PreviewFonts::kIconFamily));
  font.setPointSizeF(size);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

void drawGlyph(QPainter& painter, char32_t code, const QPointF& center) {
  const QString glyph = QString::fromUcs4(&code, 1);
  const QFontMetricsF metrics(painter.font(), painter.device());
  painter.drawText(QPointF(center.x() - metrics.horizontalAdvance(glyph) / 2,
                           center.y() + (metrics.ascent() - metrics.descent()) / 2),
                   glyph);
}

// The rival: the X frame's parts at fixed places (points, at 2 pixels a
// point), in the frame's colours, without a tree or any measuring of boxes.
QImage drawXFrameDirect(const PublishPreview& preview, int height) {
  const QColor text = QColor::fromRgbF(0.07f, 0.07f, 0.07f);
  const QColor secondary = QColor::fromRgbF(0.40f, 0.40f, 0.40f);
  const QColor accent = QColor::fromRgbF(0.11f, 0.61f, 0.94f);
  QImage image(780, height, QImage::Format_RGB32);
  image.setDotsPerMeterX(2835);
  image.setDotsPerMeterY(2835);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
  painter.scale(2, 2);

  // Avatar and its letter.
  const QRectF avatar(14, 14, 40, 40);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromHsvF(0.88f, 0.45f, 0.78f));
  painter.drawEllipse(avatar);
  painter.setFont(textFont(40 * 0.44, QFont::DemiBold));
  painter.setPen(Qt::white);
  painter.drawText(avatar, Qt::AlignCenter,
                   QString::fromStdString(preview.displayName.substr(0, 1)));

  // Name, handle and the menu glyph on one line.
  const double left = 64;
  const double width = 390 - 14 - left;
  const QFont body = textFont(17, QFont::Normal);
  const QFontMetricsF bodyMetrics(body, &image);
  const double nameBaseline = 14 + bodyMetrics.ascent();
  const QFont bold = textFont(17, QFont::Bold);
  const QString name = QString::fromStdString(preview.displayName);
  painter.setFont(bold);
  painter.setPen(text);
  painter.drawText(QPointF(left, nameBaseline), name);
  painter.setFont(body);
  painter.setPen(secondary);
  painter.drawText(
      QPointF(left + QFontMetricsF(bold, &image).horizontalAdvance(name) + 4, nameBaseline),
      QString::fromStdString("@" + preview.handle + " \u00b7 now"));
  painter.setFont(iconFont(17));
  drawGlyph(painter, 0xF1D8, QPointF(390 - 14 - 8.5, 14 + bodyMetrics.height() / 2));

  // The caption, its hashtags, mentions and links in the accent colour.
  QString caption;
  QList<QTextLayout::FormatRange> formats;
  for (const TextSegment& segment : preview.check.segments) {
    QTextLayout::FormatRange range;
    range.start = int(caption.size());
    caption += QString::fromStdString(segment.text);
    range.length = int(caption.size()) - range.start;
    range.format.setForeground(segment.kind == TextSegmentKind::text ? text : accent);
    range.format.setFont(body);
    formats.push_back(range);
  }
  QTextLayout layout(caption, body, &image);
  layout.setFormats(formats);
  QTextOption wrap;
  wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(wrap);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  const double captionTop = 14 + bodyMetrics.height() + 6;
  layout.draw(&painter, QPointF(left, captionTop));

  // The photo cropped to its box, with rounded corners and a hairline.
  const QImage& photo = previewQImage(*preview.media.front().image);
  const QRectF box(left, captionTop + y + 6, width, width / 1.5);
  const double scale = std::max(box.width() / photo.width(), box.height() / photo.height());
  const QRectF source((photo.width() - box.width() / scale) / 2,
                      (photo.height() - box.height() / scale) / 2, box.width() / scale,
                      box.height() / scale);
  QPainterPath rounded;
  rounded.addRoundedRect(box, 14, 14);
  painter.save();
  painter.setClipPath(rounded);
  painter.drawImage(box, photo, source);
  painter.restore();
  painter.setPen(QPen(QColor::fromRgbF(0.85f, 0.85f, 0.85f), 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(rounded);

  // The action glyphs: four side by side from the left, the bookmark at the
  // end.
  painter.setFont(iconFont(15));
  painter.setPen(secondary);
  const double actions = box.bottom() + 6 + 2 + 7.5;
  const char32_t glyphs[] = {0xF182, 0xF456, 0xF2D5, 0xF128};
  for (int i = 0; i < 4; ++i) drawGlyph(painter, glyphs[i], QPointF(left + 7.5 + i * 15, actions));
  drawGlyph(painter, 0xF0C3, QPointF(390 - 14 - 7.5, actions));
  painter.end();
  return image;
}

void BM_RenderXFramePNG(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(PreviewRenderer::renderPNG(benchPreview(), PreviewAppearance::light));
  }
}
BENCHMARK(BM_RenderXFramePNG)->Unit(benchmark::kMillisecond);

void BM_DirectXFramePNG(benchmark::State& state) {
  const int height = frameHeight();
  for (auto _ : state) {
    benchmark::DoNotOptimize(PreviewRenderer::encodePNG(drawXFrameDirect(benchPreview(), height)));
  }
  state.counters["height_px"] = height;
}
BENCHMARK(BM_DirectXFramePNG)->Unit(benchmark::kMillisecond);

void BM_RenderXFrameOnly(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(PreviewRenderer::render(benchPreview(), PreviewAppearance::light));
  }
}
BENCHMARK(BM_RenderXFrameOnly)->Unit(benchmark::kMillisecond);

void BM_DirectXFrameOnly(benchmark::State& state) {
  const int height = frameHeight();
  for (auto _ : state) benchmark::DoNotOptimize(drawXFrameDirect(benchPreview(), height));
}
BENCHMARK(BM_DirectXFrameOnly)->Unit(benchmark::kMillisecond);

// Page faults the calling thread has taken without reading a disk.
long threadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

void BM_RenderVsDirectInterleaved(benchmark::State& state) {
  const int height = frameHeight();
  std::vector<double> render;
  std::vector<double> renderPng;
  std::vector<double> direct;
  std::vector<double> directPng;
  struct Encoding {
    std::vector<double> micros;
    std::vector<double> faults;
  } renderEncode, directEncode;
  // One drawing then its encoding, each step timed.
  const auto timed = [&](auto draw, std::vector<double>& drawing, std::vector<double>& total,
                         Encoding& encoding) {
    const double t0 = bench::threadMicros();
    const QImage image = draw();
    const double t1 = bench::threadMicros();
    const long f1 = threadMinorFaults();
    benchmark::DoNotOptimize(PreviewRenderer::encodePNG(image));
    const double t2 = bench::threadMicros();
    encoding.faults.push_back(double(threadMinorFaults() - f1));
    drawing.push_back(t1 - t0);
    total.push_back(t2 - t0);
    encoding.micros.push_back(t2 - t1);
  };
  const auto timeRender = [&] {
    timed([] { return PreviewRenderer::render(benchPreview(), PreviewAppearance::light); }, render,
          renderPng, renderEncode);
  };
  const auto timeDirect = [&] {
    timed([&] { return drawXFrameDirect(benchPreview(), height); }, direct, directPng,
          directEncode);
  };
  bool renderFirst = true;
  for (auto _ : state) {
    if (renderFirst) {
      timeRender();
      timeDirect();
    } else {
      timeDirect();
      timeRender();
    }
    renderFirst = !renderFirst;
  }
  using bench::median;
  if (!render.empty()) {
    state.counters["render_us"] = median(render);
    state.counters["direct_us"] = median(direct);
    state.counters["x_draw"] = median(render) / median(direct);
    state.counters["render_png_us"] = median(renderPng);
    state.counters["direct_png_us"] = median(directPng);
    state.counters["x_png"] = median(renderPng) / median(directPng);
    state.counters["render_encode_us"] = median(renderEncode.micros);
    state.counters["direct_encode_us"] = median(directEncode.micros);
    state.counters["x_encode"] = median(renderEncode.micros) / median(directEncode.micros);
    const auto mean = [](const std::vector<double>& v) {
      return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    };
    state.counters["render_encode_faults"] = mean(renderEncode.faults);
    state.counters["direct_encode_faults"] = mean(directEncode.faults);
  }
}
BENCHMARK(BM_RenderVsDirectInterleaved)->Unit(benchmark::kMillisecond)->MinTime(4.0);

}  // namespace
}  // namespace larkwell

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  return larkwell::bench::runBenchmarks(argc, argv);
}
