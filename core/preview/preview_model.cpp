/*
 * Wraps decoded or copied pixels as shared, immutable pictures. Both factories end in
 * previewImageFromQImage, which turns a null QImage into a null reference, so a failed read needs
 * no check of its own.
 */
#include "core/preview/preview_model.h"

#include <QImageReader>

#include "core/preview/preview_image_qt.h"

namespace larkwell {

PreviewImage::PreviewImage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PreviewImage::~PreviewImage() = default;

int PreviewImage::width() const {
  return impl_->image.width();
}
int PreviewImage::height() const {
  return impl_->image.height();
}

PreviewImageRef previewImageFromQImage(QImage image) {
  if (image.isNull()) return nullptr;
  return std::make_shared<const PreviewImage>(
      std::make_unique<PreviewImage::Impl>(PreviewImage::Impl{std::move(image)}));
}

std::shared_ptr<const PreviewImage> PreviewImage::fromFile(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  // Must be set before read(), which applies the orientation while decoding.
  reader.setAutoTransform(true);
  return previewImageFromQImage(reader.read());
}

std::shared_ptr<const PreviewImage> PreviewImage::fromRgba(int width, int height,
                                                           const uint8_t* pixels,
                                                           std::size_t stride) {
  if (width <= 0 || height <= 0 || pixels == nullptr ||
      stride < static_cast<std::size_t>(width) * 4) {
    return nullptr;
  }
  QImage image(width, height, QImage::Format_RGBA8888);
  if (image.isNull()) return nullptr;
  // Copied row by row because the source rows may be padded: at width 100 a stride of 416 carries
  // 400 bytes of pixels and 16 that are skipped.
  for (int y = 0; y < height; ++y) {
    std::copy_n(pixels + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width) * 4,
                image.scanLine(y));
  }
  return previewImageFromQImage(std::move(image));
}

}  // namespace larkwell
