/*
 * Draws a media item as a rounded square picture, or as a glyph on a faint fill when there is no
 * picture. The constructor looks up the library file, but decoding waits for the first paint, when
 * picture() calls decode() and keeps the result. decode() checks the file and its dimensions first
 * and shares results between thumbs through one static map. That map has no lock, so its users
 * must stay on one thread.
 */
#include "app/inspector/media_thumb.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>
#include <tuple>

#include "app/model/app_model.h"
#include "app/ui/accessibility.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "core/media/media_fitter.h"
#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

constexpr double kRadius = 6;
constexpr size_t kCacheEntries = 256;
// A longest side beyond this is never asked for, whatever the aspect.
constexpr double kMaxDecodePixels = 4096;

using CacheKey = std::tuple<std::string, int64_t, int64_t, int64_t>;

std::map<CacheKey, QImage>& cache() {
  static std::map<CacheKey, QImage> entries;
  return entries;
}

QImage toImage(const Bitmap& bitmap) {
  if (bitmap.empty()) return {};
  // This QImage constructor only wraps the bitmap's bytes, four per pixel with no row padding.
  // copy() gives the image its own memory, so it can outlive the bitmap.
  return QImage(bitmap.pixels->data(), bitmap.width, bitmap.height, bitmap.width * 4,
                QImage::Format_RGBA8888)
      .copy();
}

}  // namespace

MediaThumb::MediaThumb(AppModel& model, MediaItem item, double size, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), size_(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::Graphic);
  setAccessibleName(QString::fromStdString(item_.filename));
  telvar::replayDraws(*this, false, true);
  PlainText::setToolTip(*this, QString::fromStdString(item_.filename));
  // Without a runtime the file stays unset and the thumb shows its glyph.
  if (model.runtime()) file_ = model.runtime()->service()->libraryFile(item_);
}

QSize MediaThumb::sizeHint() const {
  const int side = int(std::ceil(size_));
  return {side, side};
}

QImage MediaThumb::decode(const std::filesystem::path& file, double pixels) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(file, error);
  if (error || bytes > uint64_t(kMaxFileBytes)) return {};
  const auto modified = std::filesystem::last_write_time(file, error);
  if (error) return {};
  // Modified time and byte count are in the key so that a file replaced under the same path is
  // decoded anew.
  const CacheKey key{file.string(), int64_t(modified.time_since_epoch().count()), int64_t(bytes),
                     int64_t(std::ceil(pixels))};
  auto& entries = cache();
  if (const auto found = entries.find(key); found != entries.end()) return found->second;

  QImage image;
  const auto probe = MediaFitter::probe(file, MediaKind::image);
  // Sides of zero are ruled out before the division below.
  if (probe.width && probe.height && *probe.width > 0 && *probe.height > 0 &&
      *probe.width * *probe.height <= kMaxPixels) {
    const double longer = double(std::max(*probe.width, *probe.height));
    const double shorter = double(std::min(*probe.width, *probe.height));
    // Fill the square: the shorter side reaches `pixels`.
    const double wanted = std::min(kMaxDecodePixels, std::ceil(pixels * longer / shorter));
    if (const auto bitmap = MediaFitter::imageThumbnail(file, wanted)) image = toImage(*bitmap);
  }
  if (entries.size() >= kCacheEntries) entries.clear();
  // A failed decode is stored as a null image too, so it is not tried again for the same key while
  // the entry lasts.
  entries.emplace(key, image);
  return image;
}

void MediaThumb::clearCache() {
  cache().clear();
}

const QImage& MediaThumb::picture() {
  if (!picture_) {
    // Set before decoding, so an item without a picture is also settled once and not looked at
    // again on each paint.
    picture_ = QImage();
    if (item_.kind == MediaKind::image && file_) {
      // Turns the logical size into real pixels: 64 at a ratio of 2 asks for 128.
      picture_ = decode(*file_, size_ * devicePixelRatioF());
    }
  }
  return *picture_;
}

void MediaThumb::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
  QPainterPath clip;
  clip.addRoundedRect(square, kRadius, kRadius);
  painter.setClipPath(clip);
  const QImage& image = picture();
  if (!image.isNull()) {
    // Scaled to fill: the shorter side fits, the rest is cropped evenly.
    const double scale = std::max(square.width() / image.width(), square.height() / image.height());
    const QSizeF shown(image.width() * scale, image.height() * scale);
    const QRectF target(square.center().x() - shown.width() / 2,
                        square.center().y() - shown.height() / 2, shown.width(), shown.height());
    painter.drawImage(target, image);
    return;
  }
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(0.08f);
  painter.fillRect(square, fill);
  paintGlyph(painter, item_.kind == MediaKind::video ? "film" : "photo", square.center(),
             std::min(24.0, size_ * 0.4), DS::Palette::neutral(palette()));
}

}  // namespace larkwell
