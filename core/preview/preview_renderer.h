#pragma once
// PreviewRenderer: one PublishPreview drawn off screen as a PNG, the way the
// application shows it, for agents. The frame is laid out static, with the
// safe-zone guides, at 390 points and drawn at 2 pixels a point (780 pixels
// wide, as tall as the frame needs), opaque.
//
// Threads: any thread may render, several at once (QPainter on a QImage); the
// process must own a QGuiApplication (in a process without a display, the
// "offscreen" platform). Without one, rendering fails rather than crashing.
// Nothing is cached between calls.
//
// This header is free of Qt; preview_renderer_qt.h gives the QImage.

#include <cstdint>
#include <optional>
#include <string>

#include "core/contract/checks.h"
#include "core/preview/preview_model.h"

namespace larkwell {

// A rendered preview: the PNG file's bytes and the image's size in pixels.
struct PreviewPng {
  std::string bytes;
  int64_t width = 0;
  int64_t height = 0;
  bool operator==(const PreviewPng&) const = default;
};

// What an agent receives for one target besides the check: the PNG, or none
// with the reason, and the notes on how the preview was made.
struct RenderedPreviewItem {
  std::optional<PreviewPng> png;
  // The engine note when the check came from the local rules, then the image
  // note when there is no PNG, joined by one space; absent when neither applies.
  std::optional<std::string> note;
  bool operator==(const RenderedPreviewItem&) const = default;
};

namespace PreviewRenderer {

// Layout width in points and pixels per point.
inline constexpr double width = 390;
inline constexpr double scale = 2;

inline constexpr const char* kEngineNote =
    "Laid out without the engine (it is not running): the network's rules are checked again "
    "before publishing.";
inline constexpr const char* kImageNote = "The frame could not be rendered as an image.";

// Draws and encodes the preview; none when drawing or encoding fails.
std::optional<PreviewPng> renderPNG(const PublishPreview& preview, PreviewAppearance appearance);

// renderPNG with the notes of the agent interface.
RenderedPreviewItem renderItem(const PublishPreview& preview, PreviewAppearance appearance);

}  // namespace PreviewRenderer

}  // namespace larkwell
