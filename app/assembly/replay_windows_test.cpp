// Session replay of every window of the application under the settings the
// telemetry sink starts it with: each frame, decoded, is black wherever a
// window draws text, so no post text, handle or account name leaves.

#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>

#include <gtest/gtest.h>

#include "app/assembly/app_windows_test_support.h"
#include "app/replay/replay_masking.h"
#include "app/replay/replay_render.h"
#include "app/replay/replay_test_support.h"
#include "core/preview/preview_fonts.h"
#include "telemetry/telvar_sink.h"

namespace larkwell {
namespace {

using testing::AppWindows;
using testing::ReplayRig;

// One run of text and the rectangle it covers, later compared with the same pixels of the decoded
// frame.
struct DrawnText {
  QString text;
  QRect area;  // in device pixels, inside what the widget could show
};

// A paint engine that draws nothing and keeps where each run of text would
// go. Icons drawn from the icon font are no text.
class TextEngine final : public QPaintEngine {
 public:
  // With every feature claimed, QPainter hands its calls on as they are and does not emulate what
  // an engine lacks.
  TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // Text arrives in the painter's own coordinates, so the current transform is kept to map each
  // run to device pixels.
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    if (item.text().trimmed().isEmpty()) return;
    if (item.font().family() == QString::fromLatin1(PreviewFonts::kIconFamily)) return;
    // `at` is the left end of the baseline, so the top lies one ascent above it. At (40, 80) with
    // ascent 12, descent 3 and width 60, the box is (40, 68) and 60 by 15.
    const QRectF local(at.x(), at.y() - item.ascent(), item.width(),
                       item.ascent() + item.descent());
    QRegion shown(transform_.mapRect(local).toAlignedRect());
    // An empty system clip means no clip at all. Intersecting with it would drop every run, so it
    // is applied only when set.
    if (!systemClip().isEmpty()) shown &= systemClip();
    if (!shown.isEmpty()) drawn.push_back({item.text(), shown.boundingRect()});
  }
  Type type() const override { return QPaintEngine::User; }

  std::vector<DrawnText> drawn;

 private:
  QTransform transform_;
};

// A device for QWidget::render() that keeps text positions and no pixels. It reports a pixel ratio
// of 1, so its rectangles can be laid over a frame of the window's size.
class TextRecorder final : public QPaintDevice {
 public:
  explicit TextRecorder(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const std::vector<DrawnText>& drawn() const { return engine_.drawn; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        // At 96 dots per inch a pixel is 25.4 / 96 mm, written in whole numbers. The product comes
        // first: 1280 * 254 / 960 gives 338, while 254 / 960 alone would be 0.
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmNumColors:
        return INT_MAX;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  QSize size_;
  // Mutable because paintEngine() is const in Qt yet must return an engine that the painter can
  // change.
  mutable TextEngine engine_;
};

// Where `window` draws text, in its own pixels.
std::vector<DrawnText> drawnTexts(QWidget& window) {
  TextRecorder recorder(window.size());
  window.render(&recorder);
  return recorder.drawn();
}

// The share of a rectangle's pixels that are black (JPEG edges allowed for).
double blackShare(const QImage& picture, const QRect& area) {
  const QRect inside = area & picture.rect();
  int black = 0;
  // QRect's right() and bottom() are the last pixels inside, hence <=. A width of 10 from x = 5
  // runs from 5 to 14.
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (qGray(picture.pixel(x, y)) < 40) ++black;
  // An area wholly outside the picture shows nothing, so it counts as covered. Otherwise 38 dark
  // pixels in a 10 by 4 area give 0.95.
  return inside.isEmpty() ? 1 : double(black) / (inside.width() * inside.height());
}

// Tests the measuring tool first: the test below can only be trusted to find uncovered text if
// runs are reported at their true place.
TEST(ReplayWindows, TheTextEngineFindsTextWhereItIsDrawn) {
  QWidget window;
  window.resize(300, 200);
  auto* label = new QLabel(QStringLiteral("Launch day"), &window);
  label->setGeometry(40, 60, 200, 30);
  window.show();
  const auto drawn = drawnTexts(window);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, QStringLiteral("Launch day"));
  EXPECT_TRUE(QRect(40, 60, 200, 30).contains(drawn[0].area)) << drawn[0].area.x();
}

TEST(ReplayWindows, EveryFrameOfEveryWindowIsCoveredWhereTextIsDrawn) {
  const telvar::ReplayConfig settings = telvar::TelvarSink().kitConfig(AnalyticsConfig{}).replay;
  ASSERT_TRUE(settings.maskAllTextInputs);
  AppWindows app;
  ASSERT_TRUE(app.shell.model().runtime());
  ReplayRig rig(settings);
  double at = testing::kReplayStart;
  int windows = 0;
  app.forEachWindow([&](const QString& name, QWidget& window) {
    ++windows;
    const auto drawn = drawnTexts(window);
    ReplayFrame frame;
    frame.masks = ReplayMasking::rects(window, settings);
    frame.background = ReplayRender::background(window);
    auto picture = ReplayRender::render(ReplayRender::Strategy::cache, window);
    // Leaves only this callback, as do the other ASSERTs in it; the test function itself goes on.
    ASSERT_TRUE(picture) << name.toStdString();
    frame.image = std::move(*picture);
    frame.width = window.width();
    frame.height = window.height();
    // Raised before use, so each frame is 10 later than the one before and the first is 10 after
    // the start.
    frame.at = at += 10;
    // Two windows may look alike once masked. Without the reset the second could be dropped as a
    // repeat, and the count below would not grow by one.
    rig.recorder->resetDedupe();
    const std::size_t before = rig.items().size();
    ASSERT_TRUE(rig.submit(std::move(frame))) << name.toStdString();
    const auto items = rig.items();
    ASSERT_EQ(items.size(), before + 1) << name.toStdString();
    const QImage shown = testing::snapshotOf(items.back());
    // Text rectangles are applied to the decoded picture unscaled, which is right only when both
    // sizes agree.
    ASSERT_EQ(shown.size(), window.size()) << name.toStdString();
    EXPECT_FALSE(drawn.empty()) << name.toStdString();
    for (const DrawnText& text : drawn) {
      const QWidget* under = window.childAt(text.area.center());
      // One pixel is taken off each side, where rounding and JPEG blur fall. A 60 by 15 run leaves
      // 58 * 13 = 754 pixels, of which at least 679 must be dark.
      EXPECT_GT(blackShare(shown, text.area.adjusted(1, 1, -1, -1)), 0.9)
          << name.toStdString() << ": \"" << text.text.toStdString() << "\" at " << text.area.x()
          << "," << text.area.y() << " " << text.area.width() << "x" << text.area.height() << " in "
          << (under ? under->metaObject()->className() : "the window");
    }
  });
  // Guards against a walk that visits few windows and so passes with little checked.
  EXPECT_GE(windows, 20);
}

}  // namespace
}  // namespace larkwell
