/*
 * Turns one preview into a tree of layout nodes. build() switches on check.frame to the method
 * that makes that frame's nodes, wraps them in the frame's container and insets, then stretches
 * the result over an opaque background in the scheme's colour. Captions pass through foldCaption
 * first and captionRuns second, which gives each run a colour from the palette. No tree is cached,
 * so each build() call makes a new one from the stored preview.
 */
#include "core/preview/preview_frame.h"

#include <fmt/format.h>

#include "core/foundation/unicode.h"
#include "core/rules/network_catalog.h"

namespace larkwell {

using namespace layout;

// Lists the feed frames and lets the rest count as full screen, the same split as the cases in
// build(). A feed frame added to only one of the two switches would, in the light scheme, make
// backgroundColor() disagree with the background that build() paints.
bool PublishPreviewFrame::isFullScreen(PreviewFrame frame) {
  switch (frame) {
    case PreviewFrame::xPost:
    case PreviewFrame::xArticle:
    case PreviewFrame::instagramFeed:
    case PreviewFrame::instagramCarousel:
    case PreviewFrame::facebookPost:
    case PreviewFrame::threadsPost:
    case PreviewFrame::generic:
      return false;
    default:
      return true;
  }
}

QColor PublishPreviewFrame::backgroundColor(bool dark) const {
  return PreviewPalette{dark || isFullScreen(preview_.check.frame)}.background();
}

std::string PublishPreviewFrame::accessibilityLabel() const {
  return fmt::format("{} preview for @{}", NetworkCatalog::displayName(preview_.network),
                     preview_.handle);
}

bool PublishPreviewFrame::hasText() const {
  return !Unicode::isBlank(preview_.text);
}

std::vector<TextRun> PublishPreviewFrame::captionRuns(
    const std::vector<PreviewText::CaptionRun>& runs, QColor body, QColor accent) const {
  // Setting the alpha replaces the body colour's own, so a run that is neither body nor accent
  // shows at 60 percent over whatever lies behind it.
  QColor faded = body;
  faded.setAlphaF(0.6f);
  std::vector<TextRun> out;
  for (const auto& run : runs) {
    const QColor color = run.role == PreviewText::CaptionRole::body     ? body
                         : run.role == PreviewText::CaptionRole::accent ? accent
                                                                        : faded;
    out.push_back({qs(run.text), color, std::nullopt});
  }
  return out;
}

std::vector<TextRun> PublishPreviewFrame::mainCaption(bool dark) const {
  const PreviewPalette palette{dark};
  return captionRuns(PreviewText::foldCaption(preview_.check.segments, preview_.check.foldIndex,
                                              PreviewText::foldWord(preview_.network)),
                     palette.text(), palette.accent(preview_.network));
}

NodePtr PublishPreviewFrame::build(bool dark) const {
  const PreviewPalette palette{dark};
  NodePtr content;
  switch (preview_.check.frame) {
    case PreviewFrame::xPost:
      content = padding(vstack(HAlign::leading, 0, xPost(palette)), {6, 0, 6, 0});
      break;
    case PreviewFrame::xArticle:
      content = padding(vstack(HAlign::leading, 10, xArticle(palette)), Insets::all(14));
      break;
    case PreviewFrame::instagramFeed:
    case PreviewFrame::instagramCarousel: {
      // The first item sets the shape for the whole frame, and a post without media gets a square.
      const double aspect = preview_.media.empty() ? 1 : preview_.media.front().aspect;
      content = vstack(HAlign::leading, 0, instagramFeed(palette, aspect));
      break;
    }
    case PreviewFrame::facebookPost:
      content = padding(vstack(HAlign::leading, 10, facebookPost(palette)), {12, 0, 12, 0});
      break;
    case PreviewFrame::threadsPost:
      content = padding(vstack(HAlign::leading, 0, threadsPost(palette)), {8, 0, 8, 0});
      break;
    case PreviewFrame::generic:
      content = padding(hstack(VAlign::top, 10, generic(palette)), Insets::all(14));
      break;
    default: {
      // Full-screen: 9:16 across the width, guides over it, square corners
      // when static, and always the dark scheme.
      const Shape corners = Shape::rounded(isStatic_ ? 0 : 14);
      // The guides go inside the clip, so rounded corners cut them together with the picture. At
      // 0.5625 a width of 360 gives a height of 640.
      content = clip(PreviewParts::safeZoneGuides(aspectBox(fullScreen(), 0.5625),
                                                  preview_.check.safeZone, showSafeZones_),
                     corners);
      // The palette above was built earlier and keeps the caller's scheme; this change reaches
      // only the background painted below.
      dark = true;
      break;
    }
  }
  return background(stretch(content, kTopLeading),
                    fill(Shape::rect(), Paint::solid(PreviewPalette{dark}.background())));
}

Nodes PublishPreviewFrame::generic(const PreviewPalette& palette) const {
  const auto& p = preview_;
  Nodes column;
  column.push_back(hstack(
      VAlign::center, 4,
      {text(qs(p.displayName), palette.text(), FontSpec::of(TextStyle::body, QFont::DemiBold), {1}),
       text(qs("@" + p.handle), palette.secondaryText(), FontSpec::of(TextStyle::body), {1})}));
  if (hasText()) column.push_back(text(mainCaption(palette.dark), FontSpec::of(TextStyle::body)));
  if (!p.media.empty()) {
    // The aspect bounds matter for a single item only: a 9:16 picture, 0.5625, gets a tile of
    // 0.75.
    column.push_back(PreviewParts::mediaGrid(p.media, 0.75, 1.91, 14, palette.border()));
  }
  const QColor accent = palette.accent(p.network);
  // Comments are passed without a fold index, unlike the main caption, and each gets its own
  // full-width box.
  for (const auto& comment : p.check.comments) {
    auto runs = captionRuns(PreviewText::foldCaption(comment.segments, std::nullopt, ""),
                            palette.text(), accent);
    column.push_back(background(
        stretch(padding(text(std::move(runs), FontSpec::of(TextStyle::callout)), Insets::all(8)),
                kLeading),
        fill(Shape::rounded(8), Paint::solid(palette.placeholderFill()))));
  }
  return {PreviewParts::avatar(p.displayName, 36, std::nullopt),
          vstack(HAlign::leading, 6, std::move(column))};
}

}  // namespace larkwell
