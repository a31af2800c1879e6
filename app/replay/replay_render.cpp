/*
 * Pictures a widget in the way that shows the most, judged by a score that counts brightness
 * edges. best() first retries the way noted for the view's window; failing that it makes
 * candidates through render(), scores them with content() and notes the winner. The notes sit in
 * one process-wide map without a lock, which is why calls must stay on one thread.
 */
#include "app/replay/replay_render.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace larkwell::ReplayRender {

namespace {

struct Preferred {
  const QWidget* root = nullptr;  // identity only; never dereferenced
  Strategy strategy = Strategy::cache;
  double at = 0;
  // The winner's score when it was chosen. best() rechecks a reused grab only if this had reached
  // kBlank.
  double content = 0;
};

// Keyed by the window (its top-level widget), 0 for a widget without one.
std::map<quintptr, Preferred>& preferred() {
  static std::map<quintptr, Preferred> entries;
  return entries;
}

quintptr keyOf(const QWidget& view) {
  // Views in one window share a key, so the latest comparison replaces the other view's entry.
  // Readers compare root as well before they use one.
  return reinterpret_cast<quintptr>(view.window());
}

struct Candidate {
  Strategy s;
  QImage img;
  double c;
};

}  // namespace

std::optional<QImage> window(QWidget& view) {
  // Only X11 hands out pictures of one window; elsewhere this way is absent.
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return std::nullopt;
  QWidget* top = view.window();
  if (!top || !top->isVisible() || !top->windowHandle()) return std::nullopt;
  // X11 reads the pixels on the screen: whatever covers an inactive window
  // (another program's window) would be recorded without masks.
  if (QApplication::activeWindow() != top) return std::nullopt;
  QScreen* screen = top->screen();
  if (!screen) return std::nullopt;
  const QImage image = screen->grabWindow(top->winId()).toImage();
  if (image.isNull() || top->width() <= 0 || top->height() <= 0) return std::nullopt;
  // The scale is measured from the picture itself: a window 1280 wide that comes back 2560 pixels
  // wide gives 2.
  const double sx = double(image.width()) / top->width();
  const double sy = double(image.height()) / top->height();
  const QRectF r(QPointF(view.mapTo(top, QPoint())), QSizeF(view.size()));
  // Edges round outwards so that partly covered pixels stay in. At a scale of 1.5 a view from x 3
  // to 10 covers 4.5 to 15 and is cropped to columns 4 to 14; the -1 is there because QRect's
  // corner is inclusive.
  const int left = int(std::floor(r.left() * sx));
  const int topEdge = int(std::floor(r.top() * sy));
  const QRect crop(QPoint(left, topEdge),
                   QPoint(int(std::ceil(r.right() * sx)) - 1, int(std::ceil(r.bottom() * sy)) - 1));
  const QImage out = image.copy(crop & image.rect());
  if (out.isNull()) return std::nullopt;
  return out;
}

