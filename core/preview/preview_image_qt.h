#pragma once
// The Qt side of PreviewImage: what the renderer draws, and how callers that
// already hold a QImage (the application, a video frame) wrap it.

#include <QImage>

#include "core/preview/preview_model.h"

namespace larkwell {

struct PreviewImage::Impl {
  QImage image;
};

// Shares the image (Qt's implicit sharing, no pixel copy); null for a null image.
PreviewImageRef previewImageFromQImage(QImage image);

inline const QImage& previewQImage(const PreviewImage& picture) {
  return picture.impl().image;
}

}  // namespace larkwell
