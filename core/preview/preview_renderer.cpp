/*
 * Turns a post into a picture in stages that each pass failure on: render gives a null image,
 * encodePNG turns that into no bytes, renderPNG into no result, and renderItem into a note. No
 * state is kept here between calls.
 */
#include "core/preview/preview_renderer.h"

#include <QBuffer>

#include "core/preview/preview_fonts.h"
#include "core/preview/preview_frame.h"
#include "core/preview/preview_renderer_qt.h"

namespace larkwell::PreviewRenderer {

QImage render(const PublishPreview& preview, PreviewAppearance appearance) {
  // Comes before the frame is built, so no text is laid out when the fonts are unavailable.
  if (!PreviewFonts::ensureLoaded()) return {};
  const PublishPreviewFrame frame(preview, true, true);
  const bool dark = appearance == PreviewAppearance::dark;
  const auto tree = frame.build(dark);
  return layout::renderNode(*tree, width, scale, frame.backgroundColor(dark));
}

std::optional<std::string> encodePNG(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<PreviewPng> renderPNG(const PublishPreview& preview, PreviewAppearance appearance) {
  const QImage image = render(preview, appearance);
  auto bytes = encodePNG(image);
  if (!bytes) return std::nullopt;
  return PreviewPng{std::move(*bytes), image.width(), image.height()};
}

RenderedPreviewItem renderItem(const PublishPreview& preview, PreviewAppearance appearance) {
  RenderedPreviewItem item;
  item.png = renderPNG(preview, appearance);
  std::string note;
  if (!preview.checkedByEngine) note = kEngineNote;
  // The space is added only behind an engine note, so an image note alone has no leading blank.
  if (!item.png) note += (note.empty() ? "" : " ") + std::string(kImageNote);
  if (!note.empty()) item.note = std::move(note);
  return item;
}

}  // namespace larkwell::PreviewRenderer