std::optional<QImage> render(Strategy strategy, QWidget& view) {
  switch (strategy) {
    case Strategy::cache: {
      const QImage image = view.grab().toImage();
      if (image.isNull()) return std::nullopt;
      return image;
    }
    case Strategy::layer: {
      const qreal scale = view.window() ? view.window()->devicePixelRatioF() : 2.0;
      const int width = int(std::lround(view.width() * scale));
      const int height = int(std::lround(view.height() * scale));
      if (width <= 0 || height <= 0) return std::nullopt;
      QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
      if (image.isNull()) return std::nullopt;
      // Set before drawing, so the painter works in widget points and fills the larger image. At a
      // scale of 2 the view would otherwise cover only the top left quarter.
      image.setDevicePixelRatio(scale);
      // A new QImage holds uninitialised memory, and what the view leaves unpainted must not show
      // it.
      image.fill(Qt::transparent);
      view.render(&image, QPoint(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
      return image;
    }
    case Strategy::window:
      return window(view);
  }
  return std::nullopt;
}

double content(const QImage& image, const QColor& background) {
  const int width = std::max(1, image.width());
  // Keeps the proportions: 512 by 384 gives 192 rows. The minimum of 2 leaves a row with a lower
  // neighbour and keeps the final division off zero.
  const int rows = std::max(2, int(std::lround(double(image.height()) * 256 / width)));
  QImage canvas(256, rows, QImage::Format_RGB32);
  if (canvas.isNull()) return 0;
  canvas.fill(background);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QImage plain = image;
    plain.setDevicePixelRatio(1);
    painter.drawImage(QRectF(0, 0, 256, rows), plain);
  }
  // Whole numbers from 0 to 255. Pure blue gives 25, so blue on black just counts as an edge.
  const auto luma = [](QRgb p) { return (3 * qRed(p) + 6 * qGreen(p) + qBlue(p)) / 10; };
  int64_t edges = 0;
  for (int y = 0; y < rows - 1; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
    const auto* below = reinterpret_cast<const QRgb*>(canvas.constScanLine(y + 1));
    for (int x = 0; x < 255; ++x) {
      const int here = luma(line[x]);
      if (std::abs(here - luma(line[x + 1])) >= 25 || std::abs(here - luma(below[x])) >= 25)
        ++edges;
    }
  }
  // One sharp vertical edge down the whole canvas scores 1/255, about 0.004, which is still blank;
  // three such edges are not.
  return double(edges) / (double(rows - 1) * 255);
}

QColor background(const QWidget& view) {
  const QWidget* top = view.window();
  const QColor color = (top ? top->palette() : QGuiApplication::palette()).color(QPalette::Window);
  return color.isValid() ? color.toRgb() : QColor::fromRgbF(0.93f, 0.93f, 0.93f);
}

bool hasComposited(const QWidget& view) {
  if (view.isHidden()) return false;
  // Matching by class name needs no header of the OpenGL or Quick widget modules.
  if (view.graphicsEffect() || view.inherits("QOpenGLWidget") || view.inherits("QQuickWidget"))
    return true;
  for (QObject* child : view.children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    if (w && !w->isWindow() && hasComposited(*w)) return true;
  }
  return false;
}

// Tells the strategy whatever its age; the ten-second limit is applied in best() alone.
std::optional<Strategy> remembered(const QWidget& view) {
  const auto it = preferred().find(keyOf(view));
  if (it == preferred().end() || it->second.root != &view) return std::nullopt;
  return it->second.strategy;
}

std::optional<QImage> best(QWidget& view, const QColor& background, double at) {
  const quintptr key = keyOf(view);
  auto& entries = preferred();
  if (const auto it = entries.find(key); it != entries.end()) {
    const Preferred trusted = it->second;
    // Reuse does not renew the time, so a way chosen at 100 serves until just before 110 and then
    // all is compared anew. A time earlier than the noted one also forces a comparison.
    if (trusted.root == &view && trusted.at <= at && at - trusted.at < 10) {
      if (auto picture = render(trusted.strategy, view)) {
        // A remembered grab is checked again, since a grab can turn blank.
        if (trusted.strategy != Strategy::cache || trusted.content < kBlank ||
            content(*picture, background) >= kBlank)
          return picture;
      }
    }
  }
  std::vector<Candidate> candidates;
  if (auto cache = render(Strategy::cache, view))
    candidates.push_back({Strategy::cache, *cache, content(*cache, background)});
  // The two other ways are tried only if the grab failed, is blank or may lack composited content.
  if (candidates.empty() || candidates[0].c < kBlank || hasComposited(view)) {
    for (const Strategy s : {Strategy::layer, Strategy::window})
      if (auto picture = render(s, view))
        candidates.push_back({s, *picture, content(*picture, background)});
  }
  if (candidates.empty()) return std::nullopt;
  double max = 0;
  for (const auto& c : candidates) max = std::max(max, c.c);
  const Candidate* winner = nullptr;
  // A window picture that is not blank wins even with a lower score: 0.01 beats a layer's 0.05.
  for (const auto& c : candidates)
    if (c.s == Strategy::window && (c.c >= kBlank || c.c >= max)) winner = &c;
  if (!winner) {
    // The strict comparison leaves ties with the earlier candidate, so the grab goes before the
    // layer.
    for (const auto& c : candidates)
      if (!winner || c.c > winner->c) winner = &c;
  }
  // Drops notes 60 seconds old or more, so closed windows do not pile up in the map.
  for (auto it = entries.begin(); it != entries.end();)
    it = at - it->second.at >= 60 ? entries.erase(it) : std::next(it);
  entries[key] = Preferred{&view, winner->s, at, winner->c};
  return winner->img;
}

}  // namespace larkwell::ReplayRender
