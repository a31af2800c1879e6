#pragma once
// MediaThumb: one media library item as a small rounded square: the picture
// cropped to fill it for an image whose file can be read, otherwise a neutral
// tile with "film" (videos) or "photo". The file is found through the core's
// libraryFile, which reads nothing but one plain file name inside the media
// folder; it is decoded by libvips (which reads the WebP, HEIC, AVIF and TIFF
// files the library accepts) at the pixel size shown, and kept in a small cache
// keyed by path, modification time, byte size and pixel size, so a rebuild of
// the inspector does not decode again. A file too large, unreadable or
// missing shows the placeholder. Main thread only.

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/contract/media.h"

namespace larkwell {

class AppModel;

class MediaThumb final : public QWidget {
  Q_OBJECT
 public:
  // Files above this size are not decoded for a thumbnail.
  static constexpr int64_t kMaxFileBytes = 200LL * 1024 * 1024;
  // Nor pictures above this many pixels (the header tells before decoding).
  static constexpr int64_t kMaxPixels = 200LL * 1000 * 1000;

  MediaThumb(AppModel& model, MediaItem item, double size, QWidget* parent = nullptr);

  const MediaItem& item() const { return item_; }
  // The decoded picture, or a null image for the placeholder (decoded on the
  // first call, at the widget's device pixel ratio).
  const QImage& picture();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The picture of an image file with its shorter side at least `pixels`;
  // null when it cannot be read. Cached.
  static QImage decode(const std::filesystem::path& file, double pixels);
  static void clearCache();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<std::filesystem::path> file_;
  MediaItem item_;
  double size_;
  std::optional<QImage> picture_;
};

}  // namespace larkwell
