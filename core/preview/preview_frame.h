#pragma once
// PublishPreviewFrame: the one drawing through which every post preview is
// made. It picks the frame that imitates the target's network from the check's
// PreviewFrame, places it in that frame's container, paints the scheme's
// background, and owns the caption folding shared by the frames. The renderer
// builds it static with safe zones shown; the application's live card builds it
// with isStatic false and repaints it as the page index changes.

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "core/preview/layout.h"
#include "core/preview/preview_model.h"
#include "core/preview/preview_parts.h"
#include "core/preview/preview_text.h"

namespace larkwell {

class PublishPreviewFrame {
 public:
  PublishPreviewFrame(PublishPreview preview, bool isStatic, bool showSafeZones)
      : preview_(std::move(preview)), isStatic_(isStatic), showSafeZones_(showSafeZones) {}

  // The drawing for the colour scheme (full-screen frames are dark in both),
  // background included, to be laid out at the full available width.
  layout::NodePtr build(bool dark) const;

  // The background colour under the frame in the scheme.
  QColor backgroundColor(bool dark) const;

  // "<network> preview for @<handle>".
  std::string accessibilityLabel() const;

  // The frame's page index (carousels, page counters and dots); 0 at first and
  // always 0 in a static frame.
  int current() const { return isStatic_ ? 0 : current_; }
  void setCurrent(int page) { current_ = page < 0 ? 0 : page; }

  // The styled caption folded where the network folds it, for the frames that
  // draw it as one block (Facebook post, generic).
  std::vector<layout::TextRun> mainCaption(bool dark) const;

  const PublishPreview& preview() const { return preview_; }
  bool isStatic() const { return isStatic_; }
  bool showSafeZones() const { return showSafeZones_; }

  // True for the reel, story and TikTok frames.
  static bool isFullScreen(PreviewFrame frame);

 private:
  layout::Nodes generic(const PreviewPalette& palette) const;
  layout::Nodes xPost(const PreviewPalette& palette) const;
  layout::NodePtr xItem(const PreviewPalette& palette, const std::vector<TextSegment>& segments,
                        std::optional<int64_t> fold, const std::vector<PreviewMedia>& media,
                        const std::optional<Poll>& poll, bool isFirst, bool hasNext) const;
  layout::Nodes xArticle(const PreviewPalette& palette) const;
  layout::Nodes instagramFeed(const PreviewPalette& palette, double aspect) const;
  layout::Nodes facebookPost(const PreviewPalette& palette) const;
  layout::Nodes threadsPost(const PreviewPalette& palette) const;
  layout::NodePtr threadsItem(const PreviewPalette& palette,
                              const std::vector<TextSegment>& segments,
                              const std::vector<PreviewMedia>& media, bool isFirst,
                              bool hasNext) const;
  layout::NodePtr fullScreen() const;

  // Runs of folded caption text in the palette's colours (fold text faded).
  std::vector<layout::TextRun> captionRuns(const std::vector<PreviewText::CaptionRun>& runs,
                                           QColor body, QColor accent) const;
  // Whether the post's text has anything but white space.
  bool hasText() const;

  PublishPreview preview_;
  bool isStatic_;
  bool showSafeZones_;
  int current_ = 0;
};

// Small helpers the frame drawings share.
namespace frame_helpers {

// A text style's font at a weight.
inline layout::FontSpec style(layout::TextStyle s, QFont::Weight weight = QFont::Normal) {
  return layout::FontSpec::of(s, weight);
}

// An option that is given and on.
inline bool isSet(const std::optional<bool>& flag) {
  return flag.value_or(false);
}

}  // namespace frame_helpers

}  // namespace larkwell
