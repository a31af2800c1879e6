#pragma once
// The renderer's drawing as a QImage, for callers that work in Qt (tests, the
// application, benchmarks).

#include <QImage>

#include "core/preview/preview_renderer.h"

namespace larkwell::PreviewRenderer {

// The preview drawn static with safe zones at `width` points and `scale`,
// opaque (Format_RGB32); a null image when it cannot be drawn.
QImage render(const PublishPreview& preview, PreviewAppearance appearance);

// The image as PNG bytes; none when encoding fails.
std::optional<std::string> encodePNG(const QImage& image);

}  // namespace larkwell::PreviewRenderer
