// The full-screen frame: Instagram and Facebook reels and stories and TikTok
// videos and photo posts, one 9:16 layout whose kind switches the top bar, the
// caption block, the action column and the story reply bar. Always dark, and
// every control in it is a picture.

#include <fmt/format.h>

#include "core/preview/preview_frame.h"

namespace larkwell {

using namespace layout;

namespace {

using frame_helpers::isSet;
using frame_helpers::style;

// Groups the frame kinds by the bars and columns they share; the exact kind is asked for where a
// photo post or the audio line differs.
enum class Family { reel, story, tiktok };

// A kind without a case of its own counts as a reel. A new story or TikTok kind therefore needs a
// case here, or it gets the reel's top bar and action column.
Family familyOf(PreviewFrame frame) {
  switch (frame) {
    case PreviewFrame::instagramStory:
    case PreviewFrame::facebookStory:
      return Family::story;
    case PreviewFrame::tiktokVideo:
    case PreviewFrame::tiktokPhoto:
      return Family::tiktok;
    default:
      return Family::reel;
  }
}

QColor white(double alpha) {
  QColor c = Qt::white;
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

QColor black(double alpha) {
  QColor c = Qt::black;
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

// One glyph of the action column with its label under it, both shadowed.
NodePtr actionGlyph(const char* symbol, const QString& title) {
  // An empty title puts a null in the list, which vstack drops together with its gap of 3. The
  // shadow wraps the finished stack, so the icon and its label cast one shadow at the same offset.
  return shadow(vstack(HAlign::center, 3,
                       {glyph(symbol, 24, Qt::white),
                        title.isEmpty() ? nullptr
                                        : text(title, Qt::white,
                                               style(TextStyle::caption2, QFont::DemiBold), {1})}),
                black(0.35), 2, 0, 1);
}

}  // namespace

// Builds the parts one after another and stacks them at the end. A part that a family lacks stays
// null or empty, and the row that holds it copes with that.
NodePtr PublishPreviewFrame::fullScreen() const {
  const auto& p = preview_;
  const auto& options = p.options;
  const PreviewFrame kind = p.check.frame;
  const Family family = familyOf(kind);
  const int count = static_cast<int>(p.media.size());
  // Keeps the page inside the media at hand: with three items and a current page of 5 it is 2.
  // With no media the upper bound is max(0, -1), which is 0.
  const int page = std::min(current(), std::max(0, count - 1));

  // Picture layer.
  NodePtr picture;
  // A photo post shows its carousel when it has more than one picture and the frame is not static.
  // Otherwise the first item stands for the post, and an empty list sends a null item on instead
  // of calling front() on an empty vector.
  if (kind == PreviewFrame::tiktokPhoto && count > 1 && !isStatic_) {
    picture = PreviewParts::carousel(p.media, 0.5625, false, page, false);
  } else {
    picture = PreviewParts::mediaTile(p.media.empty() ? nullptr : &p.media.front(), 0,
                                      kind != PreviewFrame::tiktokPhoto, false);
  }

  // Top bar.
  NodePtr top;
  if (family == Family::reel) {
    top = padding(hstack(VAlign::center, 8,
                         {text(QStringLiteral("Reels"), Qt::white,
                               style(TextStyle::title3, QFont::Bold), {1}),
                          spacer(0), glyph("camera", style(TextStyle::title3).size, Qt::white)}),
                  {12, 14, 0, 14});
  } else if (family == Family::tiktok) {
    const FontSpec callout = style(TextStyle::callout);
    // The two tabs are stretched over the full width and centred there, with the search icon laid
    // over the trailing end. As a third child of the row, the icon would push the tabs off the
    // middle.
    top =
        padding(overlay(stretch(hstack(VAlign::center, 16,
                                       {text(QStringLiteral("Following"), white(0.7), callout, {1}),
                                        text(QStringLiteral("For You"), Qt::white,
                                             style(TextStyle::callout, QFont::Bold), {1})}),
                                kCenter),
                        padding(glyph("magnifyingglass", callout.size, Qt::white), {0, 0, 0, 14}),
                        kTrailing),
                {14, 0, 0, 0});
  } else {
    Nodes segments;
    // One bar per media item, and one bar even without media. The frame fixes the height and
    // leaves the width open, so hstack shares the width out equally: three bars in a width of 340
    // get (340 - 2 * 3) / 3, about 111.3, apiece.
    for (int i = 0; i < std::max(1, count); ++i) {
      segments.push_back(frame(fill(Shape::capsule(), Paint::solid(white(i == 0 ? 0.95 : 0.4))),
                               std::nullopt, 2.5));
    }
    const FontSpec sub = style(TextStyle::subheadline);
    top = padding(vstack(HAlign::leading, 8,
                         {hstack(VAlign::center, 3, std::move(segments)),
                          hstack(VAlign::center, 8,
                                 {PreviewParts::avatar(p.displayName, 30, std::nullopt),
                                  text(qs(p.handle), Qt::white,
                                       style(TextStyle::subheadline, QFont::DemiBold), {1}),
                                  text(QStringLiteral("now"), white(0.75), sub, {1}), spacer(0),
                                  glyph("ellipsis", style(TextStyle::body).size, Qt::white),
                                  glyph("xmark", style(TextStyle::body).size, Qt::white)})}),
                  {10, 10, 0, 10});
  }

  // Caption block (reels and TikTok).
  NodePtr caption;
  if (family != Family::story) {
    Nodes block;
    if (family == Family::reel) {
      NodePtr follow = overlay(padding(text(QStringLiteral("Follow"), Qt::white,
                                            style(TextStyle::caption, QFont::DemiBold), {1}),
                                       Insets::symmetric(8, 3)),
                               stroke(Shape::rounded(6), white(0.8), 1));
      block.push_back(hstack(
          VAlign::center, 8,
          {PreviewParts::avatar(p.displayName, 28, std::nullopt),
           text(qs(p.handle), Qt::white, style(TextStyle::subheadline, QFont::DemiBold), {1}),
           follow}));
    } else {
      block.push_back(
          text(qs(p.displayName), Qt::white, style(TextStyle::subheadline, QFont::DemiBold), {1}));
    }
    if (kind == PreviewFrame::tiktokPhoto && options && options->title &&
        !options->title->empty()) {
      block.push_back(
          text(qs(*options->title), Qt::white, style(TextStyle::subheadline, QFont::Bold)));
    }
    if (hasText()) {
      std::vector<TextRun> runs;
      const FontSpec emphasis = style(TextStyle::body, QFont::DemiBold);
      for (const auto& run :
           PreviewText::foldCaption(p.check.segments, p.check.foldIndex, "more")) {
        switch (run.role) {
          case PreviewText::CaptionRole::body:
            runs.push_back({qs(run.text), Qt::white, std::nullopt});
            break;
          case PreviewText::CaptionRole::accent:
            runs.push_back({qs(run.text), Qt::white, emphasis});
            break;
          case PreviewText::CaptionRole::fold:
            runs.push_back({qs(run.text), white(0.6), std::nullopt});
            break;
        }
      }
      block.push_back(
          shadow(text(std::move(runs), style(TextStyle::subheadline)), black(0.4), 2, 0, 1));
    }
    const bool paid = options && isSet(options->paidPartnership);
    const bool ai = options && isSet(options->madeWithAi);
    if (paid || ai) {
      const FontSpec pill = style(TextStyle::caption2, QFont::DemiBold);
      // Either label may be null, and hstack drops it with the gap of 8, so one flag alone gives a
      // tight box. The dark plate takes its size from the padded row.
      block.push_back(background(
          padding(
              hstack(
                  VAlign::center, 8,
                  {paid ? text(QStringLiteral("Paid partnership"), Qt::white, pill, {1}) : nullptr,
                   ai ? text(QStringLiteral("AI-generated"), Qt::white, pill, {1}) : nullptr}),
              Insets::symmetric(6, 2)),
          fill(Shape::rounded(4), Paint::solid(black(0.35)))));
    }
    if (kind == PreviewFrame::tiktokPhoto && count >= 2) {
      block.push_back(PreviewParts::dots(count, page, Qt::white, white(0.4)));
    }
    const FontSpec small = style(TextStyle::caption);
    block.push_back(
        label("music.note", qs(PreviewText::audioLine(kind, p.handle, options)), Qt::white, small));
    // Stretching makes the caption flexible, so in the row below the action column keeps its ideal
    // width and the caption gets the rest.
    caption = stretch(vstack(HAlign::leading, 7, std::move(block)), kLeading);
  } else {
    caption = stretch(empty(), kLeading);
  }

  // Action column (reels and TikTok).
  NodePtr column;
  if (family != Family::story) {
    Nodes rows;
    if (family == Family::tiktok) {
      // The follow badge: a white disc under the red plus-circle, so the plus
      // shows white on red.
      NodePtr badge = frame(
          zstack(kCenter, {frame(fill(Shape::circle(), Paint::solid(Qt::white)), 12, 12),
                           glyph("plus.circle.fill", 16, QColor::fromRgbF(0.98, 0.17, 0.33))}),
          16, 16);
      // The padding of -8 makes the badge count as 16 - 8 = 8 high when it is placed at the
      // avatar's bottom edge, and its picture then runs 8 points past that edge. Half of the badge
      // hangs below the avatar, without changing the height the avatar reports.
      rows.push_back(padding(overlay(PreviewParts::avatar(p.displayName, 44, QColor(Qt::white)),
                                     padding(badge, {0, 0, -8, 0}), kBottom),
                             {0, 0, 4, 0}));
      rows.push_back(actionGlyph("heart.fill", QStringLiteral("0")));
      rows.push_back(actionGlyph("ellipsis.bubble.fill", QStringLiteral("0")));
      rows.push_back(actionGlyph("bookmark.fill", QStringLiteral("0")));
      rows.push_back(actionGlyph("arrowshape.turn.up.right.fill", QStringLiteral("Share")));
    } else {
      rows.push_back(actionGlyph("heart.fill", QStringLiteral("0")));
      rows.push_back(actionGlyph("bubble.right", QStringLiteral("0")));
      rows.push_back(actionGlyph("paperplane", QString()));
      rows.push_back(glyph("ellipsis", 18, Qt::white));
    }
    column = vstack(HAlign::center, 18, std::move(rows));
  }

  // On a story the reply bar follows below, with 12 points of its own under it, so this row needs
  // less room at the bottom.
  const double bottomInset = family == Family::story ? 10 : 16;
  // The spacer is the flexible row of this column: it takes the height left over and holds the bar
  // at the top and the caption at the bottom.
  Nodes overlayRows{
      top, spacer(0),
      padding(hstack(VAlign::bottom, 12, {caption, column}), {0, 12, bottomInset, 12})};
  if (family == Family::story) {
    const FontSpec callout = style(TextStyle::callout);
    overlayRows.push_back(padding(
        hstack(
            VAlign::center, 14,
            {overlay(stretch(padding(text(QStringLiteral("Send message"), Qt::white, callout, {1}),
                                     Insets::symmetric(14, 9)),
                             kLeading),
                     stroke(Shape::capsule(), white(0.7), 1)),
             glyph("heart", 20, Qt::white), glyph("paperplane", 20, Qt::white)}),
        {0, 12, 12, 12}));
  }

  // The order is the painting order, from the black ground up to the controls. The gradient fades
  // from 0.35 black at the top to clear at one third, stays clear to two thirds and darkens to
  // 0.55 at the bottom, so white text stands out while the middle keeps its colours.
  return zstack(
      kCenter,
      {fill(Shape::rect(), Paint::solid(Qt::black)), picture,
       fill(Shape::rect(),
            Paint::vertical(
                {{0, black(0.35)}, {1.0 / 3, black(0)}, {2.0 / 3, black(0)}, {1, black(0.55)}})),
       vstack(HAlign::leading, 0, std::move(overlayRows))});
}

}  // namespace larkwell
