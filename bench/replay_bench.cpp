// One session replay frame next to Qt's JPEG encoding of the same picture, in
// the same run.
//
// Goal: a frame of a 1280×820 window through the recorder (composing at one
// pixel a point with a dozen masks, hashing, JPEG encoding within the byte
// budget, the data URL and the item handed to the kit) within 1.5x of encoding the
// same picture as JPEG at quality 30 alone.
//
// - BM_EncodeSameSizeJPEG: the baseline, QImage's JPEG writer at quality 30.
// - BM_RecorderFrame: ReplayRecorder::submit of the frame until the recorder
//   has handed its item to the client (the client's write of it is not
//   counted); dedupe reset before each frame, so every one is sent.
// - BM_FrameVsEncodeInterleaved: one frame (its item taken by a beforeSend
//   hook instead of written to disk) and one encoding per iteration,
//   each timed on its own; reports the medians ("frame_us", "encode_us") and
//   "x_jpeg" = frame median / encode median. Load on the machine hits both
//   alike, so this ratio is the one to trust.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <vector>

#include "app/replay/replay_test_support.h"
#include "bench/bench_support.h"

namespace larkwell {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 820;

// A window-like picture: a sidebar, a toolbar, a grid of cells with lines of
// text and coloured chips.
const QImage& windowPicture() {
  static const QImage image = [] {
    QImage out(kWidth, kHeight, QImage::Format_RGB32);
    out.fill(QColor(246, 246, 244));
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 0, 220, kHeight, QColor(232, 234, 238));
    QLinearGradient bar(0, 0, 0, 52);
    bar.setColorAt(0, QColor(250, 250, 250));
    bar.setColorAt(1, QColor(236, 236, 236));
    p.fillRect(220, 0, kWidth - 220, 52, bar);
    p.setPen(QColor(40, 40, 48));
    for (int i = 0; i < 14; ++i)
      p.drawText(QPointF(24, 90 + i * 34), QStringLiteral("Sidebar entry %1").arg(i + 1));
    const QColor chips[] = {QColor(92, 141, 230), QColor(230, 120, 92), QColor(96, 180, 120)};
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 7; ++col) {
        const QRectF cell(232 + col * 148, 64 + row * 150, 140, 142);
        p.setPen(QColor(220, 220, 224));
        p.drawRect(cell);
        p.setPen(QColor(30, 30, 36));
        p.drawText(cell.topLeft() + QPointF(6, 16), QString::number(row * 7 + col + 1));
        for (int chip = 0; chip < (row + col) % 4; ++chip) {
          const QRectF box(cell.left() + 6, cell.top() + 26 + chip * 36, 128, 30);
          p.fillRect(box, chips[(row + col + chip) % 3].lighter(150));
          p.drawText(box.adjusted(6, 0, 0, 0), Qt::AlignVCenter,
                     QStringLiteral("Post about launch day %1").arg(chip));
        }
      }
    }
    return out;
  }();
  return image;
}

ReplayFrame benchFrame(double at) {
  ReplayFrame frame;
  frame.image = windowPicture();
  frame.width = kWidth;
  frame.height = kHeight;
  for (int i = 0; i < 12; ++i)
    frame.masks.push_back(QRectF(238 + (i % 6) * 148, 90 + (i / 6) * 300, 128, 30));
  frame.screen = "app";
  frame.at = at;
  frame.background = QColor(246, 246, 244);
  return frame;
}

QByteArray encodeJPEG(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(30);
  writer.write(image);
  return bytes;
}

// A recorder and its client, fed one frame a second of capture time.
struct FrameRig {
  // `write`: whether the client writes each item to its disk queue; without,
  // a beforeSend hook takes the item, so that only the frame's own work (and
  // not the client's file write competing for the processor) is measured.
  explicit FrameRig(bool write)
      : rig({}, {}, [write] {
          telvar::Config config = testing::testConfig();
          config.flushAt = 1'000'000;  // nothing is uploaded while measuring
          if (!write) config.beforeSend = [](Json) -> std::optional<Json> { return std::nullopt; };
          return config;
        }()) {}
  // One frame, until the recorder has handed its item to the client.
  void frame() {
    at += 1.0;
    rig.recorder->resetDedupe();
    if (!rig.submit(benchFrame(at))) std::abort();
  }
  // Waits for the client to write the item (outside the measured time: the
  // client's own work, not the frame's).
  void settle() {
    rig.client->sync([](telvar::Client&) {});
  }
  testing::ReplayRig rig;
  double at = testing::kReplayStart;
};

void BM_EncodeSameSizeJPEG(benchmark::State& state) {
  const QImage& image = windowPicture();
  for (auto _ : state) benchmark::DoNotOptimize(encodeJPEG(image));
  state.counters["jpeg_bytes"] = encodeJPEG(image).size();
}
BENCHMARK(BM_EncodeSameSizeJPEG)->Unit(benchmark::kMillisecond);

void BM_RecorderFrame(benchmark::State& state) {
  FrameRig frames(true);
  for (auto _ : state) {
    frames.frame();
    state.PauseTiming();
    frames.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RecorderFrame)->Unit(benchmark::kMillisecond);

void BM_FrameVsEncodeInterleaved(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  FrameRig frames(false);
  const QImage& image = windowPicture();
  std::vector<double> frame;
  std::vector<double> encode;
  bool frameFirst = true;
  for (auto _ : state) {
    const auto timeFrame = [&] {
      const auto t0 = Clock::now();
      frames.frame();
      frame.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      frames.settle();
    };
    const auto timeEncode = [&] {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(encodeJPEG(image));
      encode.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    };
    if (frameFirst) {
      timeFrame();
      timeEncode();
    } else {
      timeEncode();
      timeFrame();
    }
    frameFirst = !frameFirst;
  }
  using bench::median;
  if (!frame.empty()) {
    state.counters["frame_us"] = median(frame);
    state.counters["encode_us"] = median(encode);
    state.counters["x_jpeg"] = median(frame) / median(encode);
  }
}
BENCHMARK(BM_FrameVsEncodeInterleaved)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace larkwell

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  return larkwell::bench::runBenchmarks(argc, argv);
}
